#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "byte_runs.h"
#include "decimal_conversion.h"
#include "rounding.h"

namespace {

// Far beyond any exponent that still matters, and far below the int64
// range even after adding one count per digit of a very long input.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 50;

// Leading-digit exponents beyond these give an infinity or a zero in double
// precision whatever the digits are.
constexpr std::int64_t kBeyondDoubleRange = 400;

// The byte classes of a number's text, for byte_runs::run_length.
using Blank = byte_runs::Range<' ', ' '>;
using Digit = byte_runs::Range<'0', '9'>;
using Zero = byte_runs::Range<'0', '0'>;

// 9 to 13 and 32: distance 0 for a blank or a byte from tab to carriage
// return, and something else for the rest.
struct Space {
  static constexpr unsigned char kLimit = 0;
  static constexpr unsigned char distance(unsigned char c) {
    constexpr unsigned char kReturn = '\r' - '\t';
    const unsigned char from_tab = static_cast<unsigned char>(c - '\t');
    const unsigned char past_return =
        static_cast<unsigned char>(std::max(from_tab, kReturn) - kReturn);
    return std::min(static_cast<unsigned char>(c ^ ' '), past_return);  // 0 when either is
  }
};

template <typename Class>
constexpr bool holds(unsigned char c) {
  return Class::distance(c) <= Class::kLimit;
}

// "+" is consumed and dropped, "-" consumed and kept.
bool take_sign(TextInput& in) {
  const int c = peek_byte(in);
  if (c != '+' && c != '-') return false;
  consume_byte(in);
  return c == '-';
}

// Adds a run of digits that starts with a significant one (leading zeros are
// taken before): the first 17 significant digits are kept, and later ones
// are dropped, not rounded, moving the point only when they stand before it.
void add_digits(DecimalNumber& number, std::string_view digits, bool in_fraction) {
  const std::size_t room = static_cast<std::size_t>(DecimalNumber::kMaxDigits - number.digit_count);
  const std::size_t kept = std::min(room, digits.size());
  std::memcpy(number.digits + number.digit_count, digits.data(), kept);
  number.digit_count += static_cast<int>(kept);
  if (in_fraction) {
    number.exponent -= static_cast<std::int64_t>(kept);
  } else {
    number.exponent += static_cast<std::int64_t>(digits.size() - kept);
  }
}

// Consumes a run of bytes of `TextClass`, a buffer at a time, handing each
// non-empty piece of it to `take`. Returns whether anything was consumed.
// While the run is one of bytes of `RawClass` (the common ones among them,
// holding no byte that the text-mode rules change) it is measured in the
// bytes as read, before they are turned into text: long runs take one pass.
template <typename RawClass, typename TextClass, typename Take>
bool consume_run(TextInput& in, Take take) {
  static_assert(!holds<RawClass>('\r') && !holds<RawClass>('\x1a'),
                "the text-mode rules would apply inside the run");
  // Most runs are short or none: the next byte tells.
  const int next = peek_byte(in);
  if (next < 0 || !holds<TextClass>(static_cast<unsigned char>(next))) return false;
  for (;;) {
    const std::string_view text = buffered_text(in);
    const std::size_t n = byte_runs::run_length<TextClass>(text);
    take(text.substr(0, n));
    consume_bytes(in, n);
    if (n < text.size()) return true;
    // The text ran out inside the run: it goes on in the bytes read next.
    for (;;) {
      const std::string_view bytes = raw_bytes(in);
      const std::size_t raw_run = byte_runs::run_length<RawClass>(bytes);
      if (raw_run > 0) {
        take(bytes.substr(0, raw_run));
        consume_raw_bytes(in, raw_run);
      }
      if (raw_run == 0 || raw_run < bytes.size()) break;
    }
    // Where the raw run stops, the text-mode rules may drop the byte.
    const int after = peek_byte(in);
    if (after < 0 || !holds<TextClass>(static_cast<unsigned char>(after))) return true;
  }
}

bool take_digits(TextInput& in, DecimalNumber& number, bool in_fraction) {
  bool any = false;
  // Zeros before the first significant digit only move the decimal point,
  // and only in the fraction.
  if (number.digit_count == 0) {
    any = consume_run<Zero, Zero>(in, [&](std::string_view zeros) {
      if (in_fraction) number.exponent -= static_cast<std::int64_t>(zeros.size());
    });
  }
  const bool significant = consume_run<Digit, Digit>(
      in, [&](std::string_view digits) { add_digits(number, digits, in_fraction); });
  return any || significant;
}

// The exponent part after the marker. Returns whether a digit followed; with
// none the exponent counts as 0.
bool take_exponent(TextInput& in, DecimalNumber& number) {
  const bool negative = take_sign(in);
  std::int64_t value = 0;
  const bool any = consume_run<Digit, Digit>(in, [&](std::string_view digits) {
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

// Whole numbers of up to 15 digits are exact in double precision (below
// 2^53), so the integer conversion gives the very double that the correctly
// rounded parse would, at a fraction of its cost; typed dimensions are
// mostly such numbers.
constexpr int kExactWholeDigits = 15;

bool is_exact_whole_number(const DecimalNumber& number) {
  return number.exponent >= 0 && number.digit_count + number.exponent <= kExactWholeDigits;
}

double whole_number_to_double(const DecimalNumber& number) {
  std::uint64_t value = 0;
  std::from_chars(number.digits, number.digits + number.digit_count, value);
  for (std::int64_t i = 0; i < number.exponent; ++i) value *= 10;
  return static_cast<double>(value);  // exact
}

double magnitude_to_double(const DecimalNumber& number) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (is_exact_whole_number(number)) return whole_number_to_double(number);
  const std::int64_t leading = number.exponent + number.digit_count - 1;
  if (leading > kBeyondDoubleRange) return kInfinity;
  if (leading < -kBeyondDoubleRange) return 0.0;
  // "ddd...e-nnn": a form that either correctly rounded parser reads as is.
  char text[DecimalNumber::kMaxDigits + 8];
  std::memcpy(text, number.digits, static_cast<std::size_t>(number.digit_count));
  char* end = text + number.digit_count;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text - 1, number.exponent).ptr;
  *end = '\0';
  return scientific_to_double(text, static_cast<std::size_t>(end - text));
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
  consume_run<Blank, Space>(in, [](std::string_view) {});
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
  // A NaN's sign is read from the float itself: widening a NaN gives the
  // processor's canonical NaN on RISC-V and on MIPS before release 6, which
  // drops the sign.
  if (std::isnan(value)) return literal(std::signbit(value) ? "-nan" : "nan");
  const double wide = value;  // exact
  if (std::isinf(wide)) return literal(wide < 0 ? "-inf" : "inf");
  if (wide == 0) return literal("0");  // negative zero too
  MeasureText measure{};
  static_assert(sizeof measure.bytes >= 1 + kGeneralTextRoom, "a sign and the general format");
  char* out = measure.bytes;
  char* const end = measure.bytes + sizeof measure.bytes;
  if (wide < 0) *out++ = '-';
  const double magnitude = std::fabs(wide);
  // A whole number below 10^6 has at most six digits, so its six-digit
  // general form is its digits as they are: nothing to round, no exponent,
  // no point. The integer conversion writes them far more cheaply.
  if (magnitude < 1e6 && static_cast<double>(static_cast<std::uint32_t>(magnitude)) == magnitude) {
    out = std::to_chars(out, end, static_cast<std::uint32_t>(magnitude)).ptr;
  } else {
    out = write_general6(out, magnitude);
  }
  measure.length = static_cast<std::size_t>(out - measure.bytes);
  return measure;
}

void write_measure(TextOutput& out, float value) {
  write_text(out, format_measure(value).view());
}
