# The key wait on a terminal that answers slowly: every ioctl of the program
# held back 20 ms by strace, so that another process's mode change lands
# right between the wait setting its own mode and reading it back. The mode
# that other process set must stay after the key.
# Then the giving back of the mode made to fail, by strace too: the
# foreground check (the last TIOCGPGRP of a run), then the setting of the
# mode (its last TCSETS); each fails the wait, status 255. Last, a signal
# sent at that foreground check.
# needs: strace
source "$(dirname "$0")/common.sh"
need_tools strace
host_build rettangolo job_control_test wait_signals_test
slow=(strace -qq -f -o /dev/null -e trace=ioctl -e inject=ioctl:delay_exit=20000)
for run in 1 2 3; do
  build/tests/job_control_test --gtest_filter='JobControl.ModeSetByAnotherDuringTheWaitStays' \
    -- "${slow[@]}" build/rettangolo
done

give_back=(build/tests/wait_signals_test --gtest_filter='GiveBack.KeyTypedAheadAtTheWait' --)
trace=build/give-back-ioctls.log
"${give_back[@]}" strace -qq -o "$trace" -e trace=ioctl build/rettangolo
check=$(grep -n 'TIOCGPGRP' "$trace" | tail -n 1 | cut -d: -f1)
set=$(grep -n 'TCSETS' "$trace" | tail -n 1 | cut -d: -f1)
echo "the give-back's foreground check is ioctl $check of the run, its setting of the mode $set"
[ -n "$check" ] && [ -n "$set" ] && [ "$check" -lt "$set" ]
for fault in "ENOTTY:when=$check" "EIO:when=$set"; do
  WAIT_GIVE_BACK_FAILS=1 "${give_back[@]}" strace -qq -o /dev/null -e trace=ioctl \
    -e inject=ioctl:error="$fault" build/rettangolo
done
# A signal that comes with the last key: SIGTERM sent at the give-back's
# foreground check. The mode is given back, then the program ends by it.
WAIT_SIGNAL_WITH_THE_KEY=15 "${give_back[@]}" strace -qq -o /dev/null -e trace=ioctl \
  -e inject=ioctl:signal=SIGTERM:when="$check" build/rettangolo
