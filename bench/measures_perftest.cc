/*
 * Times the three measures on a tall, thin rectangle, and the emulated sum of squares and root by
 * themselves.
 */
#include <benchmark/benchmark.h>

#include "measures.h"

namespace {

void BM_Measures(benchmark::State& state) {
  float height = 3.5f;
  const float base = 0.000463174394f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(area(height, base));
    benchmark::DoNotOptimize(perimeter(height, base));
    benchmark::DoNotOptimize(diagonal(height, base));
    // A new height each pass keeps the calls from being computed once, ahead of the loop.
    height += 1.0f;
  }
}
BENCHMARK(BM_Measures);

void BM_DiagonalEmulatedSteps(benchmark::State& state) {
  double a = 3.25;
  for (auto _ : state) {
    const double d =
        measures_detail::sum_of_squares_emulated(a * a, 0.000463174394 * 0.000463174394);
    benchmark::DoNotOptimize(measures_detail::root_to_float_emulated(d));
    a += 1.0;
  }
}
BENCHMARK(BM_DiagonalEmulatedSteps);

}  // namespace
