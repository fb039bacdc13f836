// The arithmetic environment that every result depends on.
#pragma once

// Sets rounding to nearest (ties to even), gradual underflow, and on x86 the
// x87 precision control to a 64-bit significand, whatever the process was
// started with. Enables no floating-point trap.
void set_arithmetic_environment();
