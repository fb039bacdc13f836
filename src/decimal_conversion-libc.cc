// The conversions of the C library, for C++ libraries without floating-point
// std::from_chars or std::to_chars with a precision. strtod and snprintf are
// correctly rounded on every system that runs the program. snprintf follows
// the process's locale, and the program never calls setlocale, so that is
// the "C" locale and its "." whatever the environment says; the text that
// strtod reads has no point at all.
#include <cstdio>
#include <cstdlib>

#include "decimal_conversion.h"

double scientific_to_double(const char* text, std::size_t) {
  // Out of range, strtod sets ERANGE and still gives the right value: an
  // infinity, or the nearest subnormal or zero, which is kept as it is.
  return std::strtod(text, nullptr);
}

char* write_general6(char* out, double magnitude) {
  const int length = std::snprintf(out, kGeneralTextRoom, "%.6g", magnitude);
  return out + (length > 0 ? length : 0);
}
