// Checks the number text over the whole single-precision space against
// independent references: every float's 17-digit text must read back as
// that float and its shortest text as the C library reads it, and every
// float must be written as the C library's "%.6g" writes it (with our own rules for zeros and
// NaNs). Then random long decimal texts are read and compared with the C library's correctly
// rounded reading of their first 17 significant digits.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "fp_environment.h"
#include "number_text.h"
#include "parallel.h"

namespace {

struct TextSource {
  const char* text;
  std::size_t size;

  static std::size_t read(void* context, char* buffer, std::size_t size) {
    auto& self = *static_cast<TextSource*>(context);
    const std::size_t count = std::min(size, self.size);
    std::memcpy(buffer, self.text, count);
    self.text += count;
    self.size -= count;
    return count;
  }
};

bool discard(void*, const char*, std::size_t) {
  return true;
}

float read_text(const char* text, std::size_t size) {
  TextSource source{text, size};
  TextInput in = make_text_input({TextSource::read, &source});
  TextOutput out = make_text_output({discard, nullptr}, false);
  float value = std::nanf("");
  read_dimension(in, out, value);
  return value;
}

bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The C library's reading of a text of at most 17 digits, rounded on to
// single precision: the same two roundings, done independently.
float reference_read(const char* text) {
  const double wide = std::strtod(text, nullptr);
  if (std::fabs(wide) >= 0x1.ffffffp127) return std::copysign(INFINITY, static_cast<float>(wide));
  volatile float narrowed = static_cast<float>(wide);
  return narrowed;
}

// A float's 17-digit text names its double exactly, so it reads back as the
// float itself. Its shortest text names the float only when read straight to
// single precision; read through double it may land on a neighbour, as the
// reference says.
bool reads_back(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  if (std::isnan(value) || std::isinf(value)) return true;
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
  const float long_form = read_text(text, static_cast<std::size_t>(length));
  char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = '\0';
  const float shortest = read_text(text, static_cast<std::size_t>(end - text));
  // "-0" reads as +0 by design.
  const float expected = value == 0 ? 0.0f : value;
  const float expected_shortest = value == 0 ? 0.0f : reference_read(text);
  if (same(expected, long_form) && same(expected_shortest, shortest)) return true;
  std::printf("read-back mismatch at %08x (%a): 17 digits %a, shortest %s gives %a, expected %a\n",
              bits, value, long_form, text, shortest, expected_shortest);
  return false;
}

bool writes_as_printf(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  char expected[64];
  if (std::isnan(value)) {
    std::strcpy(expected, std::signbit(value) ? "-nan" : "nan");
  } else if (value == 0) {
    std::strcpy(expected, "0");
  } else {
    std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(value));
  }
  const MeasureText text = format_measure(value);
  if (text.view() == expected) return true;
  std::printf("format mismatch at %08x (%a): \"%.*s\", expected \"%s\"\n", bits, value,
              static_cast<int>(text.length), text.bytes, expected);
  return false;
}

// Random decimal texts of 1 to 40 significant digits with exponents across
// the whole range, compared with strtod of the digits kept.
bool random_texts(std::uint64_t count) {
  std::mt19937_64 random(42);
  for (std::uint64_t i = 0; i < count; ++i) {
    const int digits = 1 + static_cast<int>(random() % 40);
    std::string mantissa(1, static_cast<char>('1' + random() % 9));
    for (int d = 1; d < digits; ++d) mantissa += static_cast<char>('0' + random() % 10);
    const int exponent = static_cast<int>(random() % 700) - 380;
    const std::string text = mantissa + "e" + std::to_string(exponent);
    const int kept = std::min(digits, 17);
    const std::string reference_text =
        mantissa.substr(0, kept) + "e" + std::to_string(exponent + digits - kept);
    const float expected = reference_read(reference_text.c_str());
    const float actual = read_text(text.data(), text.size());
    if (!same(expected, actual)) {
      std::printf("random text mismatch: %s gives %a, expected %a\n", text.c_str(), actual,
                  expected);
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  set_arithmetic_environment();
  constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
  if (!for_all_patterns(0, kAll, reads_back)) return 1;
  std::puts(
      "every float reads back from its 17-digit text, and its shortest text reads as the C library "
      "reads it");
  if (!for_all_patterns(0, kAll, writes_as_printf)) return 1;
  std::puts("every float is written as %.6g writes it");
  if (!random_texts(20'000'000)) return 1;
  std::puts("20000000 random texts read as their first 17 digits");
  return 0;
}
