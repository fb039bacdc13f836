#!/bin/sh
# The manual pages render without a single warning under one formatter:
#   groff   groff -ww (every warning) with the man macros, as UTF-8 text
#   man     man-db's man --warnings, at 80 columns in a UTF-8 locale
#   mandoc  mandoc -Tlint, style messages included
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
  case $tool in
    groff) messages=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) ;;
    man) messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ;;
    mandoc) messages=$(mandoc -Tlint -W style "$page" 2>&1) ;;
    *) echo "no such check: $tool" >&2; exit 1 ;;
  esac
  status=$?
  if [ -n "$messages" ] || [ "$status" -ne 0 ]; then
    echo "$page under $tool (status $status):" >&2
    echo "$messages" >&2
    failed=1
  else
    echo "$page: no warning under $tool"
  fi
done
exit "$failed"
