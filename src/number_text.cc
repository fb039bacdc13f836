#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "rounding.h"

namespace {

// Far beyond any exponent that still matters, and far below the int64
// range even after adding one count per digit of a very long input.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 50;

// Leading-digit exponents beyond these give an infinity or a zero in double
// precision whatever the digits are.
constexpr std::int64_t kBeyondDoubleRange = 400;

bool is_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// "+" is consumed and dropped, "-" consumed and kept.
bool take_sign(TextInput& in) {
  const int c = peek_byte(in);
  if (c != '+' && c != '-') return false;
  consume_byte(in);
  return c == '-';
}

// Keeps the first 17 significant digits; later ones are dropped, not rounded,
// and only move the decimal point when they stand before it.
void add_digit(DecimalNumber& number, char digit, bool in_fraction) {
  if (number.digit_count == 0 && digit == '0') {
    if (in_fraction) --number.exponent;
    return;
  }
  if (number.digit_count < DecimalNumber::kMaxDigits) {
    number.digits[number.digit_count++] = digit;
    if (in_fraction) --number.exponent;
  } else if (!in_fraction) {
    ++number.exponent;
  }
}

bool take_digits(TextInput& in, DecimalNumber& number, bool in_fraction) {
  bool any = false;
  for (int c = peek_byte(in); is_digit(c); c = peek_byte(in)) {
    add_digit(number, static_cast<char>(c), in_fraction);
    consume_byte(in);
    any = true;
  }
  return any;
}

// The exponent part after the marker. Returns whether a digit followed; with
// none the exponent counts as 0.
bool take_exponent(TextInput& in, DecimalNumber& number) {
  const bool negative = take_sign(in);
  std::int64_t value = 0;
  bool any = false;
  for (int c = peek_byte(in); is_digit(c); c = peek_byte(in)) {
    value = std::min(value * 10 + (c - '0'), kExponentCap);
    consume_byte(in);
    any = true;
  }
  number.exponent += negative ? -value : value;
  return any;
}

// Collects a number, never going back: sign, digits, fraction, and an
// exponent only after a digit. Returns whether it is well formed.
bool take_number(TextInput& in, DecimalNumber& number) {
  number.negative = take_sign(in);
  bool any_digit = take_digits(in, number, false);
  if (peek_byte(in) == '.') {
    consume_byte(in);
    any_digit = take_digits(in, number, true) || any_digit;
  }
  if (!any_digit) return false;
  const int marker = peek_byte(in);
  if (marker != 'e' && marker != 'E') return true;
  consume_byte(in);
  return take_exponent(in, number);
}

double magnitude_to_double(const DecimalNumber& number) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const std::int64_t leading = number.exponent + number.digit_count - 1;
  if (leading > kBeyondDoubleRange) return kInfinity;
  if (leading < -kBeyondDoubleRange) return 0.0;
  // "ddd...e-nnn": a form the correctly rounded parser reads as is.
  char text[DecimalNumber::kMaxDigits + 8];
  std::memcpy(text, number.digits, static_cast<std::size_t>(number.digit_count));
  char* end = text + number.digit_count;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, number.exponent).ptr;
  double value = 0;
  const auto result = std::from_chars(text, end, value);
  if (result.ec == std::errc::result_out_of_range) value = leading > 0 ? kInfinity : 0.0;
  return value;
}

MeasureText literal(std::string_view text) {
  MeasureText measure{};
  std::memcpy(measure.bytes, text.data(), text.size());
  measure.length = text.size();
  return measure;
}

}  // namespace

float decimal_to_float(const DecimalNumber& number) {
  if (number.digit_count == 0) return 0.0f;  // no non-zero digit: +0, even for "-0"
  const double magnitude = magnitude_to_double(number);
  return rounding::to_float(number.negative ? -magnitude : magnitude);
}

void read_dimension(TextInput& in, TextOutput& tied_output, float& dimension) {
  if (in.failed || in.ended) {
    in.failed = true;
    return;
  }
  flush_output(tied_output);
  int c = peek_byte(in);
  while (is_space(c)) {
    consume_byte(in);
    c = peek_byte(in);
  }
  if (c < 0) {
    in.ended = true;
    in.failed = true;
    return;
  }
  DecimalNumber number;
  const bool well_formed = take_number(in, number);
  dimension = decimal_to_float(number);
  if (!well_formed) in.failed = true;
  if (peek_byte(in) < 0) in.ended = true;
}

MeasureText format_measure(float value) {
  const double wide = value;  // exact
  if (std::isnan(wide)) return literal(std::signbit(wide) ? "-nan" : "nan");
  if (std::isinf(wide)) return literal(wide < 0 ? "-inf" : "inf");
  if (wide == 0) return literal("0");  // negative zero too
  MeasureText measure{};
  char* out = measure.bytes;
  if (wide < 0) *out++ = '-';
  out = std::to_chars(out, measure.bytes + sizeof measure.bytes, std::fabs(wide),
                      std::chars_format::general, 6)
            .ptr;
  measure.length = static_cast<std::size_t>(out - measure.bytes);
  return measure;
}

void write_measure(TextOutput& out, float value) {
  write_text(out, format_measure(value).view());
}
