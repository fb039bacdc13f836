# Prints what a toolchain file says of its build, for the scripts that loop
# over the toolchain files (read_toolchain in scripts/common.sh): one line
# of fields separated by "|", each list's items separated by spaces: the
# build's name, the system, the triplet, Debian's architecture, the C++
# compiler, the first package of its "# needs:" line (the compiler's) and
# the emulator command.
# Usage: cmake -DTOOLCHAIN=FILE -P toolchain-facts.cmake
cmake_minimum_required(VERSION 3.20)
include(${TOOLCHAIN})
file(STRINGS ${TOOLCHAIN} needs REGEX "^# needs: ")
string(REGEX REPLACE "^# needs: *([^ ]*).*" "\\1" compiler_package "${needs}")
set(line "")
foreach(value RETTANGOLO_BUILD_NAME CMAKE_SYSTEM_NAME RETTANGOLO_TRIPLET RETTANGOLO_DEB_ARCHITECTURE
              CMAKE_CXX_COMPILER compiler_package)
  string(REPLACE ";" " " words "${${value}}")
  string(APPEND line "${words}|")
endforeach()
string(REPLACE ";" " " emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}${emulator}")
