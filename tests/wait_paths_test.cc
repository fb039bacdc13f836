// Paths of the key wait that an ordinary run seldom takes: a hang-up's
// signal that comes late, a mode that cannot be given back where SIGTTOU
// was ignored, a terminal opened with two standard streams closed, keys
// typed ahead that are no key. The built program runs in a pseudo-terminal;
// where a path needs an event at one exact point between two of the wait's
// calls, a tracer holds the program there.
#include <signal.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialogue_text.h"
#include "pty_session.h"
#include "reach_the_wait.h"
#include "syscall_tracer.h"

namespace {

#if defined(SYS_ioctl) && defined(TCSETS) && defined(TCGETS)
#define RETTANGOLO_TRACED_CALLS 1

bool sets_the_mode(const SyscallStop& s) {
  return s.entry && s.number == SYS_ioctl && s.args[1] == TCSETS;
}

// A time limit of a call as the held process gave it: empty for none (the
// call may wait for ever), else whether it is more than nothing.
struct Limit {
  bool given = false;
  bool above_zero = false;
};

template <typename Seconds>
Limit limit_at(const SyscallTracer& tracer, std::uint64_t address) {
  if (address == 0) return {};
  struct {
    Seconds seconds;
    Seconds nanoseconds;
  } t{};
  if (!tracer.read_memory(address, &t, sizeof t)) return {true, true};
  return {true, t.seconds != 0 || t.nanoseconds != 0};
}

bool ends_the_process(const SyscallStop& s) {
  return long(s.number) == long(SYS_exit_group) || long(s.number) == long(SYS_exit);
}

// Whether the call is one the wait sleeps in.
bool is_wait_call(std::uint64_t number) {
  const long n = long(number);
  for (const long call : {
#ifdef SYS_pselect6
           long(SYS_pselect6),
#endif
#ifdef SYS_pselect6_time64
           long(SYS_pselect6_time64),
#endif
#ifdef SYS_ppoll
           long(SYS_ppoll),
#endif
#ifdef SYS_ppoll_time64
           long(SYS_ppoll_time64),
#endif
           -1L}) {
    if (n == call) return true;
  }
  return false;
}

// The limit of a call that may wait, held at its entry; nothing for any
// other call.
std::optional<Limit> limit_of_wait(const SyscallTracer& tracer, const SyscallStop& s) {
  using Native = decltype(timespec{}.tv_sec);
  const long n = long(s.number);
#ifdef SYS_pselect6
  if (n == long(SYS_pselect6)) return limit_at<Native>(tracer, s.args[4]);
#endif
#ifdef SYS_pselect6_time64
  if (n == long(SYS_pselect6_time64)) return limit_at<std::int64_t>(tracer, s.args[4]);
#endif
#ifdef SYS_ppoll
  if (n == long(SYS_ppoll)) return limit_at<Native>(tracer, s.args[2]);
#endif
#ifdef SYS_ppoll_time64
  if (n == long(SYS_ppoll_time64)) return limit_at<std::int64_t>(tracer, s.args[2]);
#endif
#ifdef SYS_poll
  if (n == long(SYS_poll)) return Limit{true, int(s.args[2]) != 0};
#endif
  return std::nullopt;
}

// Whether the call held at its entry may put the process to sleep (a wait
// with no limit or with one above zero), or ends the process. A poll that
// only looks, with a limit of zero, does neither.
bool sleeps_or_ends(const SyscallTracer& tracer, const SyscallStop& s) {
  if (!s.entry) return false;
  if (ends_the_process(s)) return true;
  const std::optional<Limit> limit = limit_of_wait(tracer, s);
  return limit && (!limit->given || limit->above_zero);
}

// The program leads its terminal's session, and the master is closed during
// the wait: the system hangs the terminal up and sends the program SIGHUP.
// Here the signal is held back from the program until, having read the
// hang-up, it has nothing left but to sleep or to end (a look at the
// terminal that does not wait passed over), as when the system is slow to
// send it: sent then, it still ends the program.
TEST(LateHangUpSignal, SessionLeaderWaitsForItAndEndsByIt) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kProgram}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  s.hang_up();
  bool hang_up_read = false;
  const std::optional<SyscallStop> held = tracer.run_until(
      [&](const SyscallStop& c) {
        if (!c.entry && c.number == SYS_read && (c.result == 0 || c.result == -EIO)) {
          hang_up_read = true;
        }
        return hang_up_read && sleeps_or_ends(tracer, c);
      },
      5000, [](int sig) { return sig == SIGHUP; });
  ASSERT_TRUE(held);
  ASSERT_TRUE(s.signal_program(SIGHUP));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.ending_signal(), SIGHUP);
}

