# The extended-precision steps done with double arithmetic only.
source "$(dirname "$0")/common.sh"
build_and_test build-emu -DRETTANGOLO_EMULATE_EXTENDED=ON
