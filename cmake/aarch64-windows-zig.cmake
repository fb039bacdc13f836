# 64-bit ARM Windows console program with Zig's compilers (Zig 0.11,
# cmake/zig-common.cmake), which carry MinGW-w64's headers and import
# libraries and LLVM's libc++: compiled and linked here, never run here (no
# emulator for it). The C++ library is linked statically, so the program
# imports only the system's KERNEL32.dll and msvcrt.dll. long double is
# double.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(RETTANGOLO_ZIG_TARGET aarch64-windows-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)

# CMake's rules for Windows archive with "<CMAKE_AR> qc", which leaves no
# room for zig's ar subcommand: LLVM's own archiver and index instead, which
# know these COFF objects.
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-16 llvm-ar-15 llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-16 llvm-ranlib-15 llvm-ranlib-14 REQUIRED)
