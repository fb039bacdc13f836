# The fused multiply-add check's own tests (written disassemblies, and
# objects of every processor fused on purpose), then the check on the host's
# build of the program. The cross builds' jobs check their own objects. The
# cross compilers are the toolchain files' (their "# needs:" lines).
# needs: binutils
source "$(dirname "$0")/common.sh"
.ci/test-check-fused-multiply-adds
host_build rettangolo
.ci/check-fused-multiply-adds "$(c++ -dumpmachine)" build
