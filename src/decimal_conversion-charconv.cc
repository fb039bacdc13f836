// The conversions of the C++ library: locale-free and correctly rounded.
#include <charconv>
#include <cstring>
#include <limits>

#include "decimal_conversion.h"

double scientific_to_double(const char* text, std::size_t length) {
  double value = 0;
  const auto result = std::from_chars(text, text + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range leaves the value unset: the exponent's sign tells which
    // way the text went.
    const char* marker = static_cast<const char*>(std::memchr(text, 'e', length));
    const bool tiny = marker != nullptr && marker[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return value;
}

char* write_general6(char* out, double magnitude) {
  return std::to_chars(out, out + kGeneralTextRoom, magnitude, std::chars_format::general, 6).ptr;
}