// The mode cannot be given back after the key: the call that sets it fails
// (here with EIO). The wait fails then, -1, status 255, the key lost with
// it; a failure is no interruption, and the call is not made again. With
// SIGTTOU at its default the wait sets the mode through the system's own
// check of the foreground; started with SIGTTOU ignored, it has no such
// check and sets the mode with a call of its own.
TEST(ModeNotGivenBack, EndsTheWaitWith255) {
  struct Case {
    const char* name;
    int ignored_signal;
  };
  const Case cases[] = {{"SIGTTOU at its default", 0}, {"SIGTTOU ignored", SIGTTOU}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader, .ignored_signal = c.ignored_signal}));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    SyscallTracer tracer;
    if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
    ASSERT_TRUE(s.type("q"));
    ASSERT_TRUE(tracer.run_until(sets_the_mode));
    ASSERT_TRUE(tracer.run_until([](const SyscallStop& c) { return !c.entry; }));
    ASSERT_TRUE(tracer.fail_call(EIO));
    ASSERT_TRUE(tracer.detach());
    EXPECT_EQ(s.exit_status(), 255) << s.output();
  }
}

// Starts the program under a leader that only waits, with "3 4" piped in
// and the tracer attached once the program itself runs, and holds it at the
// entry of the wait's first change of mode.
enum class Held { kAtTheCall, kNoTracer, kFailed };

Held hold_at_first_mode_change(PtySession& s, SyscallTracer& tracer) {
  if (!s.start({.leader = Leader::kWaitingLeader, .input_from_pipe = true})) return Held::kFailed;
  if (!s.wait_for(kBasePrompt)) return Held::kFailed;
  if (!tracer.attach(s.program())) return Held::kNoTracer;
  if (!s.feed_input("3\n4\n")) return Held::kFailed;
  s.end_input();
  return tracer.run_until(sets_the_mode) ? Held::kAtTheCall : Held::kFailed;
}

// The wait cannot set its mode at the start: the call fails (here with EIO).
// The wait fails without reading a key: -1, status 255.
TEST(ModeNotTaken, EndsTheWaitWith255) {
  PtySession s;
  SyscallTracer tracer;
  const Held held = hold_at_first_mode_change(s, tracer);
  if (held == Held::kNoTracer) GTEST_SKIP() << tracer.why_not();
  ASSERT_EQ(held, Held::kAtTheCall) << s.output();
  ASSERT_TRUE(tracer.run_until([](const SyscallStop& c) { return !c.entry; }));
  ASSERT_TRUE(tracer.fail_call(EIO));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 255) << s.output();
}

// The foreground is taken, and a mode set by its new owner, just before the
// wait sets its own: the system refuses the change and sends SIGTTOU, which
// stands for the wait's next stop in the background, the stop for input
// (SIGTTIN) at its first read. The wait stops once, by SIGTTIN; brought
// back, it goes on to the key.
TEST(ForegroundTaken, BeforeTheWaitSetsItsModeItStopsOnceForInput) {
  PtySession s;
  SyscallTracer tracer;
  const Held held = hold_at_first_mode_change(s, tracer);
  if (held == Held::kNoTracer) GTEST_SKIP() << tracer.why_not();
  ASSERT_EQ(held, Held::kAtTheCall) << s.output();
  ASSERT_TRUE(s.foreground_to_leader());
  const termios owners = foreground_owners_mode(s);
  ASSERT_TRUE(s.set_mode(owners));
  ASSERT_TRUE(tracer.detach());
  const std::optional<int> change = s.next_change();
  ASSERT_TRUE(change) << s.output();
  ASSERT_TRUE(WIFSTOPPED(*change)) << "status " << *change;
  EXPECT_EQ(WSTOPSIG(*change), SIGTTIN);
  expect_mode_now(s, owners);
  ASSERT_TRUE(resume_in_the_foreground_and_end_with_q(s));
  expect_mode_now(s, owners);
}

