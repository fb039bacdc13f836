# 64-bit RISC-V (RV64GC, IEEE quadruple long double), under qemu-user.
# needs: g++-riscv64-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
emulated_build_and_test riscv64-linux-gnu qemu-riscv64 -L /usr/riscv64-linux-gnu
