# The pseudo-terminal, job-control and signal tests with the program run
# under Valgrind's memcheck: no uninitialised byte (a signal set, a terminal
# mode) may reach a system call, and no read or write may go astray. The
# program is linked dynamically for it, as memcheck watches the C library's
# calls there.
# needs: valgrind
source "$(dirname "$0")/common.sh"
need_tools valgrind
dir=build-valgrind
cmake -S . -B "$dir" -DRETTANGOLO_STATIC=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build "$dir" -j "$cores" --target rettangolo
logs=$PWD/$dir/memcheck
rm -rf "$logs"
mkdir -p "$logs"
host_build pty_test job_control_test wait_signals_test
memcheck=(valgrind -q --track-origins=yes "--log-file=$logs/%p")
# Left out for Valgrind's own sake: the last real-time signal, which it keeps
# for itself; a stop by SIGTSTP or SIGTTIN, which does not stop a process
# under it (a C program that blocks SIGTSTP, sends it to itself and unblocks
# it runs on), so of the job-control tests only those without a stop run;
# SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS and SIGSTKFLT sent from
# outside, on which it fails itself (an internal error, or an assertion of
# its signal code); a file-size limit of 0, under which it cannot start;
# and the tests that hold the program at its system calls, which meet
# Valgrind's own calls (it reads a pipe of its own) and its signal mask (it
# makes every call with all signals blocked, so the system lets a background
# change of mode through), or that stop it in the background.
skip='-*RT64*:*TSTP*:*StopThenContinue*:*FileSizeLimit*:*FaultSignal*:*STKFLT*'
skip+=':BetweenCheckAndChange.*:HangUp.*:ContinuedInTheBackground.*'
skip+=':*KilledWhileStoppedInTheBackground*'
without_stops='JobControl.ModeSetByAnother*:*BackgroundWaitWithTtin*'
build/tests/pty_test --gtest_filter="$skip" -- "${memcheck[@]}" "$dir/rettangolo"
build/tests/job_control_test --gtest_filter="$without_stops" -- "${memcheck[@]}" "$dir/rettangolo"
build/tests/wait_signals_test --gtest_filter="$skip" -- "${memcheck[@]}" "$dir/rettangolo"
# Its reports are the lines that begin "==PID=="; a log may also hold what
# the program wrote on a standard stream it was started with closed.
if grep -l '^==[0-9]*==' "$logs"/*; then
  grep -h '^==[0-9]*==' "$logs"/*
  exit 1
fi
echo "memcheck: no report over $(ls "$logs" | wc -l) runs of the program"
