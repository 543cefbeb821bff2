# The program for Windows (cross-built from Linux). The window's icon is
# drawn into pixels by render_icon as on Linux, but that tool must run on
# the build machine: it is built there, with the Linux Qt (QT_HOST_PATH).
include(ExternalProject)
set(host_tools ${CMAKE_BINARY_DIR}/host_tools)
ExternalProject_Add(render_icon_host
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/host_tools
  BINARY_DIR ${host_tools}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${QT_HOST_PATH}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_tools}/render_icon)
set(icon_svg ${PROJECT_SOURCE_DIR}/desktop/${TALVENOR_APP_ID}.svg)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/application_icon_pixels.cpp
  COMMAND ${host_tools}/render_icon ${icon_svg} ${CMAKE_CURRENT_BINARY_DIR}/application_icon_pixels.cpp 16 24 32 48 64 128
  DEPENDS render_icon_host ${host_tools}/render_icon ${icon_svg}
  COMMENT "Drawing the window's icon")
target_sources(talvenor_startup PRIVATE application_icon_pixels.h ${CMAKE_CURRENT_BINARY_DIR}/application_icon_pixels.cpp)
target_link_libraries(talvenor_startup PUBLIC talvenor_settings_window talvenor_main_window talvenor_mail_log talvenor_settings_store talvenor_platform Qt6::Widgets
  PRIVATE talvenor_version)

add_executable(talvenor main.cpp)
talvenor_windows_sources(talvenor main.cpp)
target_link_libraries(talvenor PRIVATE talvenor_startup)
set_target_properties(talvenor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin WIN32_EXECUTABLE ON)

# A qt.conf of the program's own, ahead of any in its folder.
qt_add_resources(talvenor talvenor_qt_conf PREFIX /qt/etc
  BASE ${TALVENOR_QT_CONF_DIR} FILES ${TALVENOR_QT_CONF_DIR}/qt.conf)
