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
# know these COFF objects, under the plain names that Debian's llvm package
# gives them on every release.
foreach(tool ar ranlib)
  string(TOUPPER ${tool} rettangolo_variable)
  find_program(CMAKE_${rettangolo_variable} llvm-${tool})
  if(NOT CMAKE_${rettangolo_variable})
    message(FATAL_ERROR "llvm-${tool} not found: apt-get install llvm")
  endif()
endforeach()
