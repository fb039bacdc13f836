# The long measures check, shortened, on x86-64 (where it also checks the
# emulated extended-precision steps against long double), and on every Linux
# processor of a toolchain file: 32-bit x86 natively, the others under the
# emulator their toolchain file names. Each run prints a digest of its
# results for the same random pairs; all must be the same.
# needs: qemu-user googletest
source "$(dirname "$0")/common.sh"
seeds=$((1 << 16))

# Usage: measures_digest NAME LAUNCHER [cmake options...]; prints the digest.
measures_digest() {
  local name=$1 launcher=$2
  shift 2
  local dir=build-digest-$name
  cmake -S . -B "$dir" -DRETTANGOLO_BUILD_LONG_CHECKS=ON "$@" >&2
  cmake --build "$dir" -j "$cores" --target measures_check >&2
  # The check takes every core: at a low priority, so that the timed
  # terminal tests of the other jobs are not starved. The launcher's words
  # are split on purpose.
  local output
  # shellcheck disable=SC2086
  output=$(nice -n 10 $launcher "$dir/tests/measures_check" "$seeds")
  echo "$output" >&2
  sed -n 's/^digest //p' <<<"$output"
}

declare -A digests
digests[x86-64]=$(measures_digest x86-64 "")
names=(x86-64)
for toolchain in $(toolchain_files); do
  read_toolchain "$toolchain"
  [ "$build_system" = Linux ] || continue
  names+=("$build_name")
  digests[$build_name]=$(measures_digest "$build_name" "$build_emulator" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest)
done

status=0
for name in "${names[@]}"; do
  echo "$name: ${digests[$name]:-(none)}"
  [ -n "${digests[$name]}" ] && [ "${digests[$name]}" = "${digests[x86-64]}" ] || status=1
done
[ $status -eq 0 ] && echo "the same results on every processor" || echo "the results differ" >&2
exit $status
