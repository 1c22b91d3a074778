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
