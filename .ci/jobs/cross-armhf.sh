# 32-bit ARM with hardware floating point (ARMv7, long double is double),
# under qemu-user.
# needs: g++-arm-linux-gnueabihf qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test arm-linux-gnueabihf qemu-arm -L /usr/arm-linux-gnueabihf
