#!/bin/sh
# The links between the README and the files under doc/ lead somewhere: each
# relative link [text](path) or [text](path#anchor) of README.md and of
# doc/*.md names a file that is in the tree, and its anchor, if any, is a
# heading of that file (as the anchor a Markdown renderer makes of it:
# lower case, punctuation dropped, spaces as hyphens). And the README links
# to every file doc/*.md.
#
# Usage: readme_links_test.sh SOURCE_DIR
set -u
source_dir=$1
cd "$source_dir" || exit 1

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# The anchors of a Markdown file, one a line.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr -d '`' |
    awk '{ s = tolower($0); gsub(/[^a-z0-9 _-]/, "", s); gsub(/ /, "-", s); print s }'
}

failed=0
: >"$work/reached"
for file in README.md doc/*.md; do
  [ -f "$file" ] || continue
  dir=$(dirname "$file")
  # Every link target outside code spans, one a line; web addresses left out.
  sed 's/`[^`]*`//g' "$file" | grep -o '\]([^)]*)' | sed 's/^](\(.*\))$/\1/' |
    grep -v '^[a-z]*:' >"$work/targets" || true
  while IFS= read -r target; do
    path=${target%%#*}
    anchor=
    case $target in *'#'*) anchor=${target#*#} ;; esac
    if [ -z "$path" ]; then
      resolved=$file
    else
      resolved=$dir/$path
    fi
    if [ ! -f "$resolved" ]; then
      echo "$file links to $target, and $resolved is not in the tree" >&2
      failed=1
      continue
    fi
    # The path as it is from the top of the tree (doc/../README.md is README.md).
    top=$(cd "$(dirname "$resolved")" && pwd)/$(basename "$resolved")
    [ "$file" != README.md ] || echo "${top#"$(pwd)/"}" >>"$work/reached"
    if [ -n "$anchor" ] && ! anchors "$resolved" | grep -qxF "$anchor"; then
      echo "$file links to $target, and $resolved has no heading with the anchor #$anchor" >&2
      failed=1
    fi
  done <"$work/targets"
done
for file in doc/*.md; do
  [ -f "$file" ] || continue
  grep -qxF "$file" "$work/reached" || {
    echo "README.md has no link to $file" >&2
    failed=1
  }
done
[ "$failed" = 0 ] || exit 1
echo "every link of README.md and doc/*.md leads to a file and heading that are there, and the README links to every doc/*.md"
