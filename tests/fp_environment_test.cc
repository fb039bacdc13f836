#include "fp_environment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "measures.h"

namespace {

#if defined(__i386__) || defined(__x86_64__)
constexpr bool kHasX87 = true;

// Bits 8 and 9 of the x87 control word: 10 is a 53-bit significand, the
// precision Windows starts its processes with.
void start_at_53_bits() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~0x0300) | 0x0200);
  asm volatile("fldcw %0" : : "m"(control));
}
#else
constexpr bool kHasX87 = false;
void start_at_53_bits() {}
#endif

// Two exact squares whose sum lies so near a midpoint of doubles that
// rounding it to 64 bits first moves the double it ends as: 64 bits then 53
// give ...2a, a single rounding to 53 bits gives ...2b.
TEST(ArithmeticEnvironment, ExtendedStepsKeep64BitsWhateverTheProcessStartedWith) {
  if (!kHasX87 || !measures_detail::kLongDoubleIsExtended) GTEST_SKIP() << "no x87 unit here";
  start_at_53_bits();
  set_arithmetic_environment();
  const double sum =
      measures_detail::sum_of_squares_native(0x1.3154005bca88p+47, 0x1.73b84660b04p+86);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(sum), std::bit_cast<std::uint64_t>(0x1.73b84660b2a2ap+86))
      << std::hexfloat << sum;
}

#if defined(__SSE__) || defined(__x86_64__)
// Flush to zero (bit 15 of MXCSR) and denormals are zero (bit 6), as code
// built with -ffast-math sets them when it is loaded. Returns the register
// as it was.
unsigned start_flushing_subnormals() {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);
  return saved;
}
void restore_sse_control(unsigned saved) {
  _mm_setcsr(saved);
}
constexpr bool kHasSse = true;
#else
unsigned start_flushing_subnormals() {
  return 0;
}
void restore_sse_control(unsigned) {}
constexpr bool kHasSse = false;
#endif

// A subnormal dimension keeps its value: 1e-40 by 1 has the area
// 9.99995e-41 (the bits 0x000116C2), where flushed it would be 0.
TEST(ArithmeticEnvironment, SubnormalsAreKeptWhateverTheProcessStartedWith) {
  if (!kHasSse) GTEST_SKIP() << "no SSE control register here";
  const unsigned saved = start_flushing_subnormals();
  set_arithmetic_environment();
  const float area_of_subnormal = area(1.0f, 1e-40f);
  restore_sse_control(saved);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(area_of_subnormal), 0x000116C2u) << area_of_subnormal;
}

}  // namespace
