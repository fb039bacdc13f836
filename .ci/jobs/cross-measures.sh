# The long measures check, shortened, on x86-64 (where it also checks the
# emulated extended-precision steps against long double), on 32-bit x86 and
# on the eight processors under qemu-user. Each run prints a digest of its
# results for the same random pairs; all must be the same.
# needs: g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-powerpc64le-linux-gnu g++-arm-linux-gnueabihf g++-arm-linux-gnueabi g++-mips64el-linux-gnuabi64 g++-mipsel-linux-gnu g++-riscv64-linux-gnu qemu-user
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

cross=(-DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest)
declare -A digests
digests[x86-64]=$(measures_digest x86-64 "")
digests[i686]=$(measures_digest i686 "" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake "${cross[@]}")
# Each processor's name, triplet and emulator (the toolchain file's).
emulated=(
  "aarch64 aarch64-linux-gnu qemu-aarch64"
  "s390x s390x-linux-gnu qemu-s390x"
  "powerpc64le powerpc64le-linux-gnu qemu-ppc64le"
  "armhf arm-linux-gnueabihf qemu-arm"
  "armel arm-linux-gnueabi qemu-arm"
  "mips64el mips64el-linux-gnuabi64 qemu-mips64el -cpu MIPS64R2-generic"
  "mipsel mipsel-linux-gnu qemu-mipsel"
  "riscv64 riscv64-linux-gnu qemu-riscv64"
)
names=(x86-64 i686)
for target in "${emulated[@]}"; do
  read -r name triplet emulator <<<"$target"
  names+=("$name")
  digests[$name]=$(measures_digest "$name" "$emulator -L /usr/$triplet" \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" "${cross[@]}")
done

status=0
for name in "${names[@]}"; do
  echo "$name: ${digests[$name]:-(none)}"
  [ -n "${digests[$name]}" ] && [ "${digests[$name]}" = "${digests[x86-64]}" ] || status=1
done
[ $status -eq 0 ] && echo "the same results on every processor" || echo "the results differ" >&2
exit $status
