# Real terminals as witnesses: xterm, rxvt-unicode and st under a virtual X
# server, each running the program with the dimensions from a pipe, and X
# key events sent to the terminal once the wait has taken the terminal's
# mode. The exit status must be the key's code. rxvt's Shift keys are each
# followed 100 ms later by `x`, which must not be taken as part of them.
# needs: xvfb xterm rxvt-unicode stterm xdotool fonts-dejavu-core
source "$(dirname "$0")/common.sh"
need_tools Xvfb=xvfb xterm rxvt-unicode stterm xdotool
host_build rettangolo
program=$PWD/build/rettangolo
work=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "no X server" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# Waits up to 5 s for a command to succeed.
await() {
  for _ in $(seq 100); do "$@" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
in_key_mode() {
  [ -s "$1/tty" ] && stty -F "$(cat "$1/tty")" -a | grep -q -- '-icanon'
}

# One run: TERMINAL EXPECTED KEY... (the keys as xdotool names them).
failures=0
witness() {
  local terminal=$1 expected=$2 run title window status
  shift 2
  run=$(mktemp -d "$work/run.XXXX")
  title=witness-${run##*.}
  printf 'tty >"%s/tty"\nprintf "3\\n4\\n" | "%s"\necho $? >"%s/status"\n' \
    "$run" "$program" "$run" >"$run/script"
  case $terminal in
    xterm) xterm -fa 'DejaVu Sans Mono' -T "$title" -e sh "$run/script" & ;;
    rxvt-unicode) rxvt-unicode -fn 'xft:DejaVu Sans Mono:size=10' -title "$title" -e sh "$run/script" & ;;
    st) stterm -t "$title" -e sh "$run/script" & ;;
  esac
  local pid=$!
  if await in_key_mode "$run" && window=$(xdotool search --name "^$title\$" | head -1) &&
    xdotool windowfocus --sync "$window" && xdotool key --delay 100 "$@" &&
    await test -s "$run/status"; then
    status=$(cat "$run/status")
  else
    status=none
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" = "$expected" ]; then
    echo "ok $terminal $*: $status"
  else
    echo "FAILED $terminal $*: $status, not $expected"
    failures=$((failures + 1))
  fi
}

witness xterm 97 a
witness xterm 27 Escape
witness xterm 0 F1
witness xterm 0 ctrl+Up
witness xterm 0 Delete
witness xterm 13 KP_Enter
witness rxvt-unicode 0 shift+Delete x
witness rxvt-unicode 0 shift+Home x
witness rxvt-unicode 0 shift+End x
witness rxvt-unicode 0 shift+F11 x
witness rxvt-unicode 0 ctrl+Delete
witness rxvt-unicode 0 Insert
witness st 0 Insert
witness st 0 shift+Delete
witness st 0 shift+Home
witness st 0 shift+End
witness st 0 F1
[ "$failures" = 0 ]
