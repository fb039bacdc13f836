# The README followed as a newcomer would, in fresh roots of Debian 12
# (bookworm) and 13 (trixie): each made with debootstrap's minbase variant
# from the Debian mirror that this machine's apt sources name, both side by
# side. In each root, as root, with no terminal and the commands read from
# the README (its "Quick start" section's indented lines, in order):
#   1. the set-up command, which alone installs packages there;
#   2. a fresh clone of this commit, made with the git that it installed;
#   3. the run command, fed "3 2": its output must end with the program's
#      exact bytes, and its status must be 255 (no terminal for the key);
#   4. the test command, which must pass;
#   5. the page read before installing (the fourth command), which must
#      render;
#   6. the installing section's commands up to the install, then the
#      Italian page read in a UTF-8 locale, which must show "è";
#   7. the man cache: the page read at an 80-column terminal (tmux) with
#      LANG unset is cached with "e" for "è" and then shown so to a UTF-8
#      reader too; after the remedy (cache_remedy below) the UTF-8 read
#      shows "è" again.
# apt-get is made non-interactive by a configuration file of the job's own
# (APT_CONFIG) and DEBIAN_FRONTEND; the commands are run as written.
# FRESH_ROOT_RELEASES picks other releases (default: "bookworm trixie").
# Usage: fresh-root.sh
# needs: debootstrap tmux
source "$(dirname "$0")/common.sh"
need_tools debootstrap tmux chroot=coreutils setsid=util-linux mount=mount
[ "$(id -u)" = 0 ] || { echo "fresh-root: debootstrap, chroot and mount need root" >&2; exit 1; }
releases=${FRESH_ROOT_RELEASES:-bookworm trixie}
work=$PWD/build-fresh-root
commit=$(git rev-parse HEAD)

