// Checks the diagonal's two ways of doing the extended-precision steps
// against each other over many random pairs of dimensions, weighted towards
// the cases where the double roundings matter: magnitudes 2^20 to 2^40 apart
// and roots of squares of halfway points between floats.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>

#include "fp_environment.h"
#include "measures.h"
#include "parallel.h"

namespace {

using namespace measures_detail;

bool check_pair(std::uint32_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::uint32_t> significand(1 << 23, (1 << 24) - 1);
  std::uniform_int_distribution<int> exponent(-140, 120);
  std::uniform_int_distribution<int> apart(0, 40);
  for (int i = 0; i < 64; ++i) {
    const int e = exponent(random);
    const double a = std::ldexp(significand(random), e - 23);
    const double b = std::ldexp(significand(random), e - 23 - apart(random));
    const double sum = sum_of_squares_native(a * a, b * b);
    if (sum != sum_of_squares_emulated(a * a, b * b)) {
      std::printf("sum mismatch for %a^2 + %a^2\n", a, b);
      return false;
    }
    if (root_to_float_native(sum) != root_to_float_emulated(sum)) {
      std::printf("root mismatch for %a\n", sum);
      return false;
    }
    const double halfway = std::ldexp(2 * significand(random) + 1, e - 24);
    for (const double d : {std::nextafter(halfway * halfway, 0.0), halfway * halfway,
                           std::nextafter(halfway * halfway, INFINITY)}) {
      if (root_to_float_native(d) != root_to_float_emulated(d)) {
        std::printf("root mismatch for %a\n", d);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main() {
  set_arithmetic_environment();
  if (!has_native_extended() || FLT_EVAL_METHOD != 0) {
    std::puts("needs an 80-bit long double and double evaluation of doubles");
    return 1;
  }
  constexpr std::uint64_t kSeeds = 1 << 24;
  if (!for_all_patterns(0, kSeeds, check_pair)) return 1;
  std::printf("%llu random pairs agree\n", static_cast<unsigned long long>(kSeeds * 64));
  return 0;
}
