// The key wait on a POSIX terminal: the controlling terminal is put in a raw
// input mode for the length of the wait, read through the key decoder, and
// given back its mode, also when a signal stops or ends the process during
// the wait.
#ifdef __APPLE__
#define _DARWIN_UNLIMITED_SELECT 1  // a select set of any size, before any header
#endif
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
#include <csignal>
#include <iterator>
#include <memory>
#include <new>

#include "key_decode.h"
#include "key_result.h"
#include "key_wait.h"

namespace {

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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
constexpr tcflag_t kRawClearedInput = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                      IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL
#ifdef IUCLC
                                      | IUCLC
#endif
    ;
constexpr tcflag_t kRawClearedLocal = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN
#ifdef ECHOCTL
                                      | ECHOCTL | ECHOPRT | ECHOKE
#endif
    ;

termios raw_input_mode(termios mode) {
  mode.c_iflag &= ~kRawClearedInput;
  mode.c_lflag &= ~kRawClearedLocal;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Whether `a` and `b` agree on everything the wait's mode sets.
bool same_raw_settings(const termios& a, const termios& b) {
  return (a.c_iflag & kRawClearedInput) == (b.c_iflag & kRawClearedInput) &&
         (a.c_lflag & kRawClearedLocal) == (b.c_lflag & kRawClearedLocal) &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// A terminal's driver may keep flags and speeds other than those asked for
// (a pseudo-terminal has no line speed to set; another driver may keep a
// flag of its own), so those are taken as the terminal holds them once the
// wait's mode is set, where it holds everything the wait sets: that is the
// wait's own mode, the one to find in force when it gives the saved mode
// back. The control characters stay as asked: no driver changes them, and a
// change of them found here comes from another process that set its mode
// right after the wait's. That mode is theirs, as is one held without what
// the wait set: the wait's stays as asked, and is not found in force later.
// (One that another process sets in that instant changing only flags is
// taken for the driver's.)
void keep_driver_settings(termios& wanted, const termios& held) {
  if (!same_raw_settings(wanted, held)) return;
  termios kept = held;
  std::copy(std::begin(wanted.c_cc), std::end(wanted.c_cc), kept.c_cc);
  wanted = kept;
}

// ---- signals during the wait -------------------------------------------------
// The handler only records: every other step runs in ordinary code, with the
// watched signals blocked except inside the calls where the wait sleeps (for
// input, and for a hang-up's signal), and SIGCONT alone in the pause before
// a stop (below). A signal is let in there, recorded, and acted on once the
// sleep returns. The one other place where they come in is a stop of the
// wait in the background, which runs with the dispositions from before the
// wait (see stop_until_foreground).

// The signals whose default action ends the process and that another
// process may send at any time.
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

// The signals a processor fault raises; sent by kill, they end the process
// like the others. A fault of the program's own cannot reach the handler:
// these are blocked except inside the sleep, which runs no instruction of
// the program, and the system ends a process at once at a fault whose
// signal is blocked. Should one reach it all the same, the handler is the
// default again as it runs (SA_RESETHAND), so the faulting instruction,
// run again, ends the process by the signal instead of looping.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

// The signals that stop the process by default: SIGTSTP from another
// process (the raw mode turns the terminal's own suspend key off), SIGTTIN
// and SIGTTOU when the wait runs in the background.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool is_fault_signal(int sig) {
  return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), sig) !=
         std::end(kFaultSignals);
}

// Calls f(sig) for every signal the wait watches.
template <typename F>
void for_each_watched_signal(F f) {
  for (const int sig : kEndingSignals) f(sig);
  for (const int sig : kFaultSignals) f(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);  // real-time: end by default
#endif
  for (const int sig : kStopSignals) f(sig);
  f(SIGCONT);
}

// Every watched signal, for the mask of the wait.
sigset_t watched_signals() {
  sigset_t watched;
  sigemptyset(&watched);
  for_each_watched_signal([&](int sig) { sigaddset(&watched, sig); });
  return watched;
}

