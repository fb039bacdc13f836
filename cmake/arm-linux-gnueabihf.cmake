# 32-bit ARM Linux with hardware floating point (ARMv7, VFPv3-D16, the
# floating-point registers in calls) with Debian's cross compiler
# (g++-arm-linux-gnueabihf): little-endian, long double is double. Programs
# built here run under qemu-user with the target's C library from
# /usr/arm-linux-gnueabihf; CTest and GoogleTest's test discovery start them
# the same way.
# needs: g++-arm-linux-gnueabihf qemu-user
set(RETTANGOLO_TRIPLET arm-linux-gnueabihf)
set(RETTANGOLO_PROCESSOR armv7l)
set(RETTANGOLO_DEB_ARCHITECTURE armhf)
set(RETTANGOLO_BUILD_NAME armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${RETTANGOLO_TRIPLET})
