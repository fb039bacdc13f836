# The key wait with NSIG made 32 (cmake/signal-count-32.h), as FreeBSD has
# it, below its real-time signals: built with UBSan and its bounds checks,
# every report fatal and written to a log of its own, and driven by the host
# build's pseudo-terminal, job-control and signal tests, which send every
# real-time signal during the wait. A record of signals sized or scanned by
# NSIG is reported, and the run stops.
source "$(dirname "$0")/common.sh"
dir=build-signal-count-32
count=$PWD/cmake/signal-count-32.h
printf '#include <signal.h>\nstatic_assert(NSIG == 32);\n' |
  c++ -std=c++20 -include "$count" -fsyntax-only -x c++ -
cmake -S . -B "$dir" -DRETTANGOLO_BUILD_TESTS=OFF -DRETTANGOLO_STATIC=OFF \
  "-DCMAKE_CXX_FLAGS=-include $count -fsanitize=undefined -fsanitize=bounds-strict -fno-sanitize-recover=all"
cmake --build "$dir" -j "$cores" --target rettangolo
logs=$PWD/$dir/ubsan
rm -rf "$logs"
mkdir -p "$logs"
export UBSAN_OPTIONS=log_path=$logs/report
host_build pty_test job_control_test wait_signals_test wait_paths_test
build/tests/pty_test -- "$dir/rettangolo"
build/tests/job_control_test -- "$dir/rettangolo"
build/tests/wait_signals_test -- "$dir/rettangolo"
build/tests/wait_paths_test -- "$dir/rettangolo"
if [ -n "$(ls "$logs")" ]; then
  cat "$logs"/*
  exit 1
fi
echo "UBSan: no report"
