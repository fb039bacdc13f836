# The suites under AddressSanitizer and UBSan.
source "$(dirname "$0")/common.sh"
build_and_test build-san -DRETTANGOLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
