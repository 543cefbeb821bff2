# talvenor_windows_sources(<target> <file.cpp>...)
# Where the Windows build differs from the POSIX one, a source has a
# counterpart <file>_win.cpp beside it. For a Windows build each named file
# of the target is swapped for its counterpart; elsewhere nothing changes.
# The file's header stays in the target, so that AUTOMOC still finds its
# Q_OBJECT classes.
function(talvenor_windows_sources target)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(file IN LISTS ARGN)
    string(REGEX REPLACE "\\.cpp$" "_win.cpp" counterpart "${file}")
    list(TRANSFORM sources REPLACE "^${file}$" "${counterpart}")
    string(REGEX REPLACE "\\.cpp$" ".h" header "${file}")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      list(APPEND sources ${header})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()

# The folder of the qt.conf compiled into the programs: on Windows one
# that finds Qt's plugins and texts beside the installed program.
if(WIN32)
  set(TALVENOR_QT_CONF_DIR ${PROJECT_SOURCE_DIR}/src/startup/windows)
else()
  set(TALVENOR_QT_CONF_DIR ${PROJECT_SOURCE_DIR}/src/startup)
endif()
