// Checks the diagonal's extended-precision steps over many random pairs of
// dimensions, weighted towards the cases where the double roundings matter:
// magnitudes 2^20 to 2^40 apart and roots of squares of halfway points
// between floats. Where long double is the extended format and doubles are
// evaluated as doubles, the two ways of doing the steps are checked against
// each other. Everywhere, the results of the way this build uses are folded
// into a digest, so that runs on different processors can be compared: the
// same number of seeds gives the same digest only if every result agrees.
//
// Usage: measures_check [SEEDS]   (64 pairs a seed; 2^24 seeds by default)
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "fp_environment.h"
#include "measures.h"
#include "parallel.h"

namespace {

using namespace measures_detail;

// Both ways are compared only where both are sound; otherwise the one the
// build has (the emulation wherever long double is another format).
const bool kNative = kLongDoubleIsExtended;
const bool kCompare = kNative && FLT_EVAL_METHOD == 0;

double sum_of_squares(double a, double b) {
  return kNative ? sum_of_squares_native(a, b) : sum_of_squares_emulated(a, b);
}

float root_to_float(double d) {
  return kNative ? root_to_float_native(d) : root_to_float_emulated(d);
}

// FNV-1a over the bytes of a value, least significant first whatever the
// byte order of the processor.
void fold(std::uint64_t& hash, std::uint64_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3;
  }
}

void fold(std::uint64_t& hash, double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof x);
  fold(hash, bits, 8);
}

void fold(std::uint64_t& hash, float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof x);
  fold(hash, bits, 4);
}

// The generator's sequence is the same everywhere, but what the library's
// distributions make of it is not (it differs between 32-bit and 64-bit
// builds), so the draws are made here: a slight bias does not matter.
int draw(std::mt19937_64& random, int low, int high) {
  return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
}

// A 24-bit float significand, from 2^23 to 2^24 - 1.
std::uint32_t draw_significand(std::mt19937_64& random) {
  return static_cast<std::uint32_t>((1 << 23) | (random() & 0x7fffff));
}

// The seeds' hashes are added up, so that the digest does not depend on
// which thread took which seed.
std::atomic<std::uint64_t> digest{0};

bool check_pair(std::uint32_t seed) {
  std::mt19937_64 random(seed);
  std::uint64_t hash = 0xcbf29ce484222325 ^ seed;
  for (int i = 0; i < 64; ++i) {
    // One draw a statement: the order in which a call's arguments are
    // evaluated differs between compilers and processors.
    const int e = draw(random, -140, 120);
    const std::uint32_t a_significand = draw_significand(random);
    const std::uint32_t b_significand = draw_significand(random);
    const int b_apart = draw(random, 0, 40);
    const double a = std::ldexp(a_significand, e - 23);
    const double b = std::ldexp(b_significand, e - 23 - b_apart);
    const double sum = sum_of_squares(a * a, b * b);
    if (kCompare && sum != sum_of_squares_emulated(a * a, b * b)) {
      std::printf("sum mismatch for %a^2 + %a^2\n", a, b);
      return false;
    }
    const float root = root_to_float(sum);
    if (kCompare && root != root_to_float_emulated(sum)) {
      std::printf("root mismatch for %a\n", sum);
      return false;
    }
    fold(hash, sum);
    fold(hash, root);
    const double halfway = std::ldexp(2 * draw_significand(random) + 1, e - 24);
    for (const double d : {std::nextafter(halfway * halfway, 0.0), halfway * halfway,
                           std::nextafter(halfway * halfway, INFINITY)}) {
      const float halfway_root = root_to_float(d);
      if (kCompare && halfway_root != root_to_float_emulated(d)) {
        std::printf("root mismatch for %a\n", d);
        return false;
      }
      fold(hash, halfway_root);
    }
  }
  digest.fetch_add(hash, std::memory_order_relaxed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  set_arithmetic_environment();
  const std::uint64_t seeds = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 1 << 24;
  if (!for_all_patterns(0, seeds, check_pair)) return 1;
  const unsigned long long pairs = seeds * 64;
  if (kCompare) {
    std::printf("%llu random pairs agree\n", pairs);
  } else {
    std::printf("%llu random pairs, %s only\n", pairs, kNative ? "long double" : "emulated");
  }
  std::printf("digest %016llx\n", static_cast<unsigned long long>(digest.load()));
  return 0;
}