bool is_stop_signal(int sig) {
  return std::find(std::begin(kStopSignals), std::end(kStopSignals), sig) != std::end(kStopSignals);
}

// How many real-time signals there can be. The C library may keep the first
// few for itself, so that SIGRTMIN is known only when the program runs (with
// the GNU C library); the system's own range bounds them.
#if defined(__SIGRTMIN) && defined(__SIGRTMAX)
constexpr int kRealTimeBound = __SIGRTMAX - __SIGRTMIN + 1;
#elif defined(SIGRTMIN)
constexpr int kRealTimeBound = SIGRTMAX - SIGRTMIN + 1;
#else
constexpr int kRealTimeBound = 0;
#endif

constexpr std::size_t kWatchedBound = std::size(kEndingSignals) + std::size(kFaultSignals) +
                                      std::size(kStopSignals) + 1 + kRealTimeBound;

// The record of the signals that came and have not been acted on yet: a slot
// for every signal the wait watches, which holds when the signal last came,
// as an arrival number (1 for the first to come after the record was last
// empty, and so on; 0 for none). A handler is given nothing but the signal's
// number, so the record must be reachable from it. The order of arrival is
// what a stop and a continue need: a continue cancels the stops that came
// before it, not those after it.
struct SignalRecord {
  int watched[kWatchedBound];  // the signals, set before any handler is
  std::size_t count;
  volatile std::sig_atomic_t arrival[kWatchedBound];
  volatile std::sig_atomic_t last;  // the last arrival number given
};

SignalRecord record;

// The slot of `sig` in the record, or -1 for a signal the wait does not watch.
int slot_of(int sig) {
  for (std::size_t i = 0; i < record.count; ++i) {
    if (record.watched[i] == sig) return int(i);
  }
  return -1;
}

// Writing the arrival is all the handler does: it makes no call, and every
// signal is blocked while it runs, so the arrival numbers it gives are in
// the order the signals came.
void record_signal(int sig) {
  const int slot = slot_of(sig);
  if (slot < 0) return;
  const std::sig_atomic_t next = record.last + 1;
  record.last = next;
  record.arrival[slot] = next;
}

// Whether a continue has been recorded after the arrival `since`.
bool continued_after(std::sig_atomic_t since) {
  const int slot = slot_of(SIGCONT);
  return slot >= 0 && record.arrival[slot] > since;
}

// Takes `sig` off the record without acting on it.
void forget_recorded(int sig) {
  const int slot = slot_of(sig);
  if (slot >= 0) record.arrival[slot] = 0;
}

// A signal removed from the record: its number (0 for none) and its arrival.
struct Recorded {
  int sig;
  std::sig_atomic_t arrival;
};

// Drops each stop that a continue came after, as the system drops a pending
// stop when a continue comes; a stop that came after the continue stays.
void drop_continued_stops() {
  for (std::size_t i = 0; i < record.count; ++i) {
    if (record.arrival[i] != 0 && is_stop_signal(record.watched[i]) &&
        continued_after(record.arrival[i])) {
      record.arrival[i] = 0;
    }
  }
}

// The slot of the lowest-numbered signal recorded, or -1 for none. Signals
// recorded together were pending together, and the system delivers the
// lowest first; their arrival numbers say the same on a kernel, but not
// under an emulator that runs the handlers of a batch in an order of its
// own.
int lowest_recorded_slot() {
  int lowest = -1;
  for (std::size_t i = 0; i < record.count; ++i) {
    if (record.arrival[i] != 0 && (lowest < 0 || record.watched[i] < record.watched[lowest])) {
      lowest = int(i);
    }
  }
  return lowest;
}

// The signal to act on next, removed from the record, once the stops that a
// continue cancelled are gone. Called with the watched signals blocked.
Recorded pop_next_to_act_on() {
  drop_continued_stops();
  const int next = lowest_recorded_slot();
  if (next < 0) {
    record.last = 0;  // empty: the numbers start again
    return {0, 0};
  }
  const Recorded popped{record.watched[next], record.arrival[next]};
  record.arrival[next] = 0;
  return popped;
}

