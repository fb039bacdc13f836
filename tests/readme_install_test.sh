#!/bin/sh
# The README's installing and packaging section, run as written: its command
# blocks, in order, in one shell, in a fresh copy of the source tree, with
# DESTDIR pointing the install at a scratch root. Then the installed files
# must be exactly the ones the section names, the installed program must
# run, and the package must hold the program and both manual pages and
# pass lintian (where it is installed).
#
# Usage: readme_install_test.sh SOURCE_DIR WORK_DIR
# Exits with 77 (skipped) where the packaging tools of Debian are missing.
set -eu
source_dir=$1
work=$2
readme=$source_dir/README.md
heading='## Installing and packaging'

fail() {
  echo "readme install test: $*" >&2
  exit 1
}

for tool in dpkg dpkg-deb setsid; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "readme install test: $tool not found (not a Debian system?): skipped"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The section's text, from its heading to the next heading of its level.
awk -v heading="$heading" '
  $0 == heading { inside = 1; next }
  inside && /^## / { exit }
  inside { print }
' "$readme" >"$work/section.md"
[ -s "$work/section.md" ] || fail "README.md has no section \"$heading\""
# Its command blocks: the lines indented by four spaces, in order.
sed -n 's/^    //p' "$work/section.md" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || fail "the section \"$heading\" has no command block"
echo "== the commands of \"$heading\":"
cat "$work/commands.sh"

# A fresh copy of the tree: the files git knows of, changed ones as they are
# now; without git, everything but build folders.
copy=$work/clone
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -C "$copy" -xf -
else
  (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -C "$copy" -xf -
fi

root=$work/root
echo "== running them in a copy of the tree, with DESTDIR=$root"
(cd "$copy" && DESTDIR=$root sh -ex "$work/commands.sh") || fail "the commands failed"

# The prefix of the install command, and what landed under it.
prefix=$(sed -n 's/^cmake --install .* --prefix \([^ ]*\).*/\1/p' "$work/commands.sh")
[ -n "$prefix" ] || fail "no install command with --prefix in the section"
[ -d "$root$prefix" ] || fail "nothing was installed under $prefix"
(cd "$root$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
# The paths the section names in backquotes under the prefix.
grep -o '`[^`]*`' "$work/section.md" | tr -d '`' | grep -E '^(bin|share)/' | LC_ALL=C sort -u \
  >"$work/named" || true
if ! diff "$work/named" "$work/installed"; then
  fail "the files installed (right) are not the ones the section names (left)"
fi

# The installed program runs: 3 and 4 from a pipe, no terminal.
. "$source_dir/tests/three_and_four.sh"
three_and_four_output >"$work/expected"
status=0
printf '3 4\n' | setsid -w "$root$prefix/bin/rettangolo" >"$work/out" || status=$?
cmp "$work/expected" "$work/out" || fail "the installed program wrote other bytes"
[ "$status" -eq "$three_and_four_status" ] ||
  fail "the installed program exited with $status, not $three_and_four_status"

# The package that the section makes holds the program and both pages.
set -- "$copy"/build*/rettangolo_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "not exactly one package made: $*"
dpkg-deb -c "$1" | awk '{ print $NF }' >"$work/package"
for file in ./usr/bin/rettangolo ./usr/share/man/man1/rettangolo.1.gz \
  ./usr/share/man/it/man1/rettangolo.1.gz; do
  grep -qxF "$file" "$work/package" || fail "$(basename "$1") lacks $file"
done
# What the section says of lintian: no tag but the static program's
# override, pedantic and informational ones included.
if command -v lintian >/dev/null 2>&1; then
  lintian --pedantic -I --fail-on error,warning,info,pedantic "$1" ||
    fail "lintian reports $(basename "$1")"
else
  echo "lintian not found: the package is not checked with it"
fi
echo "the README's install and packaging commands work as written"
