#include <cerrno>
#include <csignal>
#include <cstdint>

#include <unistd.h>

#include "byte_io.h"

namespace {

void* as_context(int fd) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

int as_fd(void* context) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(context));
}

// An interrupted read is retried; an error counts as the end of the input.
std::size_t read_fd(void* context, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(as_fd(context), buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return 0;
  }
}

bool write_fd(void* context, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(as_fd(context), bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

ByteSource standard_input() {
  return {read_fd, as_context(STDIN_FILENO)};
}

ByteSink standard_output() {
  return {write_fd, as_context(STDOUT_FILENO)};
}

ByteSink standard_error() {
  return {write_fd, as_context(STDERR_FILENO)};
}

bool standard_output_is_console() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void ignore_broken_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}
