// The key wait on the Windows console: the console's own input device, with
// its input mode cleared for the length of the wait, read one key record at
// a time. A console control event that ends the process during the wait
// (Ctrl+Break, closing the console window) gives the mode back first.
#include <windows.h>

#include <cstdint>

#include "key_record.h"
#include "key_result.h"
#include "key_wait.h"

namespace {

// Kernel handles fit in 32 bits and may be truncated and sign-extended
// (Windows keeps them so for 32-bit and 64-bit processes to share), so the
// int of ConsoleInput holds one; INVALID_HANDLE_VALUE becomes -1.
int to_int(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE to_handle(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

KeyRecord plain_fields(const KEY_EVENT_RECORD& event) {
  return {event.bKeyDown != FALSE, event.wVirtualKeyCode, event.dwControlKeyState,
          static_cast<std::uint8_t>(event.uChar.AsciiChar)};
}

// Reads records until a key press ends the wait; -1 when a read fails first.
// Mouse, focus, menu and buffer-size records and key releases are passed
// over; a press counts once whatever its repeat count.
std::int32_t read_key_code(HANDLE console) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputA(console, &record, 1, &count)) return -1;
    if (count != 1 || record.EventType != KEY_EVENT) continue;
    const std::optional<KeyPress> press = press_of_record(plain_fields(record.Event.KeyEvent));
    if (!press) continue;
    if (const std::optional<std::int32_t> code = key_result(*press)) return *code;
  }
}

// The console and the mode that a control event during the wait gives back.
// The handler receives only the event, so these two live here. Only the
// waiting thread writes them, once, before it installs the handler; the
// thread the system starts in the process for an event comes after that
// install, through system calls that order the writes before it, so it
// reads both whole. The console handle stays open until the handler is
// removed.
struct ModeToGiveBack {
  HANDLE console = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};
ModeToGiveBack mode_on_interrupt;

// Ctrl+Break, closing the window, or any other control event: the wait's
// mode (no line input, no echo) must not outlive the process in a console
// that others go on using. Returning FALSE hands the event on to the next
// handler, the system's default, which ends the process as it would
// anywhere else, with the same status.
BOOL WINAPI give_mode_back_then_default(DWORD) {
  SetConsoleMode(mode_on_interrupt.console, mode_on_interrupt.mode);
  return FALSE;
}

}  // namespace

ConsoleInput open_console_input() {
  const HANDLE console =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return {to_int(console)};
}

void close_console_input(ConsoleInput& console) {
  if (console.handle != -1) CloseHandle(to_handle(console.handle));
  console.handle = -1;
}

std::int32_t wait_for_key(const ConsoleInput& console) {
  if (console.handle == -1) return -1;
  const HANDLE input = to_handle(console.handle);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved)) return -1;
  // Installed before the mode changes and removed only after it is given
  // back, so that no moment of the changed mode is left unguarded. Should
  // the install fail, the wait still waits: a key still ends it.
  mode_on_interrupt = {input, saved};
  const bool guarded = SetConsoleCtrlHandler(give_mode_back_then_default, TRUE) != FALSE;
  // No flags at all: no line editing, no echo, Ctrl+C an ordinary key, no
  // mouse or window records. Keys already waiting stay in the buffer.
  const std::int32_t code = SetConsoleMode(input, 0) ? read_key_code(input) : -1;
  // A mode that cannot be restored fails the wait: the key is lost with it.
  const bool restored = SetConsoleMode(input, saved) != FALSE;
  if (guarded) SetConsoleCtrlHandler(give_mode_back_then_default, FALSE);
  return restored ? code : -1;
}
