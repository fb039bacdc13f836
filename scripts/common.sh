# Shared by scripts/release and the CI's scripts (.ci/run, .ci/jobs): the
# builds' toolchain files, read rather than said again; a number of
# commands run side by side; missing tools named with their Debian packages;
# a PATH without some programs. Sourced, not run.

# The toolchain file of every cross build that scripts/release makes (those
# that name a triplet), one a line, relative to the top of the tree.
toolchain_files() {
  (cd "$(dirname "${BASH_SOURCE[0]}")/.." && grep -l '^set(RETTANGOLO_TRIPLET ' cmake/*.cmake)
}

# The toolchain files of the Linux builds whose programs run here only under
# an emulator, one a line.
emulated_toolchain_files() {
  local toolchain
  for toolchain in $(toolchain_files); do
    read_toolchain "$toolchain"
    [ "$build_system" = Linux ] && [ -n "$build_emulator" ] && echo "$toolchain"
  done
  return 0
}

# What a toolchain file says of its build (cmake/toolchain-facts.cmake), as
# variables of the caller: build_name, build_system (Linux, Windows),
# build_triplet, build_deb_architecture, build_compiler,
# build_compiler_package and build_emulator (the whole command, empty where
# its programs run natively here).
# Usage: read_toolchain TOOLCHAIN_FILE
read_toolchain() {
  local facts
  facts=$(cmake -DTOOLCHAIN="$1" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/toolchain-facts.cmake")
  IFS='|' read -r build_name build_system build_triplet build_deb_architecture build_compiler \
    build_compiler_package build_emulator <<<"$facts"
  [ -n "$build_name" ] || { echo "$1 names no RETTANGOLO_BUILD_NAME" >&2; return 1; }
}

# Calls FUNCTION with each ITEM, AT_ONCE calls at a time, each in the
# background, and returns when all have ended. A call records its own
# outcome: their statuses are not gathered here.
# Usage: run_at_once AT_ONCE FUNCTION ITEM...
run_at_once() {
  local at_once=$1 function=$2 running=0 item
  shift 2
  for item in "$@"; do
    "$function" "$item" &
    running=$((running + 1))
    if [ "$running" -ge "$at_once" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
}

# Stops the calling script where a tool it runs is missing: a line for each
# missing tool naming its Debian package, then one apt-get install line to
# paste for them all. A package other than the tool's own name follows the
# tool after "=" (cpack=cmake).
# Usage: need_tools TOOL[=PACKAGE]...
need_tools() {
  local item tool package missing=() packages=()
  for item in "$@"; do
    tool=${item%%=*}
    package=${item#*=}
    command -v "$tool" >/dev/null 2>&1 && continue
    missing+=("$tool (Debian package $package)")
    [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  {
    echo "${0##*/}: missing:"
    printf '  %s\n' "${missing[@]}"
    echo "install them with this command, then run again:"
    echo "    apt-get install ${packages[*]}"
  } >&2
  exit 1
}

# Fills DIR with a link to the first program of each name on the PATH, but
# not to the NAMEs given: PATH=DIR is then this machine without them.
# Usage: path_without DIR NAME...
path_without() {
  local dir=$1 entry program name entries
  shift
  mkdir -p "$dir"
  IFS=: read -r -a entries <<<"$PATH"
  for entry in "${entries[@]}"; do
    [ -d "$entry" ] || continue
    for program in "$entry"/*; do
      name=${program##*/}
      [[ " $* " == *" $name "* ]] && continue
      [ -f "$program" ] && [ -x "$program" ] && [ ! -e "$dir/$name" ] || continue
      ln -s "$program" "$dir/$name"
    done
  done
}
