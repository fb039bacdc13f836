# 64-bit aarch64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu):
# little-endian, long double is IEEE binary128. Programs built here run under
# qemu-user with the target's C library from /usr/aarch64-linux-gnu; CTest
# and GoogleTest's test discovery start them the same way.
# needs: g++-aarch64-linux-gnu qemu-user
set(RETTANGOLO_TRIPLET aarch64-linux-gnu)
set(RETTANGOLO_PROCESSOR aarch64)
set(RETTANGOLO_DEB_ARCHITECTURE arm64)
set(RETTANGOLO_BUILD_NAME aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${RETTANGOLO_TRIPLET})
