// The standard streams on Windows: the process's standard handles read and
// written with ReadFile and WriteFile. The text rules (carriage return and
// line feed, Ctrl+Z) are the text layer's, so nothing here translates bytes.
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "byte_io.h"

namespace {

// The largest count one ReadFile or WriteFile takes.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Older consoles fail a read whose buffer does not fit their 64 KiB shared
// heap; a typed line is far shorter than this anyway.
constexpr std::size_t kMaxConsoleRead = 16384;

HANDLE as_handle(void* context) {
  return static_cast<HANDLE>(context);
}

// An error counts as the end of the input; so does a pipe whose writer has
// gone. A line read from the console comes with its carriage return and
// line feed, and Ctrl+Z then Enter comes as an empty read or as the byte 26,
// which ends the input either way.
std::size_t read_at_most(void* context, char* buffer, std::size_t size, std::size_t most) {
  DWORD count = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(size, most));
  if (!ReadFile(as_handle(context), buffer, wanted, &count, nullptr)) return 0;
  return count;
}

std::size_t read_handle(void* context, char* buffer, std::size_t size) {
  return read_at_most(context, buffer, size, kMaxTransfer);
}

std::size_t read_console(void* context, char* buffer, std::size_t size) {
  return read_at_most(context, buffer, size, kMaxConsoleRead);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != FALSE;
}

// A pipe whose reader has gone fails the write (no signal is raised here).
bool write_handle(void* context, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!WriteFile(as_handle(context), bytes, wanted, &count, nullptr) || count == 0) return false;
    bytes += count;
    size -= count;
  }
  return true;
}

}  // namespace

ByteSource standard_input() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return {is_console(input) ? read_console : read_handle, input};
}

ByteSink standard_output() {
  return {write_handle, GetStdHandle(STD_OUTPUT_HANDLE)};
}

ByteSink standard_error() {
  return {write_handle, GetStdHandle(STD_ERROR_HANDLE)};
}

// A console screen buffer is the one handle with a console mode; the null
// device, though a character device too, has none and is buffered.
bool standard_output_is_console() {
  return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

// A write to a pipe whose reader has gone, or past a file-size limit, fails
// with an error and raises nothing, so there is nothing to turn off.
void ignore_failed_write_signals() {}

void* allocate_stream_memory(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}
