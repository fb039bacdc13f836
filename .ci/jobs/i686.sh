# 32-bit x86 with x87 arithmetic (cross compiled, linked statically, run
# natively: amd64 hosts only), with its own suites and the host's
# end-to-end tests driving it.
# needs: googletest
source "$(dirname "$0")/common.sh"
build_and_test build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake \
  -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest
.ci/check-fused-multiply-adds i686-linux-gnu build-i686
end_to_end_tests build-i686/rettangolo
