#!/bin/sh
# The map of the code stays true: in the tables of the section "The map of
# the code" of doc/development.md, which the README links to, every file of
# src/, cmake/, .ci/ and scripts/ (in their subfolders too) and the
# top-level CMakeLists.txt is named in the first column of a row, and every
# path that column names is in the tree (a name ending in / a folder).
#
# Usage: readme_code_map_test.sh SOURCE_DIR
set -u
source_dir=$1
guide=doc/development.md
heading='## The map of the code'

fail() {
  echo "code map test: $*" >&2
  exit 1
}

[ -f "$source_dir/$guide" ] || fail "no $guide"
grep -q "($guide)" "$source_dir/README.md" || fail "README.md does not link to $guide"
work=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$work"' EXIT

# The first cells of the section's table rows, up to the next heading of its
# level; a table's header row (the row right before a |---| rule) and the
# rule are left out.
awk -v heading="$heading" '
  $0 == heading { inside = 1; next }
  inside && /^## / { exit }
  !inside { next }
  /^\|[-| :]+\|$/ { held = ""; next }
  /^\|/ { if (held != "") print held; split($0, cell, "|"); held = cell[2]; next }
  { if (held != "") print held; held = "" }
  END { if (held != "") print held }
' "$source_dir/$guide" >"$work/cells"
[ -s "$work/cells" ] || fail "$guide has no table under \"$heading\""
# The paths they name, one a line: each code span of a first cell.
grep -o '`[^`]*`' "$work/cells" | tr -d '`' | LC_ALL=C sort -u >"$work/named"

failed=0
# Every file that must have its row has one.
(cd "$source_dir" && {
  echo CMakeLists.txt
  find src cmake .ci scripts -type f
}) | LC_ALL=C sort >"$work/files"
[ -s "$work/files" ] || fail "no files found under $source_dir"
while IFS= read -r path; do
  if ! grep -qxF "$path" "$work/named"; then
    echo "$path has no row in the tables under \"$heading\" in $guide: add one that says what it holds" >&2
    failed=1
  fi
done <"$work/files"
# Every path named is there.
while IFS= read -r path; do
  case $path in
    */) [ -d "$source_dir/$path" ] ;;
    *) [ -e "$source_dir/$path" ] ;;
  esac || {
    echo "the tables under \"$heading\" in $guide name $path, which is not in the tree: mend or remove its row" >&2
    failed=1
  }
done <"$work/named"
[ "$failed" = 0 ] || exit 1
echo "every file of src/, cmake/, .ci/, scripts/ and CMakeLists.txt has a row under \"$heading\" in $guide, and every path there is in the tree"
