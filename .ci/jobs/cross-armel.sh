# 32-bit ARM with the soft-float ABI (ARMv5TE: no floating-point
# instructions, no pointer that is always lock-free), under qemu-user.
# needs: g++-arm-linux-gnueabi qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test arm-linux-gnueabi qemu-arm -L /usr/arm-linux-gnueabi
