#include "fp_environment.h"

#include <cfenv>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
// Bits 8 and 9 of the x87 control word select the significand precision;
// both set means 64 bits. Some platforms start processes at 53 bits.
void set_x87_extended_precision() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>(control | 0x0300);
  asm volatile("fldcw %0" : : "m"(control));
}
#else
void set_x87_extended_precision() {}
#endif

// Subnormal operands and results must be kept, never flushed to zero. Other
// processors start with gradual underflow and nothing here changes that.
void keep_subnormals() {
#if defined(__SSE__) || defined(__x86_64__)
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x0040;
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
#endif
}

}  // namespace

void set_arithmetic_environment() {
  std::fesetround(FE_TONEAREST);
  set_x87_extended_precision();
  keep_subnormals();
}
