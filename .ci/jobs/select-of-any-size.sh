# The key wait's sleep of macOS, pselect with a set of any size, built for
# Linux (RETTANGOLO_SELECT_OF_ANY_SIZE) and fortified, so that a descriptor
# beyond one fd_set given to FD_SET stops the program: the host build's
# pseudo-terminal, job-control and signal tests drive it, the terminal at
# and above FD_SETSIZE among them.
source "$(dirname "$0")/common.sh"
dir=build-select-of-any-size
cmake -S . -B "$dir" -DRETTANGOLO_BUILD_TESTS=OFF -DRETTANGOLO_SELECT_OF_ANY_SIZE=ON \
  -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2
cmake --build "$dir" -j "$cores" --target rettangolo
if nm "$dir/rettangolo" | grep -w ppoll >/dev/null; then
  echo "$dir/rettangolo calls ppoll: the option took no effect"
  exit 1
fi
host_build pty_test job_control_test wait_signals_test wait_paths_test
build/tests/pty_test -- "$dir/rettangolo"
build/tests/job_control_test -- "$dir/rettangolo"
build/tests/wait_signals_test -- "$dir/rettangolo"
build/tests/wait_paths_test -- "$dir/rettangolo"
