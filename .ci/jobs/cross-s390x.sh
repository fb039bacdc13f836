# IBM Z, big-endian (IEEE quadruple long double), under qemu-user.
# needs: g++-s390x-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test s390x-linux-gnu qemu-s390x -L /usr/s390x-linux-gnu
