# The C library's number conversions (strtod and snprintf), which builds
# take where the C++ library lacks floating-point from_chars or to_chars,
# forced on Linux: the unit suite; the host's end-to-end tests driving this
# program, with a locale whose decimal point is a comma installed for the
# one that sets it in the environment; and the long conversion check,
# shortened to one float in 127 and 4 million random texts (the whole check
# is `tests/conversion_check` alone).
# needs: locales
source "$(dirname "$0")/common.sh"
dir=build-libc
build_and_test "$dir" -DRETTANGOLO_C_LIBRARY_CONVERSIONS=ON -DRETTANGOLO_BUILD_LONG_CHECKS=ON
grep -q 'decimal_conversion-libc\.cc' "$dir/compile_commands.json"

# A locale of the tests' own, made from the system's definitions: nothing is
# installed into the system for it.
mkdir -p "$dir/locales"
localedef -i it_IT -f UTF-8 "$dir/locales/it_IT.UTF-8"
export LOCPATH=$PWD/$dir/locales
end_to_end_tests "$dir/rettangolo"
locale_run=$(build/tests/program_test --gtest_filter='*Locale*' -- "$dir/rettangolo")
echo "$locale_run"
grep -q '^\[  PASSED  \] 1 test' <<<"$locale_run"

nice -n 10 "$dir/tests/conversion_check" -j "$cores" --stride 127 --texts 4000000
