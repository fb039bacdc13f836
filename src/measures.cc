#include "measures.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rounding.h"

namespace measures_detail {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool is_even(double x) {
  return (std::bit_cast<std::uint64_t>(x) & 1) == 0;
}

}  // namespace

double sum_of_squares_native(double a, double b) {
  const long double sum = static_cast<long double>(a) + static_cast<long double>(b);
  return rounding::to_double(sum);
}

// The double sum s = fl(a + b) and its exact error e (a + b = s + e) tell
// where the exact sum lies. Rounding it first to 64 bits changes the final
// double only when that lands exactly on the midpoint between s and its
// neighbour towards e; the midpoint is then a tie, which goes to the even one
// of the two. The 64-bit grid there has a spacing of gap / 2^11, so the
// exact sum rounds to the midpoint when |e| >= gap / 2 - gap / 2^12 (at the
// boundary itself the midpoint, being even in 64 bits, wins the tie).
double sum_of_squares_emulated(double a, double b) {
  const double s = a + b;
  if (!std::isfinite(s)) return s;
  const double b_part = s - a;
  const double e = (a - (s - b_part)) + (b - b_part);
  if (e == 0) return s;
  const double neighbour = std::nextafter(s, e > 0 ? kInfinity : 0.0);
  const double gap = std::fabs(neighbour - s);
  const double threshold = gap / 2 - gap / 4096;
  if (std::fabs(e) < threshold) return s;
  return is_even(s) ? s : neighbour;
}

float root_to_float_native(double d) {
  const long double root = std::sqrt(static_cast<long double>(d));
  return rounding::to_float(root);
}

// The double root r = fl(sqrt(d)) rounds to the wrong float only when r is
// exactly halfway between two floats while the exact root is not; the sign
// of r * r - d, exact through a fused multiply-add, tells on which side of r
// the exact root lies.
float root_to_float_emulated(double d) {
  const double r = std::sqrt(d);
  if (!std::isfinite(r) || r > rounding::kFloatOverflow) return rounding::to_float(r);
  const float nearest = rounding::to_float(r);
  double low = 0;
  double high = 0;
  if (r == rounding::kFloatOverflow) {
    low = FLT_MAX;
    high = kInfinity;
  } else {
    if (static_cast<double>(nearest) == r) return nearest;
    const float other = std::nextafter(nearest, r > nearest ? INFINITY : -INFINITY);
    low = std::fmin(nearest, other);
    high = std::fmax(nearest, other);
    if (r != (low + high) / 2) return nearest;
  }
  const double excess = std::fma(r, r, -d);
  if (excess > 0) return static_cast<float>(low);
  if (excess < 0)
    return std::isinf(high) ? std::numeric_limits<float>::infinity() : static_cast<float>(high);
  return nearest;  // an exact tie: the even one, as the direct rounding gives
}

}  // namespace measures_detail

namespace {

using namespace measures_detail;

// The exact square of a dimension in double precision. An infinite
// dimension overflows: that is reported, and the square is +infinity.
double square(float x, RangeErrorSink errors) {
  if (std::isinf(x)) {
    if (errors.report != nullptr) errors.report(errors.context);
    return std::numeric_limits<double>::infinity();
  }
  const double wide = x;  // exact
  return wide * wide;     // exact: at most 48 significant bits
}

// The build chooses the emulation wherever long double is not the extended
// format itself (IEEE quadruple, a pair of doubles, or plain double), and
// may choose it anywhere.
#if defined(RETTANGOLO_EMULATE_EXTENDED)
constexpr bool kNativeExtended = false;
#else
constexpr bool kNativeExtended = true;
static_assert(measures_detail::kLongDoubleIsExtended,
              "long double is not the extended format: define RETTANGOLO_EMULATE_EXTENDED");
#endif

double sum_of_squares(double a, double b) {
  if constexpr (kNativeExtended) return sum_of_squares_native(a, b);
  return sum_of_squares_emulated(a, b);
}

float root_to_float(double d) {
  if constexpr (kNativeExtended) return root_to_float_native(d);
  return root_to_float_emulated(d);
}

// Processors disagree on the sign of the NaN an invalid operation gives
// (infinity minus infinity, infinity times zero); the measures always give
// the one x86 gives, with the sign bit set, so that the output is the same
// everywhere.
float canonical(float measure) {
  if (std::isnan(measure)) return -std::numeric_limits<float>::quiet_NaN();
  return measure;
}

}  // namespace

float area(float height, float base) {
  // The product of two floats is exact in double precision, so this is the
  // only rounding.
  return canonical(rounding::to_float(static_cast<double>(base) * static_cast<double>(height)));
}

float perimeter(float height, float base) {
  // The doublings are exact and must not be done in single precision, where
  // they could overflow. Rounding the sum of two floats to double first and
  // then to single gives the correctly rounded sum (53 >= 2 * 24 + 2 bits),
  // the same as forming it in extended precision.
  const double sum = 2.0 * static_cast<double>(base) + 2.0 * static_cast<double>(height);
  return canonical(rounding::to_float(sum));
}

float diagonal(float height, float base, RangeErrorSink errors) {
  const double height_squared = square(height, errors);
  const double base_squared = square(base, errors);
  const double d = sum_of_squares(height_squared, base_squared);
  return canonical(root_to_float(d));
}
