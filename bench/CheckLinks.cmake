# Fails when PROGRAM maps a library it must not. By default the desktop's: the engine-only
# benchmarks are timed beside command-line tools, and a desktop library among theirs (Qt GUI,
# Qt Widgets, D-Bus, X11, the camera's, the whole platform library) is start-up time they do not
# need. LIBRARIES names others (regular expressions of file names, separated by ";").
#   cmake -DPROGRAM=<file> [-DLIBRARIES=<names>] -P CheckLinks.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE mapped RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd cannot read ${PROGRAM}")
endif()
if(NOT DEFINED LIBRARIES)
  set(LIBRARIES libQt6Gui libQt6Widgets libQt6DBus libQt6Network libX11 libgphoto2 libferrolin_platform\\.so
                libferrolin_platform_media)
endif()
foreach(library IN LISTS LIBRARIES)
  if(mapped MATCHES "(^|[\n\t ])${library}")
    message(FATAL_ERROR "${PROGRAM} maps ${library}:\n${mapped}")
  endif()
endforeach()