// Records `sig` from now on, with every signal blocked while the handler
// runs. No SA_RESTART: the sleep must come back to have the signal acted on.
void set_recording(int sig) {
  struct sigaction action {};
  action.sa_handler = record_signal;
  action.sa_flags = is_fault_signal(sig) ? SA_RESETHAND : 0;
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void set_default(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void set_blocked(int sig, bool blocked) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

// The signals of a wait: the mask from before it, the mask it sleeps with,
// and the signals it catches with the recording handler.
struct WaitSignals {
  sigset_t before;
  sigset_t sleeping;
  sigset_t caught;
  struct sigaction continue_before;  // SIGCONT's disposition at the start
};

// Empties the record and gives each watched signal its slot, as far as the
// slots go.
void start_record() {
  record.count = 0;
  record.last = 0;
  for_each_watched_signal([&](int sig) {
    if (record.count == kWatchedBound) return;  // not watched: no slot for it
    record.watched[record.count] = sig;
    record.arrival[record.count] = 0;
    ++record.count;
  });
}

// The mask the wait sleeps with: the one from before it, with SIGCONT let
// in even where it was blocked at the start, since the wait must learn of a
// continue to set its mode again.
void set_sleeping_mask(WaitSignals& signals) {
  signals.sleeping = signals.before;
  sigdelset(&signals.sleeping, SIGCONT);
}

// Catches each watched signal that has a slot in the record and the default
// disposition: a signal the process was started with ignored stays ignored.
// SIGCONT is the exception: the system continues a stopped process whatever
// its disposition, and the wait must learn of that to set its mode again.
// Called with the watched signals blocked.
void catch_watched_signals(WaitSignals& signals) {
  sigemptyset(&signals.caught);
  signals.continue_before = {};
  sigaction(SIGCONT, nullptr, &signals.continue_before);
  for_each_watched_signal([&](int sig) {
    if (slot_of(sig) < 0) return;
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) return;
    const bool by_default = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!by_default && sig != SIGCONT) return;
    set_recording(sig);
    sigaddset(&signals.caught, sig);
  });
}

// Gives the signals the wait catches back the dispositions they had before
// it.
void restore_dispositions(const WaitSignals& signals) {
  for_each_watched_signal([&](int sig) {
    if (sigismember(&signals.caught, sig) != 1) return;
    if (sig == SIGCONT) {
      sigaction(SIGCONT, &signals.continue_before, nullptr);
    } else {
      set_default(sig);
    }
  });
}

// Catches again the signals whose dispositions restore_dispositions gave
// back.
void catch_again(const WaitSignals& signals) {
  for_each_watched_signal([&](int sig) {
    if (sigismember(&signals.caught, sig) == 1) set_recording(sig);
  });
}

// The terminal of the wait in progress and its two modes.
struct WaitModes {
  int fd;
  termios saved{};           // the mode of the terminal's owner, given back after the wait
  termios raw{};             // the wait's own mode, as the terminal holds it
  bool raw_was_set = false;  // the wait has set its mode at least once
};

// How a change of mode went: made, refused because the process is in the
// background (the mode there belongs to whoever is in the foreground), or
// failed.
enum class ModeChange { kMade, kInBackground, kFailed };

