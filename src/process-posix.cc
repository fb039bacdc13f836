/*
 * Ends the process through POSIX _exit.
 */
#include <unistd.h>

#include "process.h"

void end_process(std::int32_t status) {
  // A waiting parent sees only the low byte: -126 arrives as 130.
  _exit(status);
}
