#!/bin/sh
# scripts/release on a machine without git: every other tool of the PATH is
# there, git alone is not. The script must fail, name git as what is
# missing (not blame the tree, which it cannot look at without git), and
# make no output folder.
#
# Usage: release_without_git_test.sh SOURCE_DIR WORK_DIR
# Exits with 77 (skipped) where bash, which the script needs, is missing.
set -u
source_dir=$1
work=$2

fail() {
  echo "release without git test: $*" >&2
  exit 1
}

if ! command -v bash >/dev/null 2>&1; then
  echo "release without git test: bash not found: skipped"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/bin"
# A PATH of one folder: a link to the first of each name on the PATH, git
# left out (the helper that the release job uses too).
bash -c '. "$1/scripts/common.sh" && path_without "$2" git' - "$source_dir" "$work/bin" ||
  fail "could not make a PATH without git"
PATH=$work/bin command -v git >/dev/null 2>&1 && fail "git is still on the PATH made without it"

status=0
PATH=$work/bin "$source_dir/scripts/release" "$work/out" >"$work/stdout" 2>"$work/stderr" ||
  status=$?
echo "== exit status $status; standard error:"
cat "$work/stderr"
[ "$status" -ne 0 ] || fail "scripts/release succeeded without git"
grep -qF "git (Debian package git)" "$work/stderr" || fail "the message does not name git as missing"
[ ! -e "$work/out" ] || fail "scripts/release made $work/out before it found git missing"
echo "scripts/release names git as missing"
