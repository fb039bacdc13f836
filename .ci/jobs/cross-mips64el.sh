# 64-bit MIPS, little-endian (release 2, IEEE quadruple long double), under
# qemu-user with the processor model the compiler targets: qemu's default
# MIPS64 model leaves the inexact flag raised after an exact fma.
# needs: g++-mips64el-linux-gnuabi64 qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test mips64el-linux-gnuabi64 \
  qemu-mips64el -cpu MIPS64R2-generic -L /usr/mips64el-linux-gnuabi64