// The foreground taken while the wait sets its mode, so that the system
// refuses the call and sends SIGTTOU, and given back before the wait looks
// again: the wait sets its mode once more, in the foreground, and the
// SIGTTOU of the refused call stops nothing. The next key ends the wait.
TEST(ForegroundTaken, AndGivenBackAroundARefusedModeChangeStopsNothing) {
  PtySession s;
  SyscallTracer tracer;
  const Held held = hold_at_first_mode_change(s, tracer);
  if (held == Held::kNoTracer) GTEST_SKIP() << tracer.why_not();
  ASSERT_EQ(held, Held::kAtTheCall) << s.output();
  ASSERT_TRUE(s.foreground_to_leader());
  const std::optional<SyscallStop> refused =
      tracer.run_until([](const SyscallStop& c) { return !c.entry && c.number == SYS_ioctl; });
  ASSERT_TRUE(refused);
  ASSERT_LT(refused->result, 0) << "the system let a background change of mode through";
  ASSERT_TRUE(s.foreground_to_program());
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// A signal that comes with the last key, after the wait's last sleep (here
// SIGTERM, sent as the wait is about to give its mode back), stays pending
// until the wait is over: the mode is given back, the dispositions from
// before the wait too, and then the signal acts as it would without the
// wait. Started with SIGCONT ignored, the program still ends by SIGTERM:
// that disposition goes back to SIGCONT alone. Started with SIGTERM
// ignored, SIGTERM stays ignored, and the key's code is the status.
TEST(SignalWithTheLastKey, ActsAfterTheModeIsGivenBack) {
  struct Case {
    const char* name;
    int ignored_signal;
    bool ends;  // by SIGTERM; else the status is q's, 113
  };
  const Case cases[] = {{"every disposition the default", 0, true},
                        {"SIGCONT ignored", SIGCONT, true},
                        {"SIGTERM ignored", SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader, .ignored_signal = c.ignored_signal}));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    SyscallTracer tracer;
    if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
    ASSERT_TRUE(s.type("q"));
    ASSERT_TRUE(tracer.run_until(sets_the_mode));
    ASSERT_TRUE(s.signal_program(SIGTERM));
    ASSERT_TRUE(tracer.detach());
    if (c.ends) {
      EXPECT_EQ(s.ending_signal(), SIGTERM) << s.output();
    } else {
      EXPECT_EQ(s.exit_status(), 'q') << s.output();
    }
    expect_mode_now(s, s.mode_before());
  }
}

// After a first stop and continue, a second SIGTSTP comes in the instant
// between the wait's last read, which found nothing, and its sleep: it is
// acted on in that sleep, and the wait stops with the mode given back;
// continued, it goes on to the key.
TEST(SecondStop, JustBeforeTheSleepIsActedOn) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();

  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("\x1b[12;40R"));  // a terminal's report, which wakes the wait
  ASSERT_TRUE(tracer.run_until([](const SyscallStop& c) {
    return !c.entry && c.number == SYS_read && c.result == -EAGAIN;
  }));
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_stop()) << s.output();
  expect_mode_now(s, s.mode_before());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

