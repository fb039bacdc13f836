#include <cerrno>
#include <csignal>
#include <cstdint>

#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include "byte_io.h"

namespace {

void* as_context(int fd) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

int as_fd(void* context) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(context));
}

// A stream left non-blocking (by a parent, or by a program that crashed on
// the same terminal) reports EAGAIN where a blocking one would wait: no
// error, the bytes or the room are coming. It is waited for with select(),
// which takes terminals on every system (macOS's poll() does not) and whose
// range the standard descriptors are always within; true once the stream
// is ready, or when the wait was interrupted.
bool wait_until_ready(int fd, bool for_writing) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(fd, &ready);
  fd_set* const readable = for_writing ? nullptr : &ready;
  fd_set* const writable = for_writing ? &ready : nullptr;
  return ::select(fd + 1, readable, writable, nullptr, nullptr) >= 0 || errno == EINTR;
}

bool retry_after(int fd, bool for_writing) {
  if (errno == EINTR) return true;
  return (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(fd, for_writing);
}

// An interrupted read is retried; an error counts as the end of the input.
std::size_t read_fd(void* context, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(as_fd(context), buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (!retry_after(as_fd(context), false)) return 0;
  }
}

bool write_fd(void* context, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(as_fd(context), bytes, size);
    if (count < 0 && retry_after(as_fd(context), true)) continue;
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

// Ignored, the signals leave their errors to the write: EPIPE and EFBIG.
void ignore_failed_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Pages of their own rather than the heap's: the heap would grow by the
// buffers' whole size, its bookkeeping written beyond their end.
void* allocate_stream_memory(std::size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}
