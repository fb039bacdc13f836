# 32-bit ARM Linux with the soft-float ABI (ARMv5TE, every floating-point
# operation a call into the compiler's library) with Debian's cross compiler
# (g++-arm-linux-gnueabi): little-endian, long double is double. Programs
# built here run under qemu-user with the target's C library from
# /usr/arm-linux-gnueabi; CTest and GoogleTest's test discovery start them
# the same way.
# needs: g++-arm-linux-gnueabi qemu-user
set(RETTANGOLO_TRIPLET arm-linux-gnueabi)
set(RETTANGOLO_PROCESSOR armv7l)
set(RETTANGOLO_DEB_ARCHITECTURE armel)
set(RETTANGOLO_BUILD_NAME armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${RETTANGOLO_TRIPLET})
