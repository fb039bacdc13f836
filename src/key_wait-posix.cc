// The key wait on a POSIX terminal: the controlling terminal is put in a raw
// input mode for the length of the wait, read through the key decoder, and
// given back its mode.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "key_decode.h"
#include "key_result.h"
#include "key_wait.h"

namespace {

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits up to timeout_ms for input. True when a byte can be read; a hangup
// or error without data, or a timeout, is false (told apart by `timed_out`).
bool wait_readable(int fd, int timeout_ms, bool& timed_out) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int64_t left = deadline - now_ms();
    const int n = poll(&p, 1, left > 0 ? int(left) : 0);
    if (n < 0 && errno == EINTR) continue;
    timed_out = n == 0;
    return n > 0 && (p.revents & POLLIN) != 0;
  }
}

int read_byte(int fd) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return kFeedFailed;  // end of file or error
  }
}

// The ByteFeed over the terminal: a blocking read for the first byte of a
// press, a bounded poll before each further one.
int next_tty_byte(void* context, int timeout_ms) {
  const int fd = *static_cast<const int*>(context);
  if (timeout_ms >= 0) {
    bool timed_out = false;
    if (!wait_readable(fd, timeout_ms, timed_out)) return timed_out ? kFeedTimedOut : kFeedFailed;
  }
  return read_byte(fd);
}

bool set_mode(int fd, const termios& mode) {
  // TCSANOW, never a flushing variant: keys typed ahead must survive.
  while (tcsetattr(fd, TCSANOW, &mode) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Every byte as typed, one at a time: no line editing, echo, signal keys,
// flow control or input translation. Output processing is left alone.
termios raw_input_mode(termios mode) {
  mode.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                            ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
#ifdef IUCLC
  mode.c_iflag &= ~tcflag_t(IUCLC);
#endif
  mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
#ifdef ECHOCTL
  mode.c_lflag &= ~tcflag_t(ECHOCTL | ECHOPRT | ECHOKE);
#endif
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Decodes presses until one ends the wait; -1 when the terminal fails first.
int32_t read_key_code(int fd) {
  int handle = fd;
  const ByteFeed feed{next_tty_byte, &handle};
  for (;;) {
    const std::optional<KeyPress> press = decode_key(feed);
    if (!press) return -1;
    if (const std::optional<int32_t> code = key_result(*press)) return *code;
  }
}

}  // namespace

ConsoleInput open_console_input() {
  int fd = -1;
  do {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return {fd};
}

void close_console_input(ConsoleInput& console) {
  if (console.handle >= 0) close(console.handle);
  console.handle = -1;
}

int32_t wait_for_key(const ConsoleInput& console) {
  const int fd = console.handle;
  if (fd < 0) return -1;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return -1;
  if (!set_mode(fd, raw_input_mode(saved))) return -1;
  const int32_t code = read_key_code(fd);
  // A mode that cannot be restored fails the wait: the key is lost with it.
  return set_mode(fd, saved) ? code : -1;
}
