# The Debian package: made by cpack from a build of its own, checked by
# lintian, installed with dpkg into a scratch root (not the machine's own
# system), and the installed program run on one redirected case.
# needs: lintian
source "$(dirname "$0")/common.sh"
dir=build-package
rm -rf "$dir"
cmake -S . -B "$dir" -DRETTANGOLO_BUILD_TESTS=OFF
cmake --build "$dir" -j "$cores"
(cd "$dir" && cpack -G DEB)
deb=$(echo "$dir"/rettangolo_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
lintian --fail-on error --info "$deb"

# An empty dpkg database of its own: dpkg records the package there and
# unpacks it under the scratch root only.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends -i "$deb"
dpkg --root="$root" -L rettangolo
test -f "$root/usr/share/man/man1/rettangolo.1.gz"

# "3 4" redirected, no terminal: the exact bytes, and status 255 (the key
# wait fails at once).
printf '%b' "Fornisci la base:  Fornisci l'altezza:  \r\n" \
  "L'area del rettangolo dato risulta:  12\r\n" \
  "Il perimetro del rettangolo dato risulta:  14\r\n" \
  "La diagonale del rettangolo dato risulta:  5\r\n" >"$root/expected"
status=0
printf '3 4\n' | setsid -w "$root/usr/bin/rettangolo" >"$root/out" || status=$?
if ! cmp "$root/expected" "$root/out" || [ "$status" -ne 255 ]; then
  echo "the installed program wrote (status $status, expected 255):"
  od -c "$root/out"
  exit 1
fi
echo "the installed program: the exact bytes, status $status"
