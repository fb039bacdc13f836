# The key wait on a terminal that answers slowly: every ioctl of the program
# held back 20 ms by strace, so that another process's mode change lands
# right between the wait setting its own mode and reading it back. The mode
# that other process set must stay after the key.
# needs: strace
source "$(dirname "$0")/common.sh"
slow=(strace -qq -f -o /dev/null -e trace=ioctl -e inject=ioctl:delay_exit=20000)
for run in 1 2 3; do
  build/tests/job_control_test --gtest_filter='JobControl.ModeSetByAnotherDuringTheWaitStays' \
    -- "${slow[@]}" build/rettangolo
done
