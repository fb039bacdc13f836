#include "fp_environment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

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
  if (!kHasX87 || !measures_detail::has_native_extended()) GTEST_SKIP() << "no x87 unit here";
  start_at_53_bits();
  set_arithmetic_environment();
  const double sum =
      measures_detail::sum_of_squares_native(0x1.3154005bca88p+47, 0x1.73b84660b04p+86);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(sum), std::bit_cast<std::uint64_t>(0x1.73b84660b2a2ap+86))
      << std::hexfloat << sum;
}

}  // namespace