// Sets `mode` only while the process is in the terminal's foreground, in one
// step with the check: the system itself refuses a background process's
// change where SIGTTOU can stop it, so SIGTTOU is let in for this one call.
// The system then sends SIGTTOU to the process group and the call fails
// (EINTR, its handler having recorded it; EIO in an orphaned group); the
// stop it stands for is the wait's next stop in the background, so that
// record is dropped (a SIGTTOU that another process sends in that instant
// goes with it). A check made before the call instead would let a stop and
// a continue in the background come between the two. Where SIGTTOU was
// ignored or blocked at the start the system lets every change through: the
// check before the call is all there is.
ModeChange set_mode_in_foreground(int fd, const termios& mode, const WaitSignals& signals) {
  const bool checked =
      sigismember(&signals.caught, SIGTTOU) == 1 && sigismember(&signals.before, SIGTTOU) != 1;
  if (!checked) {
    if (terminal_owner(fd) == Owner::kAnotherGroup) return ModeChange::kInBackground;
    return set_mode(fd, mode) ? ModeChange::kMade : ModeChange::kFailed;
  }
  for (;;) {
    set_blocked(SIGTTOU, false);
    const int result = tcsetattr(fd, TCSANOW, &mode);
    const int error = errno;
    set_blocked(SIGTTOU, true);
    if (result == 0) return ModeChange::kMade;
    // The SIGTTOU of a refused call stands for no stop of its own: back in
    // the foreground the call is made again, and in the background the
    // wait's next read stops it.
    forget_recorded(SIGTTOU);
    const Owner owner = terminal_owner(fd);
    if (error == EINTR && owner == Owner::kThisProcess) continue;
    return owner == Owner::kAnotherGroup ? ModeChange::kInBackground : ModeChange::kFailed;
  }
}

// A mode found in force other than the wait's own is the owner's (the one in
// force when the wait began, or one set while the wait was stopped), so it
// is the mode to give back, and the raw mode is made from it.
void adopt_owners_mode(WaitModes& modes, const termios& current) {
  if (modes.raw_was_set && same_mode(current, modes.raw)) return;
  modes.saved = current;
  modes.raw = raw_input_mode(current);
}

// Puts the wait's mode in force, only while the process owns the terminal:
// in the background the mode belongs to whoever is in the foreground, and
// the wait sets its own once it is there again.
ModeChange set_raw_mode(WaitModes& modes, const WaitSignals& signals) {
  const Owner owner = terminal_owner(modes.fd);
  if (owner == Owner::kAnotherGroup) return ModeChange::kInBackground;
  termios current{};
  if (owner == Owner::kNobody || tcgetattr(modes.fd, &current) != 0) return ModeChange::kFailed;
  adopt_owners_mode(modes, current);
  const ModeChange change = set_mode_in_foreground(modes.fd, modes.raw, signals);
  if (change != ModeChange::kMade) return change;
  modes.raw_was_set = true;
  termios held{};
  if (tcgetattr(modes.fd, &held) == 0) keep_driver_settings(modes.raw, held);
  return change;
}

