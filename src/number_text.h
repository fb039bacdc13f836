// Numbers as text: reading a dimension from standard input and writing a
// measure to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_stream.h"

// A decimal number as a read collected it: at most 17 significant digits
// (the first of them not zero), value = digits x 10^exponent.
struct DecimalNumber {
  static constexpr int kMaxDigits = 17;

  bool negative = false;
  char digits[kMaxDigits] = {};
  int digit_count = 0;
  std::int64_t exponent = 0;
};

// The nearest double to the number, then the nearest float to that: two
// roundings, both part of the conversion. No non-zero digit gives +0
// whatever the sign; beyond the ranges come infinities and signed zeros.
float decimal_to_float(const DecimalNumber& number);

// Reads one number into `dimension`, recording a bad or missing number only
// in the input state. When the state is already failed or ended, or the
// input ends before a number starts, the dimension is left as it was.
// Flushes `tied_output` before it waits for input.
void read_dimension(TextInput& in, TextOutput& tied_output, float& dimension);

// A measure in the general format with six significant digits.
struct MeasureText {
  char bytes[24];
  std::size_t length;

  std::string_view view() const { return {bytes, length}; }
};

MeasureText format_measure(float value);

void write_measure(TextOutput& out, float value);
