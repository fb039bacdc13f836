# Shared by the toolchain files for macOS with Zig's compilers, which carry
# macOS's headers, link stubs of libSystem and LLVM's libc++: a Mach-O
# program built on Linux, compiled and linked against macOS's interfaces but
# not run here. Set RETTANGOLO_ZIG_TARGET (Zig's name of the target,
# deployment version included) and RETTANGOLO_PROCESSOR before including
# this; RETTANGOLO_ZIG is the zig program (cmake/zig-common.cmake).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${RETTANGOLO_PROCESSOR})
set(CMAKE_OSX_ARCHITECTURES ${RETTANGOLO_PROCESSOR})
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0)

include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)

# Zig's archiver and index, which take a subcommand word that CMAKE_AR
# cannot hold.
set(CMAKE_AR ${RETTANGOLO_ZIG} CACHE FILEPATH "zig, whose ar subcommand archives")
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_AR> ranlib <TARGET>")
endforeach()

# CMake wants a tool to rewrite install names on Darwin; LLVM's does that.
# Debian ships it only under a versioned name (llvm-install-name-tool-14 on
# bookworm, -19 on trixie, from the llvm-N that the llvm package brings):
# the plain names first, then the versioned ones on the PATH, newest first.
set(rettangolo_name_tools install_name_tool llvm-install-name-tool)
set(rettangolo_versions)
string(REPLACE ":" ";" rettangolo_path "$ENV{PATH}")
foreach(rettangolo_dir IN LISTS rettangolo_path)
  file(GLOB rettangolo_found "${rettangolo_dir}/llvm-install-name-tool-[0-9]*")
  foreach(rettangolo_tool IN LISTS rettangolo_found)
    string(REGEX MATCH "[0-9]+$" rettangolo_version "${rettangolo_tool}")
    list(APPEND rettangolo_versions ${rettangolo_version})
  endforeach()
endforeach()
if(rettangolo_versions)
  list(REMOVE_DUPLICATES rettangolo_versions)
  list(SORT rettangolo_versions COMPARE NATURAL ORDER DESCENDING)
endif()
foreach(rettangolo_version IN LISTS rettangolo_versions)
  list(APPEND rettangolo_name_tools llvm-install-name-tool-${rettangolo_version})
endforeach()
find_program(CMAKE_INSTALL_NAME_TOOL NAMES ${rettangolo_name_tools})
if(NOT CMAKE_INSTALL_NAME_TOOL)
  message(FATAL_ERROR "no install_name_tool or llvm-install-name-tool-N on the PATH: "
                      "apt-get install llvm")
endif()

# Zig has no <util.h>, where macOS declares forkpty: a stand-in of our own
# with the documented declarations, for the tests. A real Mac's own header
# is used there.
include_directories(SYSTEM ${CMAKE_CURRENT_LIST_DIR}/macos-stand-ins)
