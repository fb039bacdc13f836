// Explicit roundings between the floating-point formats. Each one goes
// through a store to memory, so that a compiler that keeps intermediates in
// wider registers (x87) cannot skip it, and each one turns a value beyond the
// target range into an infinity instead of leaving the conversion undefined.
#pragma once

#include <cmath>
#include <limits>

namespace rounding {

// The smallest magnitude that rounds to infinity in single precision:
// 2^128 - 2^103, halfway between the largest finite value and 2^128.
inline constexpr double kFloatOverflow = 0x1.ffffffp127;

template <typename Wide>
float to_float(Wide x) {
  if (std::fabs(x) >= static_cast<Wide>(kFloatOverflow)) {
    const float inf = std::numeric_limits<float>::infinity();
    return std::signbit(x) ? -inf : inf;
  }
  volatile float stored = static_cast<float>(x);  // rounds to a 24-bit significand
  return stored;
}

// Long double to double; a finite long double beyond the double range cannot
// arise here (the values rounded are sums of two squares of floats).
inline double to_double(long double x) {
  volatile double stored = static_cast<double>(x);  // rounds to a 53-bit significand
  return stored;
}

}  // namespace rounding
