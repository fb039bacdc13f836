// Compares floats bit for bit, so that the sign of a zero and of a NaN count.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ios>

inline ::testing::AssertionResult same_bits(float expected, float actual) {
  if (std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hexfloat << "expected " << expected << ", got " << actual;
}
