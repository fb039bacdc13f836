# 64-bit POWER, little-endian (long double a pair of doubles), under qemu-user.
# needs: g++-powerpc64le-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test powerpc64le-linux-gnu qemu-ppc64le -L /usr/powerpc64le-linux-gnu