// Started with SIGTTOU ignored, the system lets a background process set
// the mode, so the wait checks the foreground itself right before it sets
// its mode. Here the foreground is taken, and a mode set by its new owner,
// after the wait has read the mode and before that check: the wait leaves
// the owner's mode alone and stops for input; brought back, it takes the
// mode in force and gives it back after the key.
TEST(SigttouIgnored, ForegroundTakenBeforeTheWaitSetsItsModeKeepsTheOwnersMode) {
  PtySession s;
  ASSERT_TRUE(s.start(
      {.leader = Leader::kWaitingLeader, .input_from_pipe = true, .ignored_signal = SIGTTOU}));
  ASSERT_TRUE(s.wait_for(kBasePrompt)) << s.output();  // the program itself, started
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  bool counted = false;  // the wait has counted the bytes typed ahead
  bool reading = false;  // and has begun to read the mode
  ASSERT_TRUE(tracer.run_until([&](const SyscallStop& c) {
    if (c.entry && c.number == SYS_ioctl && c.args[1] == FIONREAD) counted = true;
    if (counted && c.entry && c.number == SYS_ioctl && c.args[1] == TCGETS) reading = true;
    return reading && !c.entry;
  }));
  ASSERT_TRUE(s.foreground_to_leader());
  const termios owners = foreground_owners_mode(s);
  ASSERT_TRUE(s.set_mode(owners));
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_stop()) << s.output();
  expect_mode_now(s, owners);

  ASSERT_TRUE(resume_in_the_foreground_and_end_with_q(s));
  expect_mode_now(s, owners);
}

// An ending signal and a continue that come together, outside the sleep (as
// a shell's kill sends SIGTERM and SIGCONT), are taken at the next sleep in
// the order they came: the continue cancels only stops, and the program
// ends by the ending signal with the mode given back.
TEST(EndingSignalAndContinue, TheProgramEndsByTheSignal) {
  struct Case {
    const char* name;
    int sig;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader}));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    SyscallTracer tracer;
    if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
    ASSERT_TRUE(s.type("\x1b[12;40R"));  // a terminal's report, no key
    ASSERT_TRUE(tracer.run_until(
        [](const SyscallStop& c) { return !c.entry && c.number == SYS_read && c.result == 1; }));
    ASSERT_TRUE(s.signal_program(c.sig));
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(tracer.detach());
    EXPECT_EQ(s.ending_signal(), c.sig) << s.output();
    expect_mode_now(s, s.mode_before());
  }
}

// The wait's sleep fails (here with ENOMEM, as it wakes for a terminal's
// report): a failure is no interruption, and the wait ends with -1, status
// 255, and gives the mode back.
TEST(SleepFails, EndsTheWaitWith255) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("\x1b[12;40R"));  // a terminal's report, which wakes the sleep
  ASSERT_TRUE(tracer.run_until(
      [](const SyscallStop& c) { return !c.entry && is_wait_call(c.number) && c.result == 1; }));
  ASSERT_TRUE(tracer.fail_call(ENOMEM));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  expect_mode_now(s, s.mode_before());
}

// The session leader's wait for the hang-up's signal is made once per wait.
// Here the system's SIGHUP and SIGCONT are held back from the program, and
// the wait for SIGHUP is cut short by a SIGCONT sent then: the read sees the
// hang-up again, and the program goes straight on to its end, with 255, no
// second wait and no loop.
TEST(HangUpSignalWait, IsMadeOncePerWait) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kProgram}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  s.hang_up();
  bool hang_up_read = false;
  const auto hangs_signals = [](int sig) { return sig == SIGHUP || sig == SIGCONT; };
  const std::optional<SyscallStop> waiting = tracer.run_until(
      [&](const SyscallStop& c) {
        if (!c.entry && c.number == SYS_read && (c.result == 0 || c.result == -EIO)) {
          hang_up_read = true;
        }
        return hang_up_read && sleeps_or_ends(tracer, c);
      },
      5000, hangs_signals);
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(is_wait_call(waiting->number)) << "call " << waiting->number;
  ASSERT_TRUE(s.signal_program(SIGCONT));
  const std::optional<SyscallStop> next =
      tracer.run_until([&](const SyscallStop& c) { return sleeps_or_ends(tracer, c); }, 5000,
                       [](int sig) { return sig == SIGHUP; });
  ASSERT_TRUE(next);
  EXPECT_TRUE(ends_the_process(*next)) << "call " << next->number;
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 255) << s.output();
}

