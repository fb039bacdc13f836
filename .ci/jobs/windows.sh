# The Windows console program, 32-bit and 64-bit, cross compiled with
# MinGW-w64 and run under Wine: the unit suites and the console control
# events during the key wait (in a pseudo console) through CTest, the host's
# end-to-end checks pointed at each program, and the key wait through Wine's
# console in a pseudo-terminal.
# needs: wine wine32:i386 wine64 googletest
source "$(dirname "$0")/common.sh"

# Wine's own loaders: the generic launcher now and then fails to start a
# 64-bit program (a ShellExecuteEx error), so that one is started directly.
loader() {
  local name=$1
  for path in "/usr/lib/wine/$name" "$(command -v "$name" || true)"; do
    [ -n "$path" ] && [ -x "$path" ] && { echo "$path"; return; }
  done
  echo "no Wine loader $name found" >&2
  return 1
}
wine64=$(loader wine64)
wineserver=$(loader wineserver)

# A Wine prefix of this run's own, never the user's. One persistent server
# for the whole job, warmed up once: otherwise every run of a program waits
# for Wine to start, and the services it starts hold on to the test's pipes.
export WINEPREFIX=$PWD/build-wine/prefix WINEDEBUG=-all
rm -rf build-wine
mkdir -p build-wine
wineboot --init
"$wineserver" --wait
"$wineserver" --persistent
trap '"$wineserver" --kill || true' EXIT

# Every start goes through .ci/wine-start, which retries a start that Wine
# itself failed (a 64-bit program, about once in several thousand starts)
# and logs it here; any other failure stays a failure.
export WINE_START_LOG=$PWD/build-wine/retried-starts.log
: >"$WINE_START_LOG"
trap '"$wineserver" --kill || true; cat "$WINE_START_LOG"' EXIT
# Named as the loader it starts, which the tests look for.
starter() {
  local script=$PWD/build-wine/retrying/$1
  mkdir -p "$PWD/build-wine/retrying"
  printf '#!/bin/bash\nexec %q %q "$@"\n' "$PWD/.ci/wine-start" "$2" >"$script"
  chmod +x "$script"
  echo "$script"
}

# The host build of the end-to-end checks drives every Windows program.
host_build program_test console_keys_test

# Only the system's own DLLs may be imported.
check_imports() {
  local exe=$1 dll unexpected=0
  echo "imports of $exe:"
  while read -r dll; do
    echo "  $dll"
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
      *) unexpected=1 ;;
    esac
  done < <(objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  [ "$unexpected" = 0 ] || { echo "$exe needs a DLL beyond the system's" >&2; return 1; }
}

# What cmd shows as the status of a run without a console: the whole signed
# code, -1, where a POSIX shell sees 255.
check_status_in_cmd() {
  local dir=$1 launcher=$2 shown
  printf '3\r\n4\r\n' >"$dir/dims.txt"
  printf '@echo off\r\nrettangolo.exe < dims.txt > nul\r\necho %%ERRORLEVEL%%\r\n' >"$dir/status.cmd"
  # cmd itself ends with the last status it saw, the program's.
  shown=$(cd "$dir" && { setsid "$launcher" cmd /c status.cmd </dev/null || true; } | tr -d '\r')
  echo "cmd shows the status as $shown"
  [ "$shown" = -1 ] || { echo "not -1" >&2; return 1; }
}

windows_build() {
  local dir=$1 triplet=$2 launcher=$3
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
    -DRETTANGOLO_GTEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR="$launcher"
  cmake --build "$dir" -j "$cores"
  check_imports "$dir/rettangolo.exe"
  .ci/check-fused-multiply-adds "$triplet" "$dir"
  # The first run starts Wine's services; from then on each run is quick.
  setsid "$launcher" "$dir/rettangolo.exe" </dev/null >/dev/null 2>&1 || true
  ctest --test-dir "$dir" --output-on-failure -j "$cores"
  check_status_in_cmd "$dir" "$launcher"
  build/tests/program_test -- "$launcher" "$dir/rettangolo.exe"
  build/tests/console_keys_test -- "$launcher" "$dir/rettangolo.exe"
}

# The 32-bit program through the generic launcher, as a user starts it.
windows_build build-win32 i686-w64-mingw32 "$(starter wine "$(command -v wine)")"
windows_build build-win64 x86_64-w64-mingw32 "$(starter wine64 "$wine64")"
