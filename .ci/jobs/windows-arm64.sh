# Windows on 64-bit ARM, cross built with Zig's compilers for
# aarch64-windows-gnu (MinGW-w64's headers and import libraries, LLVM's
# libc++ 16 linked statically), from the same pinned package as the macOS
# job.
#
# Nothing built here can run here: no emulator here starts a Windows ARM64
# program. What this proves: the program and the unit suite compile with no
# diagnostic, and link as PE32+ console programs for Aarch64 that import
# only KERNEL32.dll and msvcrt.dll, with the conversions and the
# extended-precision steps that CMake chose for them, and with no multiply
# and add fused.
# needs: npm llvm file googletest
source "$(dirname "$0")/common.sh"
need_tools llvm-readobj=llvm llvm-objdump=llvm file
work=$PWD/build-windows-arm64
rm -rf "$work"
mkdir -p "$work"
fetch_zig "$work"
dir=$work/build

# Zig builds its own C and C++ libraries as it links, with diagnostics of
# their own mixed into the build's output: this project's code is held to
# none by making its warnings errors.
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-windows-zig.cmake \
  -DRETTANGOLO_ZIG="$zig" -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON | tee "$dir.configure"
cmake --build "$dir" -j "$cores"

echo "CMake chose:"
grep -E -- '^-- (Number conversions|Extended-precision steps): ' "$dir.configure"
# LLVM's libc++ 16 has no floating-point std::from_chars, and long double is
# double here.
grep -q -- '^-- Number conversions: strtod and snprintf' "$dir.configure"
grep -q -- '^-- Extended-precision steps: emulated with double arithmetic' "$dir.configure"

for program in rettangolo.exe tests/unit_tests.exe; do
  description=$(file -b "$dir/$program")
  echo "$program: $description"
  # file 5.44 (bookworm) says "PE32+ executable (console) Aarch64, for MS
  # Windows", file 5.46 (trixie) "PE32+ executable for MS Windows 6.00
  # (console), ARM64, ...".
  [[ $description =~ ^PE32\+\ executable\ .*\(console\).*(Aarch64|ARM64) ]] ||
    { echo "$program is not a 64-bit ARM Windows console program" >&2; exit 1; }
  dlls=$(llvm-readobj --coff-imports "$dir/$program" | sed -n 's/^ *Name: //p' | sort -f | tr '\n' ' ')
  echo "$program imports: $dlls"
  [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] ||
    { echo "$program imports more than KERNEL32.dll and msvcrt.dll" >&2; exit 1; }
done

# strtod and snprintf are MinGW-w64's own, linked in: msvcrt.dll's are not
# correctly rounded in every case.
msvcrt_functions=$(llvm-readobj --coff-imports "$dir/rettangolo.exe" | awk '
  /Name: / { dll = $2 }
  /Symbol: / && tolower(dll) == "msvcrt.dll" { print $2 }')
if grep -Ex '_?strto(d|f|ld)|_?v?sn?printf' <<<"$msvcrt_functions"; then
  echo "rettangolo.exe converts numbers with msvcrt.dll's functions above" >&2
  exit 1
fi
OBJDUMP=llvm-objdump .ci/check-fused-multiply-adds aarch64-windows-gnu "$dir"
echo "Windows ARM64: PE32+ Aarch64 console programs importing KERNEL32.dll and msvcrt.dll" \
  "alone, MinGW-w64's strtod and snprintf, emulated extended steps"
