# The cross builds for processors that run only under qemu-user, one
# toolchain file each: its unit suite through CTest (the toolchain file names
# the emulator), a check by disassembly that no multiply and add was fused,
# and the host's end-to-end tests driving the cross-built program through
# the same emulator. .ci/run runs this once for each such toolchain file, as
# a job of its own (cross-NAME), so that they run side by side; run alone
# without an argument, it takes them one after another.
# Usage: cross.sh [TOOLCHAIN_FILE...]
# needs: qemu-user googletest
source "$(dirname "$0")/common.sh"
[ $# -gt 0 ] || set -- $(emulated_toolchain_files)
for toolchain in "$@"; do
  read_toolchain "$toolchain"
  echo "== $build_name: $toolchain, under $build_emulator"
  # The build folder is named after the whole triplet: armhf and armel
  # share their first word.
  dir=build-$build_triplet
  build_and_test "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest
  .ci/check-fused-multiply-adds "$build_triplet" "$dir"
  # The emulator's words are split on purpose.
  # shellcheck disable=SC2086
  end_to_end_tests $build_emulator "$dir/rettangolo"
done
