# The release archives as their users get them. scripts/release runs twice,
# into two folders, the second some seconds later with another umask, time
# zone and temporary folder, and both must give the same SHA256SUMS. Then:
# BUILT-WITH names this machine's Debian release and each build's compiler;
# lintian on every Debian package; each package installed into a scratch
# root and its program run (under qemu-user for the other processors); each
# .tar.gz unpacked and its program run; every Linux program's ELF header
# checked for its architecture's processor and ABI; each .zip unpacked and
# its program run under Wine; both manual pages rendered without a warning
# (the test suite's own check) and the licence in each package's copyright.
# The builds, their architectures and emulators are the toolchain files';
# the ELF headers expected are a table of this job's own. Last, a release
# of a changed tree and one without a cross compiler must stop with a clear
# message.
# needs: lintian zip unzip groff-base man-db qemu-user wine wine32:i386 wine64
source "$(dirname "$0")/common.sh"
need_tools lintian zip unzip groff=groff-base man=man-db qemu-aarch64=qemu-user wine
dir=$PWD/build-release
rm -rf "$dir"
mkdir -p "$dir/tmp"
version=$(sed -n 's/^project(rettangolo VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version on the project() line" >&2; exit 1; }

# Wine's prefix is made while the second release builds: it takes a while
# and needs no processor. Its own prefix and one persistent server for the
# whole job, as in the Windows job.
export WINEPREFIX=$dir/wine WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

echo "== the first release"
scripts/release -j "$cores" "$dir/first"
sleep 5
echo "== the second release (${SECONDS}s)"
(wineboot --init && "$wineserver" --wait) >"$dir/wineboot.log" 2>&1 &
wineboot=$!
(umask 077 && TZ=Asia/Kathmandu TMPDIR=$dir/tmp scripts/release -j "$cores" "$dir/second")
wait "$wineboot" || { cat "$dir/wineboot.log"; exit 1; }
"$wineserver" --persistent
trap '"$wineserver" --kill || true' EXIT

if ! cmp "$dir/first/SHA256SUMS" "$dir/second/SHA256SUMS"; then
  echo "two releases of the same commit differ:" >&2
  diff "$dir/first/SHA256SUMS" "$dir/second/SHA256SUMS" >&2 || true
  exit 1
fi
echo "two releases, the same bytes (${SECONDS}s):"
ls -l "$dir/first"
out=$dir/first
(cd "$out" && sha256sum --check --quiet SHA256SUMS)

# Every build by its archive name, its Debian architecture (Linux) and the
# emulator command its program needs here, as its toolchain file says; the
# native build needs none.
linux_builds=("x86_64|amd64|")
windows_builds=()
for toolchain in $(toolchain_files); do
  read_toolchain "$toolchain"
  case $build_system in
    Linux) linux_builds+=("$build_name|$build_deb_architecture|$build_emulator") ;;
    Windows) windows_builds+=("$build_name|$build_emulator") ;;
  esac
done
expected_files=(SHA256SUMS BUILT-WITH)
for build in "${linux_builds[@]}"; do
  IFS='|' read -r name arch _ <<<"$build"
  expected_files+=("rettangolo-$version-linux-$name.tar.gz" "rettangolo_${version}_$arch.deb")
done
for build in "${windows_builds[@]}"; do
  IFS='|' read -r name _ <<<"$build"
  expected_files+=("rettangolo-$version-windows-$name.zip")
done
diff <(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort) <(cd "$out" && LC_ALL=C ls) ||
  { echo "the release folder does not hold exactly the expected files" >&2; exit 1; }

# The record of what made the archives names this machine's Debian release,
# and each build with its compiler and the packages under it, the
# compiler's own (g++...) among them with its version.
echo "== BUILT-WITH"
cat "$out/BUILT-WITH"
(. /etc/os-release && head -n 1 "$out/BUILT-WITH" | grep -qF "$PRETTY_NAME") ||
  { echo "BUILT-WITH does not name $(. /etc/os-release && echo "$PRETTY_NAME")" >&2; exit 1; }
