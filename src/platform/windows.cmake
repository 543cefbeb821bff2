# The Windows side of the keyring, of module loading and of the user's own
# places: the Credential Manager needs no module, modules come only from
# beside the program, and ownership is read from the security descriptor.
target_link_libraries(talvenor_platform_core PRIVATE advapi32)
add_library(talvenor_trusted_module STATIC trusted_module.h trusted_module_win.cpp)
target_include_directories(talvenor_trusted_module PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(talvenor_trusted_module PUBLIC Qt6::Core)
add_library(talvenor_keyring STATIC keyring_win.cpp)
target_include_directories(talvenor_keyring PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(talvenor_keyring PUBLIC Qt6::Core PRIVATE advapi32)
