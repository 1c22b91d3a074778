# The model (zibbet_model) links QtCore and nothing else: anything more would
# let it use a higher layer or Qt's network and GUI parts. Included at the end
# of the top-level list, it refuses to configure otherwise; run with -P and
# LINKS / INTERFACE set, it checks the values it is given.
function(zibbet_check_model_links links interface)
  foreach(list IN ITEMS links interface)
    if(NOT "${${list}}" STREQUAL "Qt6::Core")
      message(FATAL_ERROR "zibbet_model must link Qt6::Core alone, but its ${list} are: ${${list}}")
    endif()
  endforeach()
endfunction()

# The program without a window (zibbet_headless) links the program object
# alone, never the windows or Qt Widgets: it must run where no display is.
function(zibbet_check_headless_links links)
  if(NOT "${links}" STREQUAL "zibbet_app")
    message(FATAL_ERROR "zibbet_headless must link zibbet_app alone, but links: ${links}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(DEFINED HEADLESS_LINKS)
    zibbet_check_headless_links("${HEADLESS_LINKS}")
    message(STATUS "zibbet_headless links ${HEADLESS_LINKS} alone")
  else()
    zibbet_check_model_links("${LINKS}" "${INTERFACE}")
    message(STATUS "zibbet_model links ${LINKS} alone")
  endif()
else()
  get_target_property(_links zibbet_model LINK_LIBRARIES)
  get_target_property(_interface zibbet_model INTERFACE_LINK_LIBRARIES)
  zibbet_check_model_links("${_links}" "${_interface}")
  get_target_property(_links zibbet_headless LINK_LIBRARIES)
  zibbet_check_headless_links("${_links}")
endif()
