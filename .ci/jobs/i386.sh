# 32-bit x86 with x87 arithmetic (cross compiled, run natively: amd64 hosts only).
# needs: g++-i686-linux-gnu
source "$(dirname "$0")/common.sh"
build_and_test build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
  -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest
