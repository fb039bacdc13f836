#include "measures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fp_environment.h"
#include "same_bits.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Rectangle {
  float base;
  float height;
  float area;
  float perimeter;
  float diagonal;
  int range_errors;
};

void count_error(void* context) {
  ++*static_cast<int*>(context);
}

const float kNegativeNan = -std::numeric_limits<float>::quiet_NaN();

// Expected values from an exact rational model of the same roundings.
const Rectangle kRectangles[] = {
    {3, 4, 12, 14, 5, 0},
    {3, 2, 6, 10, 3.60555124f, 0},
    {-3, 4, -12, 2, 5, 0},
    {0, -5, -0.0f, -10, 5, 0},
    {0, 0, 0, 0, 0, 0},
    {0.1f, 0.2f, 0.0200000014f, 0.600000024f, 0.223606795f, 0},
    // Squares far below the single range but exact in double.
    {1e-30f, 1e-30f, 0, 4.00000001e-30f, 1.41421356e-30f, 0},
    {1e-23f, 1e-23f, 0, 4e-23f, 1.41421351e-23f, 0},
    // The product rounds to the smallest subnormal.
    {3e-23f, 3e-23f, 0x1p-149f, 1.20000006e-22f, 4.24264099e-23f, 0},
    // Squares beyond the single range.
    {1e20f, 1e20f, kInf, 4.00000008e20f, 1.41421358e20f, 0},
    {2e19f, 2e19f, kInf, 7.99999998e19f, 2.82842703e19f, 0},
    // Doubled dimensions beyond the single range, their sum within it.
    {3e38f, -3e38f, -kInf, 0, kInf, 0},
    {3e38f, 1, 3.00000001e38f, kInf, 3.00000001e38f, 0},
    {2.5e38f, 2.5e38f, kInf, kInf, kInf, 0},
    // The sum of squares rounded directly to double would give 1.79961240.
    {0x1p-23f * 15096243, 0x1p-35f * 15914551, 0.000833534403f, 3.60015106f, 1.79961252f, 0},
    // A root rounded to double first would give 1.21460056.
    {0x1p-23f * 10188807, 0x1p-34f * 11322759, 0.000800508307f, 2.4305191f, 1.21460068f, 0},
    {kInf, 2, kInf, kInf, kInf, 1},
    // Every NaN measure is the quiet NaN with its sign bit set.
    {kInf, -kInf, -kInf, kNegativeNan, kInf, 2},
    {-kInf, 0, kNegativeNan, -kInf, kInf, 1},
};

class MeasuresTest : public ::testing::Test {
 protected:
  void SetUp() override { set_arithmetic_environment(); }
};

TEST_F(MeasuresTest, RectanglesInBothOrientations) {
  for (const Rectangle& r : kRectangles) {
    for (const bool swapped : {false, true}) {
      const float height = swapped ? r.base : r.height;
      const float base = swapped ? r.height : r.base;
      SCOPED_TRACE(::testing::Message() << "base " << base << " height " << height);
      int errors = 0;
      EXPECT_TRUE(same_bits(r.area, area(height, base)));
      EXPECT_TRUE(same_bits(r.perimeter, perimeter(height, base)));
      EXPECT_TRUE(same_bits(r.diagonal, diagonal(height, base, {count_error, &errors})));
      EXPECT_EQ(r.range_errors, errors);
    }
  }
}

TEST_F(MeasuresTest, OverflowingMeasuresAreInfinite) {
  // Below 2^128 - 2^103 the largest finite value is kept; from there on
  // (the halfway point itself is a tie that goes to the even 2^128) the
  // measure is infinite.
  EXPECT_EQ(std::numeric_limits<float>::max(), perimeter(0x1.fffffep126f, 0x1p101f));
  EXPECT_EQ(kInf, perimeter(0x1.fffffep126f, 0x1p102f));
  EXPECT_EQ(-kInf, area(-2e19f, 2e19f));
}

// Both ways of computing the extended-precision steps must agree with each
// other; the cases are drawn where the double roundings matter: squares
// whose magnitudes differ by 2^50 to 2^70, and roots of such sums.
TEST_F(MeasuresTest, EmulatedExtendedStepsMatchNativeOnes) {
  if (!measures_detail::kLongDoubleIsExtended) GTEST_SKIP() << "no 80-bit long double here";
  // The emulation is for processors that evaluate doubles as doubles; on x87
  // every intermediate is wider, and the double roundings it models vanish.
  if (FLT_EVAL_METHOD != 0) GTEST_SKIP() << "intermediates wider than their types here";
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<std::uint32_t> significand(1 << 23, (1 << 24) - 1);
  std::uniform_int_distribution<int> shift(20, 40);
  int sums_off_direct = 0;
  int roots_off_direct = 0;
  for (int i = 0; i < 200000; ++i) {
    const double large = std::ldexp(significand(random), -23);
    const double small = std::ldexp(significand(random), -23 - shift(random));
    const double a = large * large;
    const double b = small * small;
    const double native_sum = measures_detail::sum_of_squares_native(a, b);
    ASSERT_EQ(native_sum, measures_detail::sum_of_squares_emulated(a, b))
        << std::hexfloat << a << " + " << b;
    if (native_sum != a + b) ++sums_off_direct;
    const float native_root = measures_detail::root_to_float_native(native_sum);
    ASSERT_EQ(native_root, measures_detail::root_to_float_emulated(native_sum))
        << std::hexfloat << native_sum;
  }
  // Roots whose double rounding lands exactly halfway between two floats:
  // the neighbours of the squares of such halfway points.
  for (int i = 0; i < 20000; ++i) {
    const double halfway = std::ldexp(2 * significand(random) + 1, -24 - shift(random));
    for (const double d : {std::nextafter(halfway * halfway, 0.0), halfway * halfway,
                           std::nextafter(halfway * halfway, 1e300)}) {
      const float native_root = measures_detail::root_to_float_native(d);
      ASSERT_EQ(native_root, measures_detail::root_to_float_emulated(d)) << std::hexfloat << d;
      if (native_root != static_cast<float>(std::sqrt(d))) ++roots_off_direct;
    }
  }
  // The draw must have reached the cases it is about.
  EXPECT_GT(sums_off_direct, 0);
  EXPECT_GT(roots_off_direct, 0);
}

// The emulated root relies on the platform's fused multiply-add rounding
// once: the first case fails where the product is rounded before the add,
// the second where the result is rounded to 64 bits and then to 53 (a
// multiply-add in x87 precision, as some 32-bit x86 libraries have it).
TEST_F(MeasuresTest, FusedMultiplyAddRoundsOnce) {
  // Where intermediates are wider than their types (x87) the emulation is
  // not sound and not used: long double is the extended format there.
  if (FLT_EVAL_METHOD != 0) GTEST_SKIP() << "intermediates wider than their types here";
  volatile double one_up = 0x1.0000000000001p0;  // volatile: no folding at compile time
  EXPECT_EQ(0x1p-104, std::fma(one_up, one_up, -0x1.0000000000002p0));
  volatile double above_half_unit = 0x1.0000008p-53;
  EXPECT_EQ(0x1.0000000000001p0, std::fma(above_half_unit, 1.0, 1.0));
}

TEST_F(MeasuresTest, EmulatedRootAtTheEndsOfTheSingleRange) {
  const double largest = std::numeric_limits<float>::max();
  const double threshold = 0x1.ffffffp127;
  for (const double d :
       {0.0, 0x1p-298, 0x1.8p-298, 0x1p-297, largest * largest, threshold * threshold,
        std::nextafter(threshold * threshold, 0.0), std::nextafter(threshold * threshold, 1e300),
        1e77, 1e300, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(measures_detail::root_to_float_native(d), measures_detail::root_to_float_emulated(d))
        << std::hexfloat << d;
  }
}

}  // namespace
