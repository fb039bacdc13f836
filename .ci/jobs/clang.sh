# The suites built with Clang.
# needs: clang
source "$(dirname "$0")/common.sh"
need_tools clang++=clang
CXX=clang++ build_and_test build-clang
