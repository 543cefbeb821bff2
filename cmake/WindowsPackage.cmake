# The Windows program's icon, its folder as installed (dist/) and the
# installer talvenor-setup.exe (NSIS, 64-bit). See cmake/WindowsBuild.cmake
# for the layout.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_dir ${CMAKE_BINARY_DIR}/icon)
set(icon_sizes 16 24 32 48 64 128 256)
list(TRANSFORM icon_sizes APPEND .png OUTPUT_VARIABLE icon_names)
list(TRANSFORM icon_names PREPEND ${icon_dir}/ OUTPUT_VARIABLE icon_pngs)
set(svg ${PROJECT_SOURCE_DIR}/desktop/${TALVENOR_APP_ID}.svg)
add_custom_command(OUTPUT ${icon_pngs} ${icon_dir}/talvenor.ico
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/desktop/windows/svg-to-icon.py ${svg} ${icon_dir}
  DEPENDS ${svg} ${PROJECT_SOURCE_DIR}/desktop/windows/svg-to-icon.py
  COMMENT "Drawing the icon")

add_custom_target(windows_icon DEPENDS ${icon_pngs} ${icon_dir}/talvenor.ico)
add_dependencies(talvenor windows_icon)
add_dependencies(talvenor-send windows_icon)

# The executables' icon (the windows' own is drawn by render_icon, as on
# Linux: src/startup/windows.cmake).
configure_file(${PROJECT_SOURCE_DIR}/desktop/windows/talvenor.rc.in ${CMAKE_BINARY_DIR}/talvenor.rc @ONLY)
target_sources(talvenor PRIVATE ${CMAKE_BINARY_DIR}/talvenor.rc)
target_sources(talvenor-send PRIVATE ${CMAKE_BINARY_DIR}/talvenor.rc)

# dist/: what the installer installs, and what runs as it is (portable
# once a Data.ini is put beside talvenor.exe).
set(dist ${CMAKE_BINARY_DIR}/dist)
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found")
  endif()
  list(APPEND runtime_dlls ${found})
endforeach()
set(qt_translations /usr/share/qt6/translations)
add_custom_target(windows_dist ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}/bin/platforms ${dist}/bin/styles ${dist}/bin/tls
          ${dist}/bin/imageformats ${dist}/share/talvenor ${dist}/translations
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:talvenor> $<TARGET_FILE:talvenor-send> ${runtime_dlls}
          ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll ${qt_bin}/Qt6Network.dll ${dist}/bin
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/platforms/qwindows.dll ${dist}/bin/platforms
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll ${dist}/bin/styles
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/tls/qschannelbackend.dll ${dist}/bin/tls
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/imageformats/qico.dll ${dist}/bin/imageformats
  # Debug symbols stay in the build: the MinGW C++ library alone shrinks
  # from 23 MB to 2 MB.
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${dist}/bin/talvenor.exe ${dist}/bin/talvenor-send.exe
          ${dist}/bin/libstdc++-6.dll ${dist}/bin/libgcc_s_seh-1.dll ${dist}/bin/libwinpthread-1.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/Data.ini ${dist}/share/talvenor
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/account_setup/providers.xml ${dist}/share/talvenor
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_translations}/qtbase_ja.qm ${dist}/translations
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_dir}/talvenor.ico ${dist}
  DEPENDS talvenor talvenor-send ${icon_dir}/talvenor.ico
  COMMENT "Laying out dist/")

# talvenor-setup.exe: `cmake --build <dir> --target windows_installer`.
find_program(MAKENSIS makensis)
configure_file(${PROJECT_SOURCE_DIR}/desktop/windows/talvenor.nsi.in ${CMAKE_BINARY_DIR}/talvenor.nsi @ONLY)
add_custom_target(windows_installer
  COMMAND ${MAKENSIS} -V2 ${CMAKE_BINARY_DIR}/talvenor.nsi
  DEPENDS windows_dist ${CMAKE_BINARY_DIR}/talvenor.nsi
  BYPRODUCTS ${CMAKE_BINARY_DIR}/talvenor-setup.exe
  COMMENT "Packing talvenor-setup.exe")