// A read that fails while the terminal has not hung up (here with EIO, a
// key still waiting to be read) is no hang-up: the session leader does not
// wait for SIGHUP, and goes straight on to its end with 255.
TEST(HangUpSignalWait, IsNotMadeWithoutAHangUp) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kProgram}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("qq"));
  ASSERT_TRUE(tracer.run_until(
      [](const SyscallStop& c) { return !c.entry && c.number == SYS_read && c.result == 1; }));
  ASSERT_TRUE(tracer.fail_call(EIO));
  const std::optional<SyscallStop> next =
      tracer.run_until([&](const SyscallStop& c) { return sleeps_or_ends(tracer, c); });
  ASSERT_TRUE(next);
  EXPECT_TRUE(ends_the_process(*next)) << "call " << next->number;
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 255) << s.output();
}
#endif  // SYS_ioctl && TCSETS && TCGETS

// Standard output and error closed at the start: the terminal opened for
// the wait takes neither number, so what the program writes to either goes
// nowhere, not to the terminal. A range error, written to the error stream
// before the wait, shows whether the terminal took its number.
TEST(TwoStreamsClosed, TheTerminalTakesNeitherNumber) {
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false, .closed_streams = {STDOUT_FILENO, STDERR_FILENO}}));
  ASSERT_TRUE(s.type("1e400\n2\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  EXPECT_EQ(s.output(), "");
}

// Stopped by SIGSTOP, continued in the background (where it stops for
// input) and brought back to the foreground, the wait records the signals
// again as before the stop: SIGTERM then ends it by that signal, with the
// mode given back, and SIGTSTP stops it with the mode given back.
TEST(BackInTheForeground, SignalsAreActedOnAsBeforeTheStop) {
  struct Case {
    const char* name;
    int sig;
    bool ends;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, true}, {"SIGTSTP", SIGTSTP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader}));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(SIGSTOP));
    ASSERT_TRUE(s.wait_for_stop());
    ASSERT_TRUE(s.foreground_to_leader());
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(s.wait_for_stop());  // for input, in the background
    ASSERT_TRUE(s.foreground_to_program());
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(c.sig));
    if (c.ends) {
      EXPECT_EQ(s.ending_signal(), c.sig) << s.output();
      expect_mode_now(s, s.mode_before());
      continue;
    }
    ASSERT_TRUE(s.wait_for_stop());
    expect_mode_now(s, s.mode_before());
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.type("q"));
    EXPECT_EQ(s.exit_status(), 'q') << s.output();
  }
}

// Bytes typed ahead of the wait, in line mode, are counted when it sets its
// mode: with carriage returns mapped to line feeds, a line feed among them
// was an Enter. Here the line typed ahead is a terminal's report, ended by
// the terminal's extra end-of-line character set to its last byte, so that
// line mode passes it on; the wait skips it. A Ctrl+J typed after that is
// no longer typed ahead: it gives 10, not Enter's 13. The reports: a focus
// report, and a mouse report in the oldest form whose column byte is NUL.
TEST(TypedAhead, OnlyTheBytesTypedAheadTakeALineFeedForEnter) {
  struct Case {
    const char* name;
    std::string_view ahead;
    std::string_view typed_after;
    int status;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"Ctrl+J after a focus report", "\x1b[I", "\n", 10},
      {"Enter after a focus report", "\x1b[I", "\r", 13},
      {"Ctrl+J after a mouse report with a NUL", "\x1b[M\x20\x00I"sv, "\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(s.start({.echo = false, .input_from_pipe = true}));
    termios mode = s.mode_before();
    mode.c_cc[VEOL] = 'I';
    ASSERT_TRUE(s.set_mode(mode));
    ASSERT_TRUE(s.type(c.ahead));
    ASSERT_TRUE(s.wait_for_pending_input());
    ASSERT_TRUE(s.feed_input("3\n4\n"));
    s.end_input();
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.wait_until_input_is_read());
    ASSERT_TRUE(s.type(c.typed_after));
    EXPECT_EQ(s.exit_status(), c.status) << s.output();
    expect_mode_now(s, mode);
  }
}

}  // namespace
