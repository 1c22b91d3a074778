# Starts the program where there is no desktop and checks that it says so in
# one line and fails, instead of aborting with Qt's own advice.
#   cmake -DZIBBET=.../zibbet -P CheckNoDisplay.cmake
cmake_minimum_required(VERSION 3.25)

set(none "zibbet: no display found; Zibbet needs a graphical desktop (set DISPLAY or WAYLAND_DISPLAY) or run `zibbet --headless`.")
set(failed "zibbet: cannot open the display; Zibbet needs a graphical desktop (check DISPLAY or WAYLAND_DISPLAY) or run `zibbet --headless`.")

# Runs the program with QT_QPA_PLATFORM unset and the given environment
# changes; expects exit status 1 and exactly the one line on stderr.
function(expect name want)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QT_QPA_PLATFORM --unset=XDG_SESSION_TYPE ${ARGN} "${ZIBBET}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET TIMEOUT 20)
  if(NOT rc STREQUAL "1")
    message(FATAL_ERROR "${name}: exit status ${rc}, expected 1; stderr:\n${err}")
  endif()
  if(NOT err STREQUAL "${want}\n")
    message(FATAL_ERROR "${name}: stderr was\n${err}\nexpected the one line\n${want}")
  endif()
  message(STATUS "${name}: ok")
endfunction()

expect("nothing named" "${none}" --unset=DISPLAY --unset=WAYLAND_DISPLAY)
expect("an X display that is not there" "${failed}" DISPLAY=:987 --unset=WAYLAND_DISPLAY)
expect("a Wayland display that is not there" "${failed}" --unset=DISPLAY WAYLAND_DISPLAY=zibbet-none-987)
