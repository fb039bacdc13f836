/*
 * Ends the process through Win32 ExitProcess.
 */
#include <windows.h>

#include "process.h"

void end_process(std::int32_t status) {
  // The cast wraps modulo 2^32, keeping all 32 bits: -1 becomes 0xFFFFFFFF.
  ExitProcess(static_cast<UINT>(status));
}
