# The benchmarks build.
# needs: libbenchmark-dev
source "$(dirname "$0")/common.sh"
cmake -S . -B build-bench -DRETTANGOLO_BUILD_BENCH=ON -DRETTANGOLO_BUILD_TESTS=OFF
cmake --build build-bench -j "$cores"
