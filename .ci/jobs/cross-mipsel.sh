# 32-bit MIPS, little-endian (release 2, long double is double), under
# qemu-user.
# needs: g++-mipsel-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test mipsel-linux-gnu qemu-mipsel -L /usr/mipsel-linux-gnu
