# 64-bit MIPS Linux, little-endian, the n64 ABI (MIPS64 release 2) with
# Debian's cross compiler (g++-mips64el-linux-gnuabi64): long double is IEEE
# binary128. Programs built here run under qemu-user with the target's C
# library from /usr/mips64el-linux-gnuabi64; CTest and GoogleTest's test
# discovery start them the same way.
# needs: g++-mips64el-linux-gnuabi64 qemu-user
set(RETTANGOLO_TRIPLET mips64el-linux-gnuabi64)
set(RETTANGOLO_PROCESSOR mips64)
set(RETTANGOLO_DEB_ARCHITECTURE mips64el)
set(RETTANGOLO_BUILD_NAME mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/mips-linux-gnu-cross.cmake)
# qemu's default MIPS64 model raises the inexact flag inside the C
# library's fma where every step is exact, and fma then rounds its result
# the wrong way; the generic release 2 model, which is what the compiler
# targets, does not.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips64el -cpu MIPS64R2-generic -L /usr/${RETTANGOLO_TRIPLET})
