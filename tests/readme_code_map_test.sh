#!/bin/sh
# The README's map of the code stays true: in the table of its section "The
# code", every file of src/ is named in the first column of a row, and every
# path that column names is in the tree (a name ending in / a folder).
#
# Usage: readme_code_map_test.sh SOURCE_DIR
set -u
source_dir=$1
readme=$source_dir/README.md
heading='## The code'

fail() {
  echo "readme code map test: $*" >&2
  exit 1
}

[ -f "$readme" ] || fail "no $readme"
work=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$work"' EXIT

# The first cells of the section's table rows, header and rule left out.
awk -v heading="$heading" '
  $0 == heading { inside = 1; next }
  inside && /^## / { exit }
  inside && /^\|/ { rows++; if (rows > 2) { split($0, cell, "|"); print cell[2] } }
' "$readme" >"$work/cells"
[ -s "$work/cells" ] || fail "README.md has no table under \"$heading\""
# The paths they name, one a line: each code span of a first cell.
grep -o '`[^`]*`' "$work/cells" | tr -d '`' | LC_ALL=C sort -u >"$work/named"

failed=0
# Every file of src/ has its row.
for file in "$source_dir"/src/*; do
  [ -f "$file" ] || continue
  path=src/${file##*/}
  if ! grep -qxF "$path" "$work/named"; then
    echo "$path has no row in the table under \"$heading\" in README.md: add one that says what it holds" >&2
    failed=1
  fi
done
# Every path named is there.
while IFS= read -r path; do
  case $path in
    */) [ -d "$source_dir/$path" ] ;;
    *) [ -e "$source_dir/$path" ] ;;
  esac || {
    echo "the table under \"$heading\" in README.md names $path, which is not in the tree: mend or remove its row" >&2
    failed=1
  }
done <"$work/named"
[ "$failed" = 0 ] || exit 1
echo "every file of src/ has a row under \"$heading\", and every path there is in the tree"
