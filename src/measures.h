// The three measures of a rectangle, each a pure function of two
// single-precision values with every intermediate rounding fixed, so that
// each result is the same to the last bit on every platform.
#pragma once

#include <cfloat>

// Told once for each squared dimension that overflows (an infinite one).
struct RangeErrorSink {
  void (*report)(void* context);
  void* context;
};

// base x height, rounded once to single precision.
float area(float height, float base);

// 2 x base + 2 x height, rounded once to single precision.
float perimeter(float height, float base);

// The square root of the sum of the squares: the squares are exact, their
// sum is rounded to a 64-bit significand and then to double precision, and
// the root of that is rounded once to single precision. An infinite
// dimension is reported to `errors` (height first) and its square taken as
// +infinity.
float diagonal(float height, float base, RangeErrorSink errors = {nullptr, nullptr});

// The two ways of doing the extended-precision steps of the diagonal. The
// native one uses an 80-bit long double; the emulated one uses only double
// arithmetic and gives the same results, for platforms without such a
// format. Both are exposed so that they can be checked against each other.
namespace measures_detail {

// Whether long double here is the extended format: a 64-bit significand and
// a 15-bit exponent. The build's configure-time check asks this too.
inline constexpr bool kLongDoubleIsExtended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// a + b for exact squares a, b >= 0, rounded to a 64-bit significand and then
// to a 53-bit one.
double sum_of_squares_native(double a, double b);
double sum_of_squares_emulated(double a, double b);

// The square root of d >= 0, correctly rounded to single precision.
float root_to_float_native(double d);
float root_to_float_emulated(double d);

}  // namespace measures_detail
