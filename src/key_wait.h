// The key wait: one key press read from the console's own input device, never
// from standard input, turned into the program's exit status.
#pragma once

#include <cstdint>

// The console's input device, opened once at start-up. A handle of -1 means
// the device could not be opened; every wait on it then fails at once.
struct ConsoleInput {
  int handle = -1;
};

// Opens the console input device (on POSIX the controlling terminal). Never
// reports a failure: the returned device is simply unusable.
ConsoleInput open_console_input();

// Closes the device; safe on a device that failed to open.
void close_console_input(ConsoleInput& console);

// Waits for one key press and returns its code: the character as a signed
// byte, 0 for a key without a character, -1 when the wait fails (also when
// the input mode cannot be given back). Writes and flushes nothing. The
// input mode given back is the one the wait found, or on a POSIX terminal
// the one in force when a stopped wait was brought back to the foreground;
// a mode that someone else set during the wait is left as it is.
int32_t wait_for_key(const ConsoleInput& console);
