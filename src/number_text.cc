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

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether all eight bytes of a word are ASCII digits: each high nibble is 3,
// and adding 6 carries none of the low nibbles past 9 into the high one.
bool eight_digits(std::uint64_t word) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  return ((word & kHighNibbles) | (((word + 0x0606060606060606) & kHighNibbles) >> 4)) ==
         0x3333333333333333;
}

bool eight_spaces(std::uint64_t word) {
  return word == 0x2020202020202020;
}

// Length of the leading run of `text` whose bytes satisfy `in_run`, eight at
// a time while `eight_in_run` vouches for a whole word: long runs are the
// inputs that take time.
template <typename Predicate, typename WordPredicate>
std::size_t run_length(std::string_view text, Predicate in_run, WordPredicate eight_in_run) {
  std::size_t n = 0;
  while (n + 8 <= text.size() && eight_in_run(load_word(text.data() + n))) n += 8;
  while (n < text.size() && in_run(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

// "+" is consumed and dropped, "-" consumed and kept.
bool take_sign(TextInput& in) {
  const int c = peek_byte(in);
  if (c != '+' && c != '-') return false;
  consume_byte(in);
  return c == '-';
}

// Adds a run of digits: leading zeros only move the decimal point, the first
// 17 significant digits are kept, and later ones are dropped, not rounded,
// moving the point only when they stand before it.
void add_digits(DecimalNumber& number, std::string_view digits, bool in_fraction) {
  std::size_t i = 0;
  if (number.digit_count == 0) {
    while (i < digits.size() && digits[i] == '0') ++i;
    if (in_fraction) number.exponent -= static_cast<std::int64_t>(i);
  }
  const std::size_t room = static_cast<std::size_t>(DecimalNumber::kMaxDigits - number.digit_count);
  const std::size_t kept = std::min(room, digits.size() - i);
  std::memcpy(number.digits + number.digit_count, digits.data() + i, kept);
  number.digit_count += static_cast<int>(kept);
  i += kept;
  if (in_fraction) {
    number.exponent -= static_cast<std::int64_t>(kept);
  } else {
    number.exponent += static_cast<std::int64_t>(digits.size() - i);
  }
}

// Consumes bytes while `in_run` holds, a buffer at a time, handing each
// non-empty run to `take`. Returns whether anything was consumed.
template <typename Predicate, typename WordPredicate, typename Take>
bool consume_run(TextInput& in, Predicate in_run, WordPredicate eight_in_run, Take take) {
  bool any = false;
  for (;;) {
    const std::string_view text = buffered_text(in);
    const std::size_t n = run_length(text, in_run, eight_in_run);
    if (n == 0) return any;
    take(text.substr(0, n));
    consume_bytes(in, n);
    any = true;
    if (n < text.size()) return any;
  }
}

bool take_digits(TextInput& in, DecimalNumber& number, bool in_fraction) {
  return consume_run(in, is_digit, eight_digits,
                     [&](std::string_view digits) { add_digits(number, digits, in_fraction); });
}

// The exponent part after the marker. Returns whether a digit followed; with
// none the exponent counts as 0.
bool take_exponent(TextInput& in, DecimalNumber& number) {
  const bool negative = take_sign(in);
  std::int64_t value = 0;
  const bool any = consume_run(in, is_digit, eight_digits, [&](std::string_view digits) {
    for (const char d : digits) value = std::min(value * 10 + (d - '0'), kExponentCap);
  });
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
  consume_run(in, is_space, eight_spaces, [](std::string_view) {});
  if (peek_byte(in) < 0) {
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
