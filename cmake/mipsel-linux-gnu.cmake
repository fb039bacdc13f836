# 32-bit MIPS Linux, little-endian, the o32 ABI (MIPS32 release 2) with
# Debian's cross compiler (g++-mipsel-linux-gnu): long double is double.
# Programs built here run under qemu-user with the target's C library from
# /usr/mipsel-linux-gnu; CTest and GoogleTest's test discovery start them the
# same way.
# needs: g++-mipsel-linux-gnu qemu-user
set(RETTANGOLO_TRIPLET mipsel-linux-gnu)
set(RETTANGOLO_PROCESSOR mips)
set(RETTANGOLO_DEB_ARCHITECTURE mipsel)
set(RETTANGOLO_BUILD_NAME mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/mips-linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L /usr/${RETTANGOLO_TRIPLET})
