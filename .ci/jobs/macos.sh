# macOS on x86_64 and arm64, cross built with Zig's compilers, which carry
# macOS's headers, link stubs of libSystem and LLVM's libc++ 16 (which has no
# floating-point from_chars, like the one macOS ships). Zig comes from the
# npm registry: its version pinned, the tarball's integrity checked before
# anything in it runs.
#
# Nothing built here can run here. What this proves: the program and every
# test program compile with no diagnostic against macOS's headers and link
# against libSystem alone, as Mach-O executables of the right processor,
# with the C library's conversions and the extended-precision steps that
# each processor must take, and with no multiply and add fused on arm64.
# needs: npm llvm googletest
source "$(dirname "$0")/common.sh"
need_tools llvm-objdump=llvm llvm-nm=llvm
work=$PWD/build-macos
rm -rf "$work"
mkdir -p "$work"
fetch_zig "$work"

# Usage: macos_build PROCESSOR OTOOL_CPU EXTENDED_STEPS
macos_build() {
  local processor=$1 cpu=$2 extended=$3
  local dir=$work/$processor
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$processor-macos.cmake" \
    -DRETTANGOLO_ZIG="$zig" -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest | tee "$dir.configure"
  cmake --build "$dir" -j "$cores" 2>&1 | tee "$dir.build"
  if grep -E 'warning:|error:' "$dir.build"; then
    echo "$processor: the build gave the diagnostics above"
    return 1
  fi
  grep -q -- '-- Number conversions: strtod and snprintf' "$dir.configure"
  grep -q -- "-- Extended-precision steps: $extended" "$dir.configure"
  local program
  for program in rettangolo tests/unit_tests tests/program_test tests/pty_test \
    tests/console_keys_test; do
    # Debian's llvm package has the disassembler under its plain name on
    # every release, but otool only under a versioned one: the
    # disassembler's Mach-O options give the same header and library list.
    llvm-objdump --macho --private-header "$dir/$program" |
      grep -Eq "^MH_MAGIC_64 +$cpu .* EXECUTE "
    local libraries
    libraries=$(llvm-objdump --macho --dylibs-used "$dir/$program" | tail -n +2 | awk '{print $1}')
    if [ "$libraries" != /usr/lib/libSystem.B.dylib ]; then
      echo "$processor $program loads: $libraries"
      return 1
    fi
  done
  llvm-nm -u "$dir/rettangolo" | grep -qx _strtod
  llvm-nm -u "$dir/rettangolo" | grep -qx _snprintf
  echo "$processor: Mach-O $cpu executables against libSystem alone, strtod and snprintf," \
    "extended steps $extended"
}

macos_build x86_64 X86_64 'long double'
macos_build arm64 ARM64 emulated
OBJDUMP=llvm-objdump .ci/check-fused-multiply-adds aarch64-apple-darwin "$work/arm64"
OBJDUMP=llvm-objdump .ci/check-fused-multiply-adds x86_64-apple-darwin "$work/x86_64"
