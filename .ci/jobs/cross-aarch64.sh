# 64-bit ARM (IEEE quadruple long double), under qemu-user.
# needs: g++-aarch64-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test aarch64-linux-gnu qemu-aarch64 -L /usr/aarch64-linux-gnu