// Gives the terminal back the saved mode, only where the wait's own mode is
// in force: a mode set by anyone else is not the wait's to change. In the
// foreground the change is made in one step with the check that the process
// is still there; moved to the background meanwhile, it looks again. In the
// background, the wait's mode still in force was left there by whoever took
// the foreground without setting a mode of its own (a shell that mends
// nothing when its job stops): nobody else has set one, and the saved mode
// is given back with SIGTTOU blocked, which the system lets through, so that
// the user does not meet the raw mode at the shell. False when the terminal
// fails, and when it cannot say who owns it (the process has lost it as its
// controlling terminal): the mode is then left as it is, and cannot be said
// to be given back.
bool give_mode_back(const WaitModes& modes, const WaitSignals& signals) {
  if (!modes.raw_was_set) return true;
  for (;;) {
    termios current{};
    if (tcgetattr(modes.fd, &current) != 0) return false;
    const Owner owner = terminal_owner(modes.fd);
    if (owner == Owner::kNobody) return false;
    if (!same_mode(current, modes.raw)) return true;
    if (owner == Owner::kAnotherGroup) return set_mode(modes.fd, modes.saved);
    const ModeChange change = set_mode_in_foreground(modes.fd, modes.saved, signals);
    if (change != ModeChange::kInBackground) return change == ModeChange::kMade;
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
// it to the background before the wait has set its mode; false when it
// cannot get there.
bool block_in_foreground(int fd, sigset_t& previous) {
  const sigset_t watched = watched_signals();
  for (;;) {
    if (!wait_for_foreground(fd)) return false;
    sigprocmask(SIG_BLOCK, &watched, &previous);
    if (in_foreground(fd)) return true;
    sigprocmask(SIG_SETMASK, &previous, nullptr);  // stopped and put in the background meanwhile
  }
}

// A wait in progress: its terminal's modes and its signals.
struct Wait {
  WaitModes modes;
  WaitSignals signals;
  bool hang_up_signal_awaited = false;
};

// Whether a continue has come since the last sleep: blocked outside it, it
// waits there to be recorded.
bool continue_pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Whether a continue comes after the stop that came as `stop` was recorded,
// looked for during a millisecond with SIGCONT alone let in. A stop sent
// again with kill() discards a pending continue, as any stop does, so a
// continue that comes just after the stop must be seen before the stop is
// sent again; a stop and a continue sent together come well within that
// millisecond. Left is a continue that comes between the last look (at
// what is pending) and the system's taking of the stop sent, one system
// call later, a millisecond after the stop: that one is lost, and the
// process stays stopped until the next.
bool continued_soon_after(std::sig_atomic_t stop) {
  sigset_t only_continue;
  sigfillset(&only_continue);
  sigdelset(&only_continue, SIGCONT);
  const timespec grace{0, 1000000};
  pselect(0, nullptr, nullptr, nullptr, &grace, &only_continue);  // a continue ends it, recorded
  return continued_after(stop) || continue_pending();
}

// Does the default action of a recorded signal, now: a signal the process
// sends itself with kill() is never refused, even with the queue of
// real-time signals full, and acts as soon as it is unblocked. Back here
// after a stop (or a stop that the system discarded), the signal is
// recorded again. A stop that a continue came after is not done: the
// continue cancels it.
void do_default_action(Recorded recorded) {
  const int sig = recorded.sig;
  const pid_t self = getpid();  // asked before the last look for a continue: a call fewer after it
  set_default(sig);
  if (!is_stop_signal(sig) || !continued_soon_after(recorded.arrival)) {
    kill(self, sig);
    set_blocked(sig, false);
    set_blocked(sig, true);
  }
  set_recording(sig);
}

// Acts on each signal recorded, the lowest first: a continue sets
// the wait's mode again; a stop or an ending signal gives the mode back
// first and then does its default action, after which only a stop comes
// back here, to set the mode again.
void act_on_recorded(Wait& wait) {
  for (Recorded next; (next = pop_next_to_act_on()).sig != 0;) {
    if (next.sig != SIGCONT) {
      give_mode_back(wait.modes, wait.signals);
      do_default_action(next);
    }
    set_raw_mode(wait.modes, wait.signals);
  }
}

// Stops the process until it is in the terminal's foreground again, after a
// continue in the background, as a reader of the terminal there is stopped.
// The wait's own mode, where it is still in force, is given back first (see
// give_mode_back). The process waits there as it would without the wait:
// with the dispositions and the mask from before it, so that an ending
// signal sent meanwhile (a shell's kill of the stopped job) ends it at once
// by that signal, with no mode of the wait's left to give back, and a stop
// signal stops it. False where that stop cannot happen (SIGTTIN ignored or
// blocked at the start, or an orphaned process group): the wait fails.
bool stop_until_foreground(Wait& wait) {
  give_mode_back(wait.modes, wait.signals);
  const sigset_t watched = watched_signals();
  restore_dispositions(wait.signals);
  sigprocmask(SIG_SETMASK, &wait.signals.before, nullptr);
  const bool there = wait_for_foreground(wait.modes.fd);
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  catch_again(wait.signals);
  return there && set_raw_mode(wait.modes, wait.signals) != ModeChange::kFailed;
}

// A session leader whose terminal hangs up is sent SIGHUP by the system, but
// the read may see the hang-up a moment before the system has sent it. Where
// SIGHUP would end the process, it is waited for, at most half a second, so
// that the process ends by it every time, as it does when the hang-up comes
// during the sleep; true when a signal came and is recorded. Asked once per
// wait, only after a read that found the end of the input or failed, and
// only where the terminal says it has hung up.
bool hang_up_signal_came(Wait& wait) {
  if (wait.hang_up_signal_awaited) return false;
  wait.hang_up_signal_awaited = true;
  const WaitSignals& signals = wait.signals;
  if (sigismember(&signals.caught, SIGHUP) != 1 || sigismember(&signals.before, SIGHUP) == 1 ||
      getsid(0) != getpid()) {
    return false;
  }
  pollfd p{wait.modes.fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 1 || (p.revents & POLLHUP) == 0) return false;
  const timespec limit{0, 500 * 1000000L};
  return pselect(0, nullptr, nullptr, nullptr, &limit, &signals.sleeping) < 0 && errno == EINTR;
}

// The wait's sleep for input, with the mask from before it, so that the
// watched signals are delivered here (or in the pauses for a signal alone,
// in continued_soon_after and hang_up_signal_came) and nowhere else: until
// the terminal has input, a signal comes, or `left_ms` (-1: no limit) has
// passed. Below 0 on an error other than EINTR.
int sleep_for_input(int fd, int64_t left_ms, const sigset_t& mask) {
  const timespec pause{time_t(left_ms / 1000), long(left_ms % 1000 * 1000000)};
  const timespec* limit = left_ms < 0 ? nullptr : &pause;
#if defined(__APPLE__) || defined(RETTANGOLO_SELECT_OF_ANY_SIZE)
  // macOS has no ppoll, and poll does not work on terminals there; its
  // select takes a set of any size (_DARWIN_UNLIMITED_SELECT): one fd_set
  // after another, as many as the descriptor needs, which make one set of
  // bits. The descriptor's bit is set in the fd_set it falls in, at its
  // place there: FD_SET itself is never given a descriptor beyond one
  // fd_set, where a C library that checks it stops the program.
  const std::size_t sets = std::size_t(fd) / FD_SETSIZE + 1;
  std::unique_ptr<fd_set[]> readable(new (std::nothrow) fd_set[sets]);
  if (!readable) return -1;
  for (std::size_t i = 0; i < sets; ++i) FD_ZERO(&readable[i]);
  FD_SET(fd % FD_SETSIZE, &readable[sets - 1]);
  const int n = pselect(fd + 1, readable.get(), nullptr, nullptr, limit, &mask);
#else
  // ppoll watches a descriptor of any number (a process may be started with
  // FD_SETSIZE descriptors open and more, beyond a plain select set).
  pollfd p{fd, POLLIN, 0};
  const int n = ppoll(&p, 1, limit, &mask);
#endif
  return n < 0 && errno == EINTR ? 0 : n;
}

// What a read of the terminal that gave no byte leaves the wait to do.
enum class AfterEmptyRead { kReadAgain, kSleep, kFail };

// Decides on a read that gave no byte: `n` is what read() returned (0 at the
// end of the input), `error` its errno (0 at the end of the input).
AfterEmptyRead after_empty_read(Wait& wait, ssize_t n, int error) {
  if (error == EINTR) return AfterEmptyRead::kReadAgain;
  // In the background a read fails with EIO, SIGTTIN being blocked.
  if (n < 0 && terminal_owner(wait.modes.fd) == Owner::kAnotherGroup) {
    return stop_until_foreground(wait) ? AfterEmptyRead::kReadAgain : AfterEmptyRead::kFail;
  }
  // The end of the input (hung up, or no minimum to wait for), or a failure.
  if (n == 0 || (error != EAGAIN && error != EWOULDBLOCK)) {
    return hang_up_signal_came(wait) ? AfterEmptyRead::kReadAgain : AfterEmptyRead::kFail;
  }
  return AfterEmptyRead::kSleep;  // nothing typed yet
}

// Milliseconds left until `deadline` (-1: none, and -1 left), at least 0.
int64_t ms_left(int64_t deadline) {
  return deadline < 0 ? -1 : std::max<int64_t>(deadline - now_ms(), 0);
}

// The next byte of the terminal, within timeout_ms (-1: no limit). The
// descriptor never blocks (it is opened non-blocking): a read with the
// signals blocked must not sleep, or a signal would wait for the next key;
// and a byte that the sleep saw may be gone by the read, taken by another
// reader of the terminal. Only the sleep waits, and the signals it lets in
// are acted on before each read.
int read_byte_within(Wait& wait, int timeout_ms) {
  const int fd = wait.modes.fd;
  const int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
  for (;;) {
    act_on_recorded(wait);
    unsigned char byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    const AfterEmptyRead next = after_empty_read(wait, n, n == 0 ? 0 : errno);
    if (next == AfterEmptyRead::kFail) return kFeedFailed;
    if (next == AfterEmptyRead::kReadAgain) continue;
    const int64_t left = ms_left(deadline);
    if (left == 0) return kFeedTimedOut;
    if (sleep_for_input(fd, left, wait.signals.sleeping) < 0) return kFeedFailed;
  }
}

// The terminal as a ByteFeed. The first `typed_ahead` bytes were already
// waiting when the wait set its mode, so line mode translated them as they
// arrived; carriage-return mapping, when it was on, made Enter a line feed.
struct TerminalFeed {
  Wait& wait;
  int typed_ahead;
  bool enter_became_line_feed;
};

int next_terminal_byte(void* context, int timeout_ms) {
  TerminalFeed& feed = *static_cast<TerminalFeed*>(context);
  const int byte = read_byte_within(feed.wait, timeout_ms);
  if (byte < 0 || feed.typed_ahead == 0) return byte;
  --feed.typed_ahead;
  return byte == '\n' && feed.enter_became_line_feed ? '\r' : byte;
}

// Decodes presses until one ends the wait; -1 when the terminal fails first.
int32_t read_key_code(TerminalFeed& terminal) {
  const ByteFeed feed{next_terminal_byte, &terminal};
  CarriedByte carried;
  for (;;) {
    const std::optional<KeyPress> press = decode_key(feed, carried);
    if (!press) return -1;
    if (const std::optional<int32_t> code = key_result(*press)) return *code;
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
    // Non-blocking: the wait sleeps only in select or poll (see read_byte_within).
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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
  Wait wait{{fd}, {}};
  sigemptyset(&wait.signals.before);
  if (!block_in_foreground(fd, wait.signals.before)) return -1;
  set_sleeping_mask(wait.signals);
  start_record();
  catch_watched_signals(wait.signals);
  // Counted before the switch: what is waiting now was typed in line mode.
  const int typed_ahead = pending_bytes(fd);
  // Moved to the background meanwhile (by SIGSTOP, which nothing blocks),
  // the wait stops at its first read until it is in the foreground again.
  const bool switched = set_raw_mode(wait.modes, wait.signals) != ModeChange::kFailed;
  TerminalFeed terminal{wait, typed_ahead, (wait.modes.saved.c_iflag & (ICRNL | IGNCR)) == ICRNL};
  int32_t code = switched ? read_key_code(terminal) : -1;
  // Signals stay blocked until the mode is back and the handlers are gone,
  // so that none acts on the raw mode after the wait. A mode that cannot be
  // given back fails the wait: the key is lost with it.
  if (!give_mode_back(wait.modes, wait.signals)) code = -1;
  // The record is empty by now: no handler runs outside the sleeps, and each
  // sleep is followed by acting on what came. A signal that comes with the
  // last key, after the last sleep, stays pending: blocked until the mask
  // from before the wait is back, it acts then, on the mode given back, as
  // it would have a moment later without the wait.
  restore_dispositions(wait.signals);
  sigprocmask(SIG_SETMASK, &wait.signals.before, nullptr);
  return code;
}
