#!/bin/sh
# The manual pages render without a single warning under one formatter:
#   groff   groff -ww (every warning) with the man macros, as UTF-8 text
#   man     man-db's man --warnings, at 80 columns in a UTF-8 locale, and
#           lexgrog, which must find the page's name and summary
#   mandoc  mandoc -Tlint, style messages included
# In the text groff and man show, every command line of an example ("$ "
# at its start) must be plain ASCII, as typed: a formatter that turned a
# quote or a minus into a typographic one would break it for copy and paste.
# Where the formatter is missing the test is skipped (exit 77), unless
# RETTANGOLO_REQUIRE_DOC_TOOLS=1 asks for every formatter (as CI does).
#
# Usage: manual_render_test.sh groff|man|mandoc PAGE...
set -u
tool=$1
shift

if ! command -v "$tool" >/dev/null 2>&1; then
  if [ "${RETTANGOLO_REQUIRE_DOC_TOOLS:-0}" = 1 ]; then
    echo "$tool not found, and RETTANGOLO_REQUIRE_DOC_TOOLS=1 asks for it" >&2
    exit 1
  fi
  echo "$tool not found: the pages are not checked with it (skipped)"
  exit 77
fi

failed=0
for page in "$@"; do
  [ -f "$page" ] || { echo "no page $page" >&2; exit 1; }
  text=$(mktemp)
  case $tool in
    groff) messages=$(groff -ww -man -Tutf8 -P-cbou "$page" 2>&1 >"$text") ;;
    man) messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$text") ;;
    mandoc) messages=$(mandoc -Tlint -W style "$page" 2>&1) ;;
    *) echo "no such check: $tool" >&2; exit 1 ;;
  esac
  status=$?
  if [ "$tool" = man ] && ! lexgrog "$page" >/dev/null 2>&1; then
    messages="$messages${messages:+
}lexgrog finds no name and summary"
  fi
  # man-db and groff give plain text here; a command line with any byte
  # outside printable ASCII is not what one types.
  if [ "$tool" != mandoc ]; then
    commands=$(LC_ALL=C grep -n '^ *\$ ' "$text" | LC_ALL=C grep -v '^[0-9]*: *\$ [ -~]*$')
    [ -z "$commands" ] || messages="$messages${messages:+
}example commands that are not plain ASCII:
$commands"
    LC_ALL=C grep -q '^ *\$ ' "$text" || messages="$messages${messages:+
}no example command in the rendered text"
  fi
  rm -f "$text"
  if [ -n "$messages" ] || [ "$status" -ne 0 ]; then
    echo "$page under $tool (status $status):" >&2
    echo "$messages" >&2
    failed=1
  else
    echo "$page: no warning under $tool"
  fi
done
exit "$failed"
