# The libFuzzer targets under AddressSanitizer and UBSan, about a minute each,
# starting from the committed seeds. A finding fails the job; its input is
# left in build-fuzz/ as crash-* (replay: the target with that file).
# needs: clang libclang-rt-dev
source "$(dirname "$0")/common.sh"
need_tools clang++=clang
CXX=clang++ cmake -S . -B build-fuzz -DRETTANGOLO_BUILD_FUZZERS=ON -DRETTANGOLO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$cores"
for target in number_reader key_decoder; do
  work=build-fuzz/corpus-$target  # grows during the run; the seeds stay as committed
  log=build-fuzz/$target.log
  rm -rf "$work"
  mkdir -p "$work"
  echo "== fuzzing $target"
  if ! "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ "$work" "tests/fuzz/corpus/$target" \
    >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  # The progress lines run to thousands; the summary is what matters.
  grep -E '^(Done|stat::)' "$log"
done
