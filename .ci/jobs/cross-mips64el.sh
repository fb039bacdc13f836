# 64-bit MIPS, little-endian (release 2, IEEE quadruple long double), under
# qemu-user with the processor model the compiler targets: on qemu's
# default MIPS64 model the C library's fma rounds some exact results wrong.
# needs: g++-mips64el-linux-gnuabi64 qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test mips64el-linux-gnuabi64 \
  qemu-mips64el -cpu MIPS64R2-generic -L /usr/mips64el-linux-gnuabi64
