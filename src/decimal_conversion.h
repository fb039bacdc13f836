// The two correctly rounded conversions between decimal text and double that
// the number text needs. Each build takes them from the C++ library where it
// has them for floating point, and from the C library's elsewhere; both give
// the same bytes and the same values.
#pragma once

#include <cstddef>

// Room for the general format of any double: "1.23457e-308" and a NUL.
constexpr std::size_t kGeneralTextRoom = 16;

// The nearest double to `text`, a NUL-terminated "DDDeN": 1 to 17 decimal
// digits and a decimal exponent. Beyond the double range it is +infinity;
// below it, the nearest subnormal or +0.
double scientific_to_double(const char* text, std::size_t length);

// Writes a positive finite double in the general format with six
// significant digits (as "%.6g" writes it) at `out`, which has at least
// kGeneralTextRoom bytes, and returns the end of the text.
char* write_general6(char* out, double magnitude);
