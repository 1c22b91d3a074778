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

if(CMAKE_SCRIPT_MODE_FILE)
  zibbet_check_model_links("${LINKS}" "${INTERFACE}")
  message(STATUS "zibbet_model links ${LINKS} alone")
else()
  get_target_property(_links zibbet_model LINK_LIBRARIES)
  get_target_property(_interface zibbet_model INTERFACE_LINK_LIBRARIES)
  zibbet_check_model_links("${_links}" "${_interface}")
endif()
