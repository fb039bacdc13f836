// The key wait on a POSIX terminal: the controlling terminal is put in a raw
// input mode for the length of the wait, read through the key decoder, and
// given back its mode, also when a signal stops or ends the process during
// the wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "key_decode.h"
#include "key_result.h"
#include "key_wait.h"
#include "signal_shared.h"

namespace {

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One wait of at most `left_ms` (-1: no limit) for input on fd: above 0 when
// readable, 0 on a timeout, below 0 on an error. select(), because poll()
// does not work on terminal devices everywhere; but select() cannot watch a
// descriptor at or above FD_SETSIZE (a process started with that many open),
// and poll() can where it works on terminals.
int wait_once(int fd, int64_t left_ms) {
  if (fd >= FD_SETSIZE) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, int(left_ms));
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval pause{time_t(left_ms / 1000), suseconds_t(left_ms % 1000 * 1000)};
  return select(fd + 1, &readable, nullptr, nullptr, left_ms < 0 ? nullptr : &pause);
}

// Waits up to timeout_ms for input. True when a byte can be read (or the
// read would report a hangup); a timeout is false with `timed_out` set.
bool wait_readable(int fd, int timeout_ms, bool& timed_out) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    const int64_t left = deadline > now_ms() ? deadline - now_ms() : 0;
    const int n = wait_once(fd, left);
    if (n < 0 && errno == EINTR) continue;
    timed_out = n == 0;
    return n > 0;
  }
}

// A descriptor left non-blocking has no byte yet: that is no failure, the
// byte is waited for.
int read_byte(int fd) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        (wait_once(fd, -1) >= 0 || errno == EINTR)) {
      continue;
    }
    return kFeedFailed;  // end of file or error
  }
}

// The terminal as a ByteFeed. The first `typed_ahead` bytes were already
// waiting when the wait set its mode, so line mode translated them as they
// arrived; carriage-return mapping, when it was on, made Enter a line feed.
struct TerminalFeed {
  int fd;
  int typed_ahead;
  bool enter_became_line_feed;
};

// A blocking read for the first byte of a press, a bounded wait before each
// further one.
int next_tty_byte(void* context, int timeout_ms) {
  TerminalFeed& feed = *static_cast<TerminalFeed*>(context);
  if (timeout_ms >= 0) {
    bool timed_out = false;
    if (!wait_readable(feed.fd, timeout_ms, timed_out)) {
      return timed_out ? kFeedTimedOut : kFeedFailed;
    }
  }
  const int byte = read_byte(feed.fd);
  if (byte < 0 || feed.typed_ahead == 0) return byte;
  --feed.typed_ahead;
  return byte == '\n' && feed.enter_became_line_feed ? '\r' : byte;
}

