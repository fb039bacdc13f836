# x86_64 macOS 11 and later, with Zig's compilers (cmake/zig-macos.cmake):
# long double is the 80-bit extended format.
set(RETTANGOLO_ZIG_TARGET x86_64-macos.11.0)
set(RETTANGOLO_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
