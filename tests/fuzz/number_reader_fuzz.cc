// Reads two dimensions from arbitrary bytes, as the dialogue does, and checks
// all that the reads decide against a slow reference written from the number
// syntax alone: each value bit for bit (or that none was assigned), the input
// state, and the text left unread. The bytes reach the reader whole, one at a
// time and in uneven chunks, and every way must give the reference's answer.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fp_environment.h"
#include "number_text.h"
#include "text_stream.h"

namespace {

// A NaN that no read produces: the mark of a dimension no read assigned.
constexpr std::uint32_t kUnassigned = 0x7fc0dead;

struct Outcome {
  std::uint32_t base = kUnassigned;
  std::uint32_t height = kUnassigned;
  bool failed = false;
  bool ended = false;
  std::string rest;  // the text that no read consumed

  bool operator==(const Outcome&) const = default;
};

// ---- the reference ------------------------------------------------------------

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// What a read collected, piece by piece.
struct Collected {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
  bool exponent_negative = false;
  std::string exponent_digits;
};

// The collected text as the nearest double, only its first 17 significant
// digits counting, then as the nearest float.
float reference_value(const Collected& c) {
  const std::string all = c.integer_digits + c.fraction_digits;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return 0.0f;  // no non-zero digit: +0 whatever the sign
  // Beyond a billion the exponent means 0 or infinity whatever the digits.
  long long exponent = 0;
  for (const char d : c.exponent_digits)
    exponent = std::min(exponent * 10 + (d - '0'), 1000000000LL);
  if (c.exponent_negative) exponent = -exponent;
  // 0.ddd...e(N): the point stands before the first significant digit.
  const long long point =
      static_cast<long long>(c.integer_digits.size()) - static_cast<long long>(first);
  const std::string text = std::string(c.negative ? "-" : "") + "0." + all.substr(first, 17) + "e" +
                           std::to_string(point + exponent);
  const double wide = std::strtod(text.c_str(), nullptr);
  // Halfway between the largest float and 2^128 and beyond: infinity.
  if (std::fabs(wide) >= 0x1.ffffffp127) return wide > 0 ? INFINITY : -INFINITY;
  volatile float narrow = static_cast<float>(wide);
  return narrow;
}

struct ReferenceInput {
  std::string text;  // after the text-mode rules
  std::size_t at = 0;
  bool failed = false;
  bool ended = false;

  bool at_end() const { return at == text.size(); }
  bool next_is(char c) const { return !at_end() && text[at] == c; }
  bool next_is_digit() const { return !at_end() && is_digit(text[at]); }
};

std::string text_mode(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
    if (data[i] != '\r') text += static_cast<char>(data[i]);
  }
  return text;
}

bool take_sign(ReferenceInput& in) {
  if (in.next_is('+')) {
    ++in.at;
    return false;
  }
  if (in.next_is('-')) {
    ++in.at;
    return true;
  }
  return false;
}

void take_digits(ReferenceInput& in, std::string& digits) {
  while (in.next_is_digit()) digits += in.text[in.at++];
}

void reference_read(ReferenceInput& in, std::uint32_t& dimension) {
  if (in.failed || in.ended) {
    in.failed = true;
    return;
  }
  while (!in.at_end() && is_space(in.text[in.at])) ++in.at;
  if (in.at_end()) {
    in.failed = in.ended = true;
    return;
  }
  Collected c;
  c.negative = take_sign(in);
  take_digits(in, c.integer_digits);
  if (in.next_is('.')) {
    ++in.at;
    take_digits(in, c.fraction_digits);
  }
  bool well_formed = !c.integer_digits.empty() || !c.fraction_digits.empty();
  if (well_formed && (in.next_is('e') || in.next_is('E'))) {
    ++in.at;
    c.exponent_negative = take_sign(in);
    take_digits(in, c.exponent_digits);
    well_formed = !c.exponent_digits.empty();
  }
  dimension = std::bit_cast<std::uint32_t>(reference_value(c));
  if (!well_formed) in.failed = true;
  if (in.at_end()) in.ended = true;
}

Outcome reference(const std::uint8_t* data, std::size_t size) {
  ReferenceInput in{text_mode(data, size)};
  Outcome o;
  reference_read(in, o.base);
  reference_read(in, o.height);
  o.failed = in.failed;
  o.ended = in.ended;
  o.rest = in.text.substr(in.at);
  return o;
}

// ---- the program's reader -------------------------------------------------------

enum class Chunking { kWhole, kBytes, kUneven };

struct ChunkedSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  Chunking chunking;
  std::uint32_t state;  // the generator of uneven chunk sizes

  static std::size_t read(void* context, char* buffer, std::size_t room) {
    auto& self = *static_cast<ChunkedSource*>(context);
    std::size_t n = self.size - self.at;
    if (self.chunking == Chunking::kBytes) n = std::min<std::size_t>(n, 1);
    if (self.chunking == Chunking::kUneven) {
      self.state = self.state * 1664525u + 1013904223u;
      constexpr std::size_t kSizes[] = {1, 2, 3, 5, 7, 8, 9, 16, 17, 31, 64, 1000};
      n = std::min(n, kSizes[(self.state >> 16) % std::size(kSizes)]);
    }
    n = std::min(n, room);
    std::memcpy(buffer, self.data + self.at, n);
    self.at += n;
    return n;
  }
};

bool discard(void*, const char*, std::size_t) {
  return true;
}

Outcome program(const std::uint8_t* data, std::size_t size, Chunking chunking) {
  ChunkedSource source{data, size, 0, chunking, static_cast<std::uint32_t>(size) * 2654435761u};
  char in_buffer[TextInput::kBufferSize];
  char out_buffer[TextOutput::kBufferSize];
  TextInput in = make_text_input({ChunkedSource::read, &source}, in_buffer);
  TextOutput out = make_text_output({discard, nullptr}, false, out_buffer);
  float base = std::bit_cast<float>(kUnassigned);
  float height = base;
  read_dimension(in, out, base);
  read_dimension(in, out, height);
  Outcome o{std::bit_cast<std::uint32_t>(base),
            std::bit_cast<std::uint32_t>(height),
            in.failed,
            in.ended,
            {}};
  for (int c; (c = peek_byte(in)) >= 0; consume_byte(in)) o.rest += static_cast<char>(c);
  return o;
}

void describe(const char* who, const Outcome& o) {
  std::fprintf(stderr, "%s: base %08x (%a) height %08x (%a) failed %d ended %d, %zu bytes left\n",
               who, o.base, std::bit_cast<float>(o.base), o.height, std::bit_cast<float>(o.height),
               o.failed, o.ended, o.rest.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_arithmetic_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome expected = reference(data, size);
  constexpr struct {
    Chunking chunking;
    const char* name;
  } kWays[] = {{Chunking::kWhole, "whole"},
               {Chunking::kBytes, "byte by byte"},
               {Chunking::kUneven, "uneven chunks"}};
  for (const auto& way : kWays) {
    const Outcome got = program(data, size, way.chunking);
    if (got == expected) continue;
    describe("reference", expected);
    describe(way.name, got);
    std::abort();
  }
  return 0;
}
