# Shared by the jobs: builds one configuration and runs its suites.
# Usage: build_and_test DIR [cmake options...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
cores=${CI_BUILD_CORES:-$(nproc)}

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$cores"
  ctest --test-dir "$dir" --output-on-failure -j "$cores"
}