for build in "${linux_builds[@]}" "${windows_builds[@]}"; do
  name=${build%%|*}
  case $build in
    *"|"*"|"*) name=linux-$name ;;
    *) name=windows-$name ;;
  esac
  awk -v name="$name:" '
    $1 == name { inside = 1; next }
    inside && /^  / { if ($1 ~ /^g\+\+/ && $2 ~ /^[0-9]/) found = 1; next }
    { inside = 0 }
    END { exit !found }
  ' "$out/BUILT-WITH" || { echo "BUILT-WITH gives no compiler package for $name" >&2; exit 1; }
done

# "3 4" redirected, no terminal: the exact bytes, and status 255 (the key
# wait fails at once).
source tests/three_and_four.sh
three_and_four_output >"$dir/expected"
check_run() {
  local label=$1 status=0
  shift
  printf '3 4\n' | setsid -w "$@" >"$dir/out" || status=$?
  if ! cmp "$dir/expected" "$dir/out" || [ "$status" -ne "$three_and_four_status" ]; then
    echo "$label wrote (status $status, expected $three_and_four_status):" >&2
    od -c "$dir/out" >&2
    return 1
  fi
  echo "$label: the exact bytes, status $status"
}

# The Linux programs are static: no interpreter, nothing from the machine.
check_static() {
  if readelf -l "$1" | grep -q 'Requesting program interpreter'; then
    echo "$1 is not a static program" >&2
    return 1
  fi
}

# What readelf says of each architecture's program: its class, byte order,
# processor and ABI. qemu-arm runs both ARM ABIs and qemu-mips64el any MIPS64
# release, so only this shows that a package holds the program for its
# architecture.
declare -A elf_header=(
  [amd64]="ELF64;* little endian;Advanced Micro Devices X86-64;*"
  [i386]="ELF32;* little endian;Intel 80386;*"
  [arm64]="ELF64;* little endian;AArch64;*"
  [s390x]="ELF64;* big endian;IBM S/390;*"
  [ppc64el]="ELF64;* little endian;PowerPC64;*abiv2"
  [armhf]="ELF32;* little endian;ARM;*, hard-float ABI"
  [armel]="ELF32;* little endian;ARM;*, soft-float ABI"
  [mips64el]="ELF64;* little endian;MIPS R3000;*, mips64r2"
  [mipsel]="ELF32;* little endian;MIPS R3000;*, o32, mips32r2"
  [riscv64]="ELF64;* little endian;RISC-V;*, double-float ABI"
)
check_processor() {
  local arch=$1 program=$2 header
  header=$(readelf -h "$program" | sed -n 's/^ *\(Class\|Data\|Machine\|Flags\): *//p' | paste -sd ';')
  # shellcheck disable=SC2053 # the table's entries are patterns
  if [[ $header != ${elf_header[$arch]} ]]; then
    echo "$program is not a program for $arch: $header" >&2
    return 1
  fi
  echo "$arch program: $header"
}

# A Linux program, directly or under its emulator.
# Usage: check_linux_run LABEL PROGRAM EMULATOR_COMMAND (empty for none)
check_linux_run() {
  local label=$1 program=$2 emulator
  read -r -a emulator <<<"$3"
  check_static "$program"
  check_run "$label" "${emulator[@]}" "$program"
}

# Both manual pages as shipped render without a warning (the test suite's
# own check, every formatter required) and name the project's version.
check_pages() {
  local root=$1 page formatter
  local pages=("$root/man1/rettangolo.1" "$root/it/man1/rettangolo.1")
  for formatter in groff man; do
    RETTANGOLO_REQUIRE_DOC_TOOLS=1 sh tests/manual_render_test.sh "$formatter" "${pages[@]}"
  done
  for page in "${pages[@]}"; do
    head -n 1 "$page" | grep -qF "\"rettangolo $version\"" ||
      { echo "$page does not name version $version: $(head -n 1 "$page")" >&2; return 1; }
  done
}

