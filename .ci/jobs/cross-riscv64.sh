# 64-bit RISC-V (RV64GC, IEEE quadruple long double), under qemu-user.
# needs: g++-riscv64-linux-gnu qemu-user
source "$(dirname "$0")/common.sh"
# qemu-riscv64 7.2 delivers pending signals in the order they were sent, not
# the lowest first as Linux does: a stopped process sent SIGTERM and then
# SIGINT runs its SIGTERM handler first under it (models rv64 and sifive-u54),
# also for a ten-line C program of no one's, which takes SIGINT first
# natively and under qemu-aarch64. So the one test of that order is left out
# here; it runs on every other processor.
export PTY_TEST_FILTER='-*TwoEndingSignalsWhileStoppedEndItByTheFirstDelivered*'
emulated_build_and_test riscv64-linux-gnu qemu-riscv64 -L /usr/riscv64-linux-gnu
