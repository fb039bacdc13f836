# 64-bit ARM Windows console program with Zig's compilers (Zig 0.11), which
# carry MinGW-w64's headers and import libraries and LLVM's libc++: compiled
# and linked here, never run here (no emulator for it). The C++ library is
# linked statically, so the program imports only the system's KERNEL32.dll
# and msvcrt.dll. long double is double. RETTANGOLO_ZIG is the zig program
# (found on PATH by default).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

if(NOT RETTANGOLO_ZIG)
  find_program(RETTANGOLO_ZIG zig REQUIRED)
endif()
# try_compile re-reads this file: it needs the same zig.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RETTANGOLO_ZIG)

# The target goes with the compiler, so that every compile, link and
# configure-time check sees the same headers and libraries.
set(CMAKE_C_COMPILER ${RETTANGOLO_ZIG} cc -target aarch64-windows-gnu)
set(CMAKE_CXX_COMPILER ${RETTANGOLO_ZIG} c++ -target aarch64-windows-gnu)
# CMake's rules for Windows archive with "<CMAKE_AR> qc", which leaves no
# room for zig's ar subcommand: LLVM's own archiver and index instead, which
# know these COFF objects.
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-16 llvm-ar-15 llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-16 llvm-ranlib-15 llvm-ranlib-14 REQUIRED)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