echo "== lintian (${SECONDS}s)"
# Every tag lintian has, informational and pedantic ones too, fails the
# job; only the static program's override is expected.
lintian --pedantic -I --fail-on error,warning,info,pedantic --info "$out"/*.deb

for build in "${linux_builds[@]}"; do
  IFS='|' read -r name arch emulator <<<"$build"
  deb=$out/rettangolo_${version}_$arch.deb
  echo "== $(basename "$deb") (${SECONDS}s)"
  field=$(dpkg-deb --field "$deb" Architecture)
  [ "$field" = "$arch" ] || { echo "$deb: Architecture $field" >&2; exit 1; }
  # An empty dpkg database of its own: dpkg records the package there and
  # unpacks it under the scratch root only, whatever its architecture.
  root=$dir/root-$arch
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --log=/dev/null --force-architecture -i "$deb"
  dpkg --root="$root" -L rettangolo
  test -f "$root/usr/share/man/man1/rettangolo.1.gz"
  test -f "$root/usr/share/man/it/man1/rettangolo.1.gz"
  # The package's copyright notice carries the licence's own words (its
  # only indented lines, a lone "." for an empty line).
  diff <(sed -n 's/^ //p' "$root/usr/share/doc/rettangolo/copyright" | sed 's/^\.$//') \
    <(tail -n +5 LICENSE)
  check_processor "$arch" "$root/usr/bin/rettangolo"
  check_linux_run "the installed $arch program" "$root/usr/bin/rettangolo" "$emulator"

  archive=$out/rettangolo-$version-linux-$name.tar.gz
  echo "== $(basename "$archive")"
  tar -tvzf "$archive"
  mkdir -p "$dir/unpacked"
  tar -xzf "$archive" -C "$dir/unpacked"
  top=$dir/unpacked/rettangolo-$version-linux-$name
  cmp "$top/README.md" README.md
  cmp "$top/LICENSE" LICENSE
  check_pages "$top/share/man"
  check_processor "$arch" "$top/bin/rettangolo"
  check_linux_run "the unpacked $name program" "$top/bin/rettangolo" "$emulator"
done

for build in "${windows_builds[@]}"; do
  IFS='|' read -r name loader <<<"$build"
  archive=$out/rettangolo-$version-windows-$name.zip
  echo "== $(basename "$archive")"
  unzip -l "$archive"
  unzip -q "$archive" -d "$dir/unpacked"
  top=$dir/unpacked/rettangolo-$version-windows-$name
  cmp "$top/LICENSE" LICENSE
  # The README as Windows text: every line ends with CR LF, nothing else
  # changed.
  if [ "$(grep -c $'\r$' "$top/README.txt")" != "$(wc -l <README.md)" ] ||
    ! tr -d '\r' <"$top/README.txt" | cmp - README.md; then
    echo "$top/README.txt is not the README with CR LF line ends" >&2
    exit 1
  fi
  check_run "the unpacked Windows $name program" "$loader" "$top/rettangolo.exe"
done

# A release that must stop: with a status other than 0, the message given,
# and no output folder made.
# Usage: expect_refusal WHAT OUTDIR MESSAGE COMMAND...
expect_refusal() {
  local what=$1 refused_out=$2 message=$3 status=0
  shift 3
  "$@" "$refused_out" 2>"$dir/message" || status=$?
  cat "$dir/message"
  if [ "$status" -eq 0 ] || [ -e "$refused_out" ] || ! grep -qF "$message" "$dir/message"; then
    echo "the release $what did not stop as it should (status $status)" >&2
    exit 1
  fi
}

echo "== a release of a tree with uncommitted changes (${SECONDS}s)"
git clone -q "$PWD" "$dir/changed"
echo "a change" >>"$dir/changed/README.md"
expect_refusal "of a changed tree" "$dir/changed-out" 'uncommitted changes' "$dir/changed/scripts/release"

echo "== a release without the 64-bit ARM cross compiler"
# Every program of the PATH but that one; the message names its package,
# and its last line is the install command to paste.
path_without "$dir/bin" aarch64-linux-gnu-g++
expect_refusal "without a cross compiler" "$dir/no-compiler-out" \
  'aarch64-linux-gnu-g++ (Debian package g++-aarch64-linux-gnu)' env PATH="$dir/bin" scripts/release
[ "$(tail -n 1 "$dir/message")" = "    apt-get install g++-aarch64-linux-gnu" ] ||
  { echo "the refusal does not end with the install command" >&2; exit 1; }
echo "the release job passed in ${SECONDS}s"
