#!/bin/sh
# Each manual page's sections are headings of the usual list of manual
# pages, in its order (NAME, SYNOPSIS, DESCRIPTION, OPTIONS, EXIT STATUS,
# ... EXAMPLES, AUTHORS, REPORTING BUGS, COPYRIGHT, SEE ALSO), in English or
# in Italian; and every page has the sections a reader looks for.
#
# Usage: manual_sections_test.sh PAGE...
set -u

# The usual headings in their order, each as "English|Italian".
headings='NAME|NOME
SYNOPSIS|SINTASSI
CONFIGURATION|CONFIGURAZIONE
DESCRIPTION|DESCRIZIONE
OPTIONS|OPZIONI
EXIT STATUS|STATO D'"'"'USCITA
RETURN VALUE|VALORE RESTITUITO
ERRORS|ERRORI
ENVIRONMENT|AMBIENTE
FILES|FILE
VERSIONS|VERSIONI
ATTRIBUTES|ATTRIBUTI
STANDARDS|STANDARD
NOTES|NOTE
CAVEATS|AVVERTENZE
BUGS|BUG
EXAMPLES|ESEMPI
AUTHORS|AUTORI
REPORTING BUGS|SEGNALAZIONE DEI BUG
COPYRIGHT|COPYRIGHT
SEE ALSO|VEDERE ANCHE'
# Those every page of this program has.
required='NAME SYNOPSIS DESCRIPTION EXIT_STATUS FILES EXAMPLES REPORTING_BUGS COPYRIGHT SEE_ALSO'

failed=0
for page in "$@"; do
  [ -f "$page" ] || { echo "no page $page" >&2; exit 1; }
  # Each .SH heading as its place in the list and its English name.
  found=$(sed -n 's/^\.SH *//p' "$page" | sed 's/^"\(.*\)"$/\1/' | while IFS= read -r name; do
    place=$(printf '%s\n' "$headings" | awk -F'|' -v name="$name" '$1 == name || $2 == name { print NR " " $1; exit }')
    [ -n "$place" ] || place="0 $name"
    echo "$place"
  done)
  previous=0
  message=
  list=$(mktemp)
  printf '%s\n' "$found" >"$list"
  while read -r place english; do
    if [ "$place" = 0 ]; then
      message="$message
  \"$english\" is no usual heading"
    elif [ "$place" -le "$previous" ]; then
      message="$message
  $english is out of the usual order"
    fi
    [ "$place" = 0 ] || previous=$place
  done <"$list"
  for section in $required; do
    name=$(echo "$section" | tr _ ' ')
    grep -qx "[0-9]* $name" "$list" || message="$message
  no $name section"
  done
  rm -f "$list"
  if [ -n "$message" ]; then
    echo "$page:$message" >&2
    failed=1
  else
    echo "$page: the usual sections, in the usual order"
  fi
done
exit "$failed"
