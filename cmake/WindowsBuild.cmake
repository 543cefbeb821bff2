# The Windows build (cross-built from Linux by scripts/build-windows): the
# program and the command with everything they need in dist/ laid out as
# the installed program has it, and the NSIS installer talvenor-setup.exe.
#
#   dist/bin/                 talvenor.exe, talvenor-send.exe, the Qt and
#                             MinGW DLLs, the plugin folders
#   dist/share/talvenor/      Data.ini, the default settings of a new user
#   dist/translations/        Qt's Japanese texts for the standard buttons
#
# The sent history (GMime) is left out: glib and GMime are not built for
# Windows here.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)

# Windows 10 and later; Unicode Windows functions.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# ASLR with high entropy and DEP, and no console window for the program.
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)

add_subdirectory(src/version)
add_subdirectory(src/platform)
add_subdirectory(src/settings_store)
add_subdirectory(src/mail_log)
add_subdirectory(src/connection)
add_subdirectory(src/transmission)
add_subdirectory(src/oauth)
add_subdirectory(src/account_setup)
add_subdirectory(src/main_window)
add_subdirectory(src/settings_window)
add_subdirectory(src/startup)
add_subdirectory(src/send_command)

include(cmake/WindowsPackage.cmake)

# The engine's tests for Wine (tests/windows/run-windows-tests runs them).
add_subdirectory(tests/windows)