// Bytes the terminal holds for reading; 0 when it cannot tell.
int pending_bytes(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

bool set_mode(int fd, const termios& mode) {
  // TCSANOW, never a flushing variant: keys typed ahead must survive.
  while (tcsetattr(fd, TCSANOW, &mode) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Who holds the terminal, as tcgetpgrp() tells. A terminal that cannot name
// its foreground process group (a device that is no terminal, or one that
// has been hung up) has no foreground to wait for: no stop would ever be
// continued by bringing the process there.
enum class Owner { kThisProcess, kAnotherGroup, kNobody };

Owner terminal_owner(int fd) {
  const pid_t group = tcgetpgrp(fd);
  if (group <= 0) return Owner::kNobody;
  return group == getpgrp() ? Owner::kThisProcess : Owner::kAnotherGroup;
}

bool in_foreground(int fd) {
  return terminal_owner(fd) == Owner::kThisProcess;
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

// A terminal's driver may keep control flags and speeds other than those
// asked for (a pseudo-terminal has no line speed to set), so those are taken
// as the terminal holds them once the wait's mode is set. The rest stays as
// asked: a mode that another process sets right after the wait's is theirs,
// and must not be mistaken for the wait's own.
void keep_driver_settings(termios& wanted, const termios& held) {
  wanted.c_cflag = held.c_cflag;
  cfsetispeed(&wanted, cfgetispeed(&held));
  cfsetospeed(&wanted, cfgetospeed(&held));
}

// ---- signals during the wait -------------------------------------------------
// Everything a handler calls is async-signal-safe: tcgetpgrp, getpgrp,
// tcgetattr, tcsetattr, cfgetispeed, cfgetospeed, cfsetispeed, cfsetospeed,
// sigaction, sigprocmask, raise.

// The terminal of the wait in progress and its two modes.
struct WaitModes {
  int fd;
  termios saved{};     // the mode of the terminal's owner, given back after the wait
  termios raw{};       // the wait's own mode, as the terminal holds it
  bool taken = false;  // the wait has set its mode at least once
};

// Puts the wait's mode in force, only while the process owns the terminal:
// in the background the mode belongs to whoever is in the foreground. A mode
// found there other than the wait's own is the owner's (the one in force when
// the wait began, or one set while the wait was stopped), so it is the mode to
// give back, and the raw mode is made from it.
bool take_mode(WaitModes& wait) {
  termios current{};
  if (!in_foreground(wait.fd) || tcgetattr(wait.fd, &current) != 0) return false;
  if (!wait.taken || !same_mode(current, wait.raw)) {
    wait.saved = current;
    wait.raw = raw_input_mode(current);
  }
  if (!set_mode(wait.fd, wait.raw)) return false;
  wait.taken = true;
  termios held{};
  if (tcgetattr(wait.fd, &held) == 0) keep_driver_settings(wait.raw, held);
  return true;
}

// Gives the terminal back the saved mode, only where the wait's own mode is
// in force and the process owns the terminal: a mode set by anyone else, and
// the terminal of a process in the background, are not the wait's to change.
// False when the terminal fails.
bool give_mode_back(const WaitModes& wait) {
  termios current{};
  if (!wait.taken) return true;
  if (tcgetattr(wait.fd, &current) != 0) return false;
  if (!in_foreground(wait.fd) || !same_mode(current, wait.raw)) return true;
  return set_mode(wait.fd, wait.saved);
}

// A signal handler is given nothing but the signal number, so this pointer
// is the one way for it to reach the wait's terminal. It points to the
// waiting function's own WaitModes and is set only while the handlers are
// installed; the waiting function itself touches the modes only while the
// handlers' signals are blocked.
SignalSharedPointer<WaitModes> active_wait;

// The signals whose default action ends the process and that another
// process may send at any time. The faults a processor raises (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGABRT, SIGPIPE, SIGALRM, SIGTERM,
    SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,  // where it exists, it ends the process; SIGIO elsewhere does not
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The signals that stop the process by default: SIGTSTP from another
// process (the raw mode turns the terminal's own suspend key off), SIGTTIN
// and SIGTTOU when the wait runs in the background.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Calls f(sig) for every signal the wait watches.
template <typename F>
void for_each_watched_signal(F f) {
  for (const int sig : kEndingSignals) f(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);  // real-time: end by default
#endif
  for (const int sig : kStopSignals) f(sig);
  f(SIGCONT);
}

// Sets a disposition, with every signal blocked while a handler runs so that
// handlers never interrupt each other.
void set_action(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// The wait's mode again, after a stop; or for the first time, when a
// continue comes before the wait has set it.
void take_mode_again() {
  if (WaitModes* wait = active_wait.load()) take_mode(*wait);
}

// The default action of `sig`, taken now. The signal is blocked while its
// handler runs, so it is raised first and acts when unblocked.
void take_default_action(int sig) {
  set_action(sig, SIG_DFL);
  raise(sig);
  unblock(sig);
}

void on_continue(int) {
  const int saved_errno = errno;
  take_mode_again();
  errno = saved_errno;
}

// Gives the terminal its saved mode, then lets the signal do what it does by
// default.
void on_watched_signal(int sig) {
  const int saved_errno = errno;
  if (const WaitModes* wait = active_wait.load()) give_mode_back(*wait);
  take_default_action(sig);
  // Reached only when the default action stopped the process and it has
  // been continued (or when the system ignored the stop): the wait goes on.
  set_action(sig, on_watched_signal);
  take_mode_again();
  errno = saved_errno;
}

// Blocks every watched signal, keeping the previous mask in `previous`.
void block_watched(sigset_t& previous) {
  sigset_t watched;
  sigemptyset(&watched);
  for_each_watched_signal([&](int sig) { sigaddset(&watched, sig); });
  sigprocmask(SIG_BLOCK, &watched, &previous);
}

// Installs the wait's handlers where the disposition is the default one: a
// signal the process was started with ignored stays ignored. Returns the
// signals it took over. Called with the watched signals blocked.
sigset_t take_over_signals(WaitModes& wait) {
  active_wait.store(&wait);
  sigset_t taken;
  sigemptyset(&taken);
  for_each_watched_signal([&](int sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    set_action(sig, sig == SIGCONT ? on_continue : on_watched_signal);
    sigaddset(&taken, sig);
  });
  return taken;
}

// Gives the signals back their default dispositions. Called with the watched
// signals blocked, so that one pending now acts only after this.
void give_back_signals(const sigset_t& taken) {
  for_each_watched_signal([&](int sig) {
    if (sigismember(&taken, sig) == 1) set_action(sig, SIG_DFL);
  });
  active_wait.store(nullptr);
}

// Decodes presses until one ends the wait; -1 when the terminal fails first.
int32_t read_key_code(TerminalFeed& terminal) {
  const ByteFeed feed{next_tty_byte, &terminal};
  CarriedByte carried;
  for (;;) {
    const std::optional<KeyPress> press = decode_key(feed, carried);
    if (!press) return -1;
    if (const std::optional<int32_t> code = key_result(*press)) return *code;
  }
}

// Whether SIGTTIN can stop the process: not where it is ignored or blocked.
bool input_stop_possible() {
  struct sigaction action {};
  sigset_t blocked;
  if (sigaction(SIGTTIN, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
    return false;
  }
  const bool ignored = (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
  return !ignored && sigismember(&blocked, SIGTTIN) != 1;
}

// Stops the process until it is in the terminal's foreground, as a reader of
// the terminal in the background is stopped: a read of nothing there makes
// the system send SIGTTIN to the process group and retry the read once the
// group is continued, or fail it where that stop cannot happen (SIGTTIN
// ignored or blocked, or an orphaned process group, whose stops the system
// discards). False then: the wait fails and touches nothing. Only a terminal
// that names another process group as its foreground stops the process; one
// that names none is no terminal for the wait, and nobody is signalled.
bool wait_for_foreground(int fd) {
  for (;;) {
    const Owner owner = terminal_owner(fd);
    if (owner == Owner::kThisProcess) return true;
    if (owner == Owner::kNobody || !input_stop_possible()) return false;
    char none = 0;
    const ssize_t n = read(fd, &none, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    const Owner after_read = terminal_owner(fd);
    if (after_read != Owner::kAnotherGroup) return after_read == Owner::kThisProcess;
    // A system that lets a read of nothing pass in the background: the stop
    // is sent from here instead. Still in the background after it, the stop
    // was discarded, and another one would be too.
    kill(0, SIGTTIN);
    return in_foreground(fd);
  }
}

// Returns once the process is in the terminal's foreground with the watched
// signals blocked (the previous mask in `previous`), so that no stop can move
// it to the background before the wait has taken the mode; false when it
// cannot get there.
bool block_in_foreground(int fd, sigset_t& previous) {
  for (;;) {
    if (!wait_for_foreground(fd)) return false;
    block_watched(previous);
    if (in_foreground(fd)) return true;
    sigprocmask(SIG_SETMASK, &previous, nullptr);  // stopped and put in the background meanwhile
  }
}

// The terminal's descriptor must not take the number of a closed standard
// stream, or reads and writes meant for that stream would reach the
// terminal. It moves above them and the number is closed again.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

}  // namespace

ConsoleInput open_console_input() {
  int fd = -1;
  do {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return {above_standard_streams(fd)};
}

void close_console_input(ConsoleInput& console) {
  if (console.handle >= 0) close(console.handle);
  console.handle = -1;
}

int32_t wait_for_key(const ConsoleInput& console) {
  const int fd = console.handle;
  if (fd < 0) return -1;
  sigset_t previous;
  if (!block_in_foreground(fd, previous)) return -1;
  WaitModes modes{fd};
  const sigset_t taken = take_over_signals(modes);
  // Counted before the switch: what is waiting now was typed in line mode.
  const int typed_ahead = pending_bytes(fd);
  const bool switched = take_mode(modes);
  TerminalFeed terminal{fd, typed_ahead, (modes.saved.c_iflag & (ICRNL | IGNCR)) == ICRNL};
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  int32_t code = switched ? read_key_code(terminal) : -1;

  // Signals stay blocked until the mode is back and the handlers are gone,
  // so that none can set the raw mode again after the wait.
  block_watched(previous);
  // A mode that cannot be restored fails the wait: the key is lost with it.
  if (!give_mode_back(modes)) code = -1;
  give_back_signals(taken);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return code;
}
