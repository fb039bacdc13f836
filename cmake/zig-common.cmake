# Shared by the toolchain files with Zig's compilers (macOS, Windows on
# ARM64): RETTANGOLO_ZIG is the zig program (found on PATH by default), and
# the C and C++ compilers are zig's with RETTANGOLO_ZIG_TARGET, Zig's name of
# the target. Set RETTANGOLO_ZIG_TARGET before including this.
if(NOT RETTANGOLO_ZIG)
  find_program(RETTANGOLO_ZIG zig REQUIRED)
endif()
# try_compile re-reads the toolchain file: it needs the same zig.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RETTANGOLO_ZIG)

# The target goes with the compiler, so that every compile, link and
# configure-time check sees the same headers, libraries and deployment
# version.
set(CMAKE_C_COMPILER ${RETTANGOLO_ZIG} cc -target ${RETTANGOLO_ZIG_TARGET})
set(CMAKE_CXX_COMPILER ${RETTANGOLO_ZIG} c++ -target ${RETTANGOLO_ZIG_TARGET})

include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
