# arm64 macOS 11 and later (Apple silicon), with Zig's compilers
# (cmake/zig-macos.cmake): long double is double.
set(RETTANGOLO_ZIG_TARGET aarch64-macos.11.0)
set(RETTANGOLO_PROCESSOR arm64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
