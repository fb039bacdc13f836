// Checks the number text over the whole single-precision space against
// independent references: every float's 17-digit text must read back as
// that float and its shortest text as the C library reads it, and every
// float must be written as the C library's "%.6g" writes it (with our own rules for zeros and
// NaNs). Then random texts shaped by the number syntax (signs, leading zeros, the point
// anywhere, signed exponents with leading zeros, 1 to 60 digits) are read and compared with
// the C library's correctly rounded reading of their first 17 significant digits.
//
// Usage: conversion_check [-j THREADS] [--random-only] [--stride N] [--texts COUNT]
//
// --stride N checks every Nth float only (0, N, 2N, ...): a shorter run for
// CI, which an odd N spreads over every exponent and every low bit.
#include <bit>
#include <charconv>
#include <chrono>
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

struct Read {
  float value;
  bool failed;
  bool ended;
};

Read read_number(const char* text, std::size_t size) {
  TextSource source{text, size};
  char in_buffer[TextInput::kBufferSize];
  char out_buffer[TextOutput::kBufferSize];
  TextInput in = make_text_input({TextSource::read, &source}, in_buffer);
  TextOutput out = make_text_output({discard, nullptr}, false, out_buffer);
  float value = std::nanf("");
  read_dimension(in, out, value);
  return {value, in.failed, in.ended};
}

float read_text(const char* text, std::size_t size) {
  return read_number(text, size).value;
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

// A small generator of its own per text, so that the texts do not depend on
// how they are spread over the threads.
struct Random {
  std::uint64_t state;

  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  int below(int n) {
    return static_cast<int>((next() >> 32) * static_cast<std::uint64_t>(n) >> 32);
  }
  int between(int low, int high) { return low + below(high - low + 1); }
};

// A well-formed number text and what it stands for, kept apart from the text
// so that the expected value never comes from parsing it.
struct GrammarText {
  std::string text;
  bool negative = false;
  std::string digits;      // every mantissa digit, in order
  int integer_digits = 0;  // how many of them stand before the point
  long long exponent = 0;
  bool at_end = false;  // nothing follows the number
};

GrammarText random_grammar_text(std::uint64_t index) {
  Random random{index};
  GrammarText g;
  const int sign = random.below(3);
  g.negative = sign == 2;
  if (sign > 0) g.text += g.negative ? '-' : '+';
  const int count = random.between(1, 60);
  const int zeros = random.below(4) == 0 ? random.between(0, count) : random.below(3);
  for (int i = 0; i < count; ++i) {
    g.digits += static_cast<char>(i < std::min(zeros, count) ? '0' : '0' + random.below(10));
  }
  g.integer_digits = random.between(0, count);
  const bool point = g.integer_digits < count || random.below(2) == 0;
  g.text += g.digits.substr(0, static_cast<std::size_t>(g.integer_digits));
  if (point) g.text += '.';
  g.text += g.digits.substr(static_cast<std::size_t>(g.integer_digits));
  if (random.below(4) != 0) {
    // An exponent that puts the first significant digit within the single-
    // precision range half of the time and anywhere in the double range the
    // other half.
    const std::size_t first = std::min(g.digits.find_first_not_of('0'), g.digits.size());
    const long long leading =
        random.below(2) == 0 ? random.between(-50, 45) : random.between(-400, 400);
    g.exponent = leading - (g.integer_digits - static_cast<long long>(first) - 1);
    g.text += random.below(2) == 0 ? 'e' : 'E';
    if (g.exponent < 0) {
      g.text += '-';
    } else if (const int s = random.below(3); s > 0) {
      g.text += s == 1 || g.exponent != 0 ? '+' : '-';  // "-0" is a zero exponent too
    }
    g.text += std::string(static_cast<std::size_t>(random.below(4)), '0');
    g.text += std::to_string(g.exponent < 0 ? -g.exponent : g.exponent);
  }
  constexpr const char* kAfter[] = {"\n", " ", "x", ",5", ""};
  const char* after = kAfter[random.below(5)];
  g.at_end = *after == '\0';
  g.text += after;
  return g;
}

// The value by its parts: the first 17 significant digits, as 0.DDD...e(N),
// read by the C library and rounded on to single precision.
float expected_value(const GrammarText& g) {
  const std::size_t first = g.digits.find_first_not_of('0');
  if (first == std::string::npos) return 0.0f;  // no non-zero digit: +0 whatever the sign
  const long long point = g.integer_digits - static_cast<long long>(first);
  const std::string text = std::string(g.negative ? "-" : "") + "0." + g.digits.substr(first, 17) +
                           "e" + std::to_string(point + g.exponent);
  return reference_read(text.c_str());
}

bool grammar_text_reads(std::uint32_t index) {
  const GrammarText g = random_grammar_text(index);
  const float expected = expected_value(g);
  const Read read = read_number(g.text.data(), g.text.size());
  if (same(expected, read.value) && !read.failed && read.ended == g.at_end) return true;
  std::printf("random text %u mismatch: \"%s\" gives %a (failed %d, ended %d), expected %a\n",
              index, g.text.c_str(), read.value, read.failed, read.ended, expected);
  return false;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 0;  // one per core
  bool random_only = false;
  std::uint64_t stride = 1;
  std::uint64_t texts = 100'000'000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-j" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--random-only") {
      random_only = true;
    } else if (arg == "--stride" && i + 1 < argc) {
      stride = std::max<std::uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--texts" && i + 1 < argc) {
      texts =
          std::min<std::uint64_t>(std::strtoull(argv[++i], nullptr, 10), std::uint64_t{1} << 32);
    } else {
      std::puts(
          "usage: conversion_check [-j THREADS] [--random-only] [--stride N] [--texts COUNT]");
      return 2;
    }
  }
  set_arithmetic_environment();
  if (!random_only) {
    const std::uint64_t count = ((std::uint64_t{1} << 32) + stride - 1) / stride;
    const auto strided = [stride](bool (*check)(std::uint32_t)) {
      return [=](std::uint32_t index) { return check(static_cast<std::uint32_t>(index * stride)); };
    };
    const std::string which =
        stride == 1 ? "every float" : "one float in " + std::to_string(stride);
    auto start = std::chrono::steady_clock::now();
    if (!for_all_patterns(0, count, strided(reads_back), threads)) return 1;
    std::printf(
        "%s reads back from its 17-digit text, and its shortest text reads as the C library "
        "reads it (%.0f s)\n",
        which.c_str(), seconds_since(start));
    start = std::chrono::steady_clock::now();
    if (!for_all_patterns(0, count, strided(writes_as_printf), threads)) return 1;
    std::printf("%s is written as %%.6g writes it (%.0f s)\n", which.c_str(), seconds_since(start));
  }
  const auto start = std::chrono::steady_clock::now();
  if (!for_all_patterns(0, texts, grammar_text_reads, threads)) return 1;
  std::printf(
      "%llu random texts shaped by the number syntax read as their first 17 digits (%.0f s)\n",
      static_cast<unsigned long long>(texts), seconds_since(start));
  return 0;
}
