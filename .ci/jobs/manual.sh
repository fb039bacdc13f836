# The manual pages under every formatter, none of them allowed to be
# missing: the README's test command skips a check whose formatter is not
# installed, and this job installs them all.
# needs: groff-base man-db mandoc
source "$(dirname "$0")/common.sh"
host_build
RETTANGOLO_REQUIRE_DOC_TOOLS=1 ctest --test-dir build -R '^manual_render_' --output-on-failure \
  --no-tests=error
