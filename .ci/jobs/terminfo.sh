# The keys of every terminal in the terminfo database (ncurses-term, with
# the entries that kitty-terminfo and foot-terminfo add) through
# the key decoder. The test skips where the database is missing; here the
# database is installed, so a skip fails the job. Then the count of the
# database's CSI and SS3 keys that the decoder reads as their key's code.
# needs: ncurses-term kitty-terminfo foot-terminfo
source "$(dirname "$0")/common.sh"
host_build terminfo_keys_test terminfo_key_count
run=$(build/tests/terminfo_keys_test)
echo "$run"
grep -q '^\[  PASSED  \] 1 test' <<<"$run"
build/tests/terminfo_key_count
