# The fused multiply-add check's own tests (written disassemblies, and
# objects of every processor fused on purpose), then the check on the host's
# build of the program. The cross builds' jobs check their own objects.
# needs: binutils g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-powerpc64le-linux-gnu g++-arm-linux-gnueabihf g++-arm-linux-gnueabi g++-mips64el-linux-gnuabi64 g++-mipsel-linux-gnu g++-riscv64-linux-gnu g++-mingw-w64-i686 g++-mingw-w64-x86-64
source "$(dirname "$0")/common.sh"
.ci/test-check-fused-multiply-adds
[ -f build/CMakeCache.txt ] || cmake -S . -B build
cmake --build build -j "$cores" --target rettangolo
.ci/check-fused-multiply-adds "$(c++ -dumpmachine)" build