# The user's command lines: a section's lines indented by four spaces, in
# order (the README's code blocks).
# Usage: section_commands HEADING
section_commands() {
  awk -v heading="## $1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^    [^ ]/ { print substr($0, 5) }
  ' README.md
}
mapfile -t quick_start < <(section_commands "Quick start")
if [ ${#quick_start[@]} -lt 4 ]; then
  echo "the README's Quick start section has ${#quick_start[@]} commands, not at least 4" >&2
  exit 1
fi
set_up=${quick_start[0]} run_command=${quick_start[1]} test_command=${quick_start[2]}
read_before_install=${quick_start[3]}
# The installing section's commands up to and with the install itself.
install_commands=$(section_commands "Installing and packaging" | sed '/^cmake --install /q')
grep -q '^cmake --install ' <<<"$install_commands" ||
  { echo "the README's installing section has no cmake --install command" >&2; exit 1; }

# What a reader does after a spoilt read, tried here: the cached copies of
# both pages removed, wherever man-db keeps them for the hierarchy the page
# was found in (/var/cache/man/oldlocal for /usr/local/man, which links to
# share/man and comes first in man's path).
# It is the README's own command, its section's one indented line.
mapfile -t remedy < <(section_commands "Reading the pages without a UTF-8 locale")
if [ ${#remedy[@]} -ne 1 ]; then
  echo "the README's section on reading the pages without a UTF-8 locale has ${#remedy[@]} commands, not 1" >&2
  exit 1
fi
cache_remedy=${remedy[0]}

# The Debian mirror of this machine's apt sources: the first URI of an
# entry for a release that debootstrap knows (not a security or updates
# suite, nor another vendor's).
debian_mirror() {
  local file
  {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      # deb [OPTIONS] URI SUITE COMPONENT...
      sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\).*/\2 \3/p' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      # Stanzas of "Field: value" lines; each URI with each suite.
      awk '
        function flush(  i, j) {
          if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no")
            for (i = 1; i <= uris; i++) for (j = 1; j <= suites; j++) print uri[i], suite[j]
          types = ""; enabled = ""; uris = 0; suites = 0
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        { field = tolower($1); value = $0; sub(/^[^:]*:[ \t]*/, "", value) }
        field == "types:" { types = value }
        field == "enabled:" { enabled = tolower(value) }
        field == "uris:" { uris = split(value, uri, /[ \t]+/) }
        field == "suites:" { suites = split(value, suite, /[ \t]+/) }
        END { flush() }
      ' "$file"
    done
  } | while read -r uri suite; do
    if [ -f "/usr/share/debootstrap/scripts/$suite" ]; then
      echo "${uri%/}"
      break
    fi
  done
}
mirror=$(debian_mirror)
[ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; exit 1; }

# Unmounts what this job mounted in ROOT; a mount left behind would keep
# the host's /dev inside a folder that is about to be removed.
unmount_root() {
  local root=$1 mount
  for mount in dev proc; do
    if mountpoint -q "$root/$mount"; then
      umount -R "$root/$mount" || umount -R -l "$root/$mount"
    fi
  done
}
cleanup() {
  local root
  for root in "$work"/root-*; do
    [ -d "$root" ] && unmount_root "$root"
  done
  # The tmux servers are this run's own (its process id in their names), so
  # that two runs side by side leave each other's alone.
  for root in $releases; do
    tmux -L "fresh-root-$$-$root" kill-server 2>/dev/null || true
  done
  return 0
}
trap cleanup EXIT
cleanup
# --one-file-system: never into a mount, whatever was left.
rm -rf --one-file-system "$work"
mkdir -p "$work"
git bundle create "$work/commit.bundle" HEAD

# The program's dialogue for 3 and 2, redirected: the exact bytes.
printf '%b' "Fornisci la base:  Fornisci l'altezza:  \r\n" \
  "L'area del rettangolo dato risulta:  6\r\n" \
  "Il perimetro del rettangolo dato risulta:  10\r\n" \
  "La diagonale del rettangolo dato risulta:  3.60555\r\n" >"$work/expected"

# One release, from debootstrap to the man cache; its output goes to its
# log, and its outcome to a file beside it.
# Usage: fresh_root RELEASE
fresh_root() {
  local release=$1 root=$work/root-$1 log=$work/$1
  local step_start=$SECONDS
  say() { echo "== $release: $* ($((SECONDS - step_start))s)"; }

  say "debootstrap --variant=minbase from this machine's mirror"
  debootstrap --variant=minbase "$release" "$root" "$mirror" >"$log.debootstrap" 2>&1 ||
    { tail -n 20 "$log.debootstrap"; return 1; }
  mount -t proc proc "$root/proc" || return 1
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" || return 1
  mkdir -p "$root/root"
  printf '%s\n' 'APT::Get::Assume-Yes "true";' 'Dpkg::Use-Pty "false";' \
    'Dpkg::Options { "--force-unsafe-io"; };' >"$root/etc/ci-apt.conf"
  cp "$work/commit.bundle" "$root/tmp/"

  # A root's login: root's PATH, no locale, no terminal, in FOLDER.
  # Usage: in_root FOLDER COMMAND (one shell command line)
  in_root() {
    setsid -w chroot "$root" /usr/bin/env -i HOME=/root \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      APT_CONFIG=/etc/ci-apt.conf DEBIAN_FRONTEND=noninteractive \
      /bin/bash -c 'cd "$1" && eval "$2"' - "$1" "$2"
  }

  say "the set-up: $set_up"
  in_root /root "$set_up" </dev/null >"$log.set-up" 2>&1 || { tail -n 30 "$log.set-up"; return 1; }
  grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$log.set-up"
  local clone=/root/rettangolo
  in_root /root "git -c init.defaultBranch=main clone -q -c advice.detachedHead=false /tmp/commit.bundle $clone" </dev/null
  [ "$(in_root $clone 'git rev-parse HEAD' </dev/null)" = "$commit" ] ||
    { echo "the clone is not of $commit"; return 1; }

  say "the run command, fed 3 2: $run_command"
  local status=0 expected_size
  printf '3 2\n' | in_root "$clone" "$run_command" >"$log.run" 2>"$log.run-errors" || status=$?
  expected_size=$(wc -c <"$work/expected")
  if [ "$status" -ne 255 ] || ! tail -c "$expected_size" "$log.run" | cmp -s - "$work/expected" ||
    [ "$(tail -c $((expected_size + 1)) "$log.run" | head -c 1 | od -An -tx1)" != " 0a" ]; then
    echo "the run command gave status $status (expected 255) and ended with:"
    tail -c "$((expected_size + 200))" "$log.run" | od -c | tail -n 20
    cat "$log.run-errors"
    return 1
  fi
  echo "the program's exact bytes for 3 2, status 255"

  say "the test command: $test_command"
  in_root "$clone" "$test_command" </dev/null >"$log.test" 2>&1 || { tail -n 60 "$log.test"; return 1; }
  grep -E 'tests passed|Not Run|Skipped|\*\*\*' "$log.test" || true
  grep -q '^100% tests passed' "$log.test" || { echo "not every test passed"; return 1; }

  say "the page before installing: $read_before_install"
  in_root "$clone" "$read_before_install" </dev/null >"$log.page" 2>"$log.page-errors" ||
    { cat "$log.page-errors"; return 1; }
  [ ! -s "$log.page-errors" ] || { cat "$log.page-errors"; return 1; }
  grep -q '^NAME$' "$log.page" && grep -Eq '^ +rettangolo - area, perimeter' "$log.page" ||
    { echo "the page did not render:"; head -n 20 "$log.page"; return 1; }

  say "installing: $(paste -sd ';' <<<"$install_commands")"
  in_root "$clone" "set -e; $install_commands" </dev/null >"$log.install" 2>&1 ||
    { tail -n 30 "$log.install"; return 1; }
  local read_italian="LANG=C.UTF-8 man -L it rettangolo"
  in_root /root "$read_italian" </dev/null >"$log.italian" 2>&1 || { cat "$log.italian"; return 1; }
  grep -q 'rettangolo è una piccola calcolatrice' "$log.italian" ||
    { echo "$read_italian shows no è:"; head -n 20 "$log.italian"; return 1; }
  echo "$read_italian: è"

  say "the man cache"
  # man-db keeps formatted copies only in cache folders that mandb made:
  # its daily run, or the next package installed, makes them.
  in_root /root "mandb -q" </dev/null
  # A read at a terminal of 80 columns, LANG unset, the pager left at once.
  tmux -L "fresh-root-$$-$release" new-session -d -s "$release" -x 80 -y 24 \
    "chroot '$root' /usr/bin/env -i HOME=/root TERM=screen \
     PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
     MANPAGER=cat man -L it rettangolo; sleep 60"
  local cached=$root/var/cache/man/oldlocal/it/cat1/rettangolo.1.gz
  for _ in $(seq 100); do [ -s "$cached" ] && break; sleep 0.1; done
  tmux -L "fresh-root-$$-$release" kill-server
  if [ ! -s "$cached" ]; then
    echo "a read without a UTF-8 locale left no copy in ${cached#"$root"}:" \
      "the spoilt cache does not happen on $release; its remedy is not tested here"
    find "$root/var/cache/man" -name 'rettangolo*'
    return 1
  fi
  echo "a read without a UTF-8 locale cached ${cached#"$root"}"
  in_root /root "$read_italian" </dev/null >"$log.spoilt" 2>&1
  if grep -q 'è una' "$log.spoilt"; then
    echo "the cached copy does not spoil the UTF-8 read on $release: nothing to remedy"
    return 1
  fi
  echo "the next UTF-8 read shows: $(grep -m 1 'piccola calcolatrice' "$log.spoilt")"
  in_root /root "$cache_remedy" </dev/null
  in_root /root "$read_italian" </dev/null >"$log.mended" 2>&1
  grep -q 'rettangolo è una piccola calcolatrice' "$log.mended" ||
    { echo "after $cache_remedy the page still shows no è"; return 1; }
  echo "after $cache_remedy: $(grep -m 1 'piccola calcolatrice' "$log.mended")"
  say "done"
}

run_release() {
  local release=$1
  if fresh_root "$release" >"$work/$release.log" 2>&1; then
    echo ok >"$work/$release.result"
  else
    echo FAILED >"$work/$release.result"
  fi
  unmount_root "$work/root-$release"
}
# Both roots at once: most of a debootstrap is waiting on the network.
start=$SECONDS
read -r -a release_list <<<"$releases"
for release in "${release_list[@]}"; do
  run_release "$release" &
done
wait
failed=0
for release in "${release_list[@]}"; do
  cat "$work/$release.log"
  echo "== $release: $(cat "$work/$release.result")"
  [ "$(cat "$work/$release.result")" = ok ] || failed=1
done
echo "fresh roots of ${releases} in $((SECONDS - start))s"
# The roots go (a few hundred MB each); their logs stay.
for release in "${release_list[@]}"; do
  rm -rf --one-file-system "$work/root-$release"
done
exit "$failed"
