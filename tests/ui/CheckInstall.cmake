# Installs the build into a fresh folder and checks that a desktop finds the
# program, its menu entry and its icons there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(expected bin/zibbet share/applications/zibbet.desktop lib/systemd/user/zibbet.service)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/zibbet.png)
endforeach()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The unit starts the program this install put in place, and asks for no
# network target, which a user's service manager does not have.
file(STRINGS "${PREFIX}/lib/systemd/user/zibbet.service" unit)
if(NOT "ExecStart=${PREFIX}/bin/zibbet --headless" IN_LIST unit)
  message(FATAL_ERROR "zibbet.service does not start ${PREFIX}/bin/zibbet: ${unit}")
endif()
if(unit MATCHES "network-online")
  message(FATAL_ERROR "zibbet.service names network-online.target")
endif()

# systemd's own check, where it can run without a session's manager.
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  set(runtime "${PREFIX}-runtime")
  file(MAKE_DIRECTORY "${runtime}")
  file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ENV{XDG_RUNTIME_DIR} "${runtime}")
  execute_process(COMMAND "${SYSTEMD_ANALYZE}" --user verify "${PREFIX}/lib/systemd/user/zibbet.service"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "zibbet")
    message(FATAL_ERROR "systemd-analyze verify: ${out}")
  endif()
endif()

# Installed into a home folder, it names the program by systemd's %h.
set(home "${PREFIX}-home")
file(REMOVE_RECURSE "${home}")
set(ENV{HOME} "${home}/")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${home}/.local"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install into a home folder failed: ${rc}")
endif()
file(STRINGS "${home}/.local/lib/systemd/user/zibbet.service" unit)
if(NOT "ExecStart=%h/.local/bin/zibbet --headless" IN_LIST unit)
  message(FATAL_ERROR "zibbet.service in a home folder: ${unit}")
endif()

file(STRINGS "${PREFIX}/share/applications/zibbet.desktop" entry)
foreach(line "Exec=zibbet" "Icon=zibbet" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "zibbet.desktop lacks ${line}")
  endif()
endforeach()

# Each icon holds the size its folder names: PNG width and height are the
# big-endian words at bytes 16 and 20.
foreach(size 16 24 32 48 64 128 256)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/zibbet.png" head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 32 8 w)
  string(SUBSTRING "${head}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "icon for ${size}x${size} is ${w}x${h}")
  endif()
endforeach()
