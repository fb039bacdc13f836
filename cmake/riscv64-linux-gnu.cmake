# 64-bit RISC-V Linux (RV64GC, the lp64d ABI) with Debian's cross compiler
# (g++-riscv64-linux-gnu): little-endian, long double is IEEE binary128.
# Programs built here run under qemu-user with the target's C library from
# /usr/riscv64-linux-gnu; CTest and GoogleTest's test discovery start them
# the same way.
# needs: g++-riscv64-linux-gnu qemu-user
set(RETTANGOLO_TRIPLET riscv64-linux-gnu)
set(RETTANGOLO_PROCESSOR riscv64)
set(RETTANGOLO_DEB_ARCHITECTURE riscv64)
set(RETTANGOLO_BUILD_NAME riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64 -L /usr/${RETTANGOLO_TRIPLET})
