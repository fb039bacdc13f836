// Signals sent to the built program during its key wait, at a real
// pseudo-terminal whose session leader (the small shell, or one that only
// waits) mends no mode: the test reads the terminal's mode itself, so a mode
// left raw shows. The signal cases come as one table for each way a signal
// ends the run: its own death with the mode given back, a stop and a
// continue with the wait going on, or nothing. Then the signals whose cases
// are runs of their own: those the C library keeps, a stop and a continue
// close together, the wait held between two of its calls, and a stop in the
// background.
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "case_name.h"
#include "dialogue_text.h"
#include "program_command.h"
#include "pty_session.h"
#include "reach_the_wait.h"
#include "syscall_tracer.h"
#include "temporary_file.h"

namespace {

// Starts the program under a session leader that only waits, with the
// terminal in line mode and output passed on unprocessed, and types `ahead`
// at once: the dimensions 3 and 4 unless told otherwise.
bool start_waiting(PtySession& s, PtyLaunch launch = {}, std::string_view ahead = "3\n4\n") {
  launch.leader = Leader::kWaitingLeader;
  return s.start(launch) && s.type(ahead);
}

// A signal case: the signal sent once the wait has begun (0 for none: the
// case is then in how the program starts), and how the program starts. A
// case's own launch is a job of the small shell unless it says otherwise.
struct SignalCase {
  std::string name;
  int sig;
  PtyLaunch launch = {};
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

const PtyLaunch kAtAWaitingLeader{.leader = Leader::kWaitingLeader};

// ---- signals that end the program ------------------------------------------

// Why qemu-user cannot be trusted to end the program by `sig`, or nullptr.
const char* qemu_user_fault_with(int sig) {
  if (!runs_under_qemu_user()) return nullptr;
  if (sig == SIGILL || sig == SIGFPE) {
    return "qemu-user 7.2 now and then ends a program that sends itself SIGILL or SIGFPE and "
           "unblocks it by SIGSEGV instead, while writing its core file: seen on aarch64 and "
           "riscv64 for a C program that does only that";
  }
#ifdef SIGRTMIN
  if (sig >= SIGRTMIN && sig < SIGRTMIN + 2) {
    return "qemu-user passes the host's first two real-time signals on as the two below them, "
           "which the program's C library keeps for itself";
  }
#endif
  return nullptr;
}

class EndingSignalDuringTheWait : public testing::TestWithParam<SignalCase> {};

// Sent during the wait, the signal ends the program by itself, with the mode
// given back first.
TEST_P(EndingSignalDuringTheWait, GivesTheModeBackAndEndsByThatSignal) {
  const SignalCase& c = GetParam();
  if (const char* why = qemu_user_fault_with(c.sig)) GTEST_SKIP() << why;
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s, c.launch));
  ASSERT_TRUE(s.signal_program(c.sig));
  EXPECT_EQ(s.ending_signal(), c.sig);
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringTheWait,
                         testing::Values(SignalCase{"TERM", SIGTERM}, SignalCase{"INT", SIGINT},
                                         SignalCase{"HUP", SIGHUP}, SignalCase{"QUIT", SIGQUIT},
                                         SignalCase{"USR1", SIGUSR1}, SignalCase{"USR2", SIGUSR2},
                                         SignalCase{"ALRM", SIGALRM},
                                         SignalCase{"VTALRM", SIGVTALRM},
                                         SignalCase{"PROF", SIGPROF}, SignalCase{"XCPU", SIGXCPU},
                                         SignalCase{"ABRT", SIGABRT}),
                         case_name<SignalCase>);

// The signals only some systems have, and SIGXCPU once more, at a leader
// that only waits.
const SignalCase kOtherEndingSignals[] = {
#ifdef SIGPWR
    {"PWR", SIGPWR, kAtAWaitingLeader},
#endif
#ifdef SIGSTKFLT
    {"STKFLT", SIGSTKFLT, kAtAWaitingLeader},
#endif
#ifdef SIGPOLL
    {"POLL", SIGPOLL, kAtAWaitingLeader},
#endif
    {"XCPU", SIGXCPU, kAtAWaitingLeader},
};

INSTANTIATE_TEST_SUITE_P(OtherSignals, EndingSignalDuringTheWait,
                         testing::ValuesIn(kOtherEndingSignals), case_name<SignalCase>);

// The signals of processor faults can be sent like any other: sent by kill,
// each gives the mode back and ends the program by itself.
INSTANTIATE_TEST_SUITE_P(FaultSignals, EndingSignalDuringTheWait,
                         testing::Values(SignalCase{"SEGV", SIGSEGV, kAtAWaitingLeader},
                                         SignalCase{"BUS", SIGBUS, kAtAWaitingLeader},
                                         SignalCase{"ILL", SIGILL, kAtAWaitingLeader},
                                         SignalCase{"FPE", SIGFPE, kAtAWaitingLeader},
                                         SignalCase{"TRAP", SIGTRAP, kAtAWaitingLeader},
                                         SignalCase{"SYS", SIGSYS, kAtAWaitingLeader}),
                         case_name<SignalCase>);

#ifdef SIGRTMIN
// Every real-time signal, from the first the C library leaves to programs
// to the last, named by its number.
std::vector<SignalCase> real_time_signals() {
  std::vector<SignalCase> cases;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    cases.push_back({"RT" + std::to_string(sig), sig});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RealTimeSignals, EndingSignalDuringTheWait,
                         testing::ValuesIn(real_time_signals()), case_name<SignalCase>);
#endif

#if defined(SIGRTMIN) && defined(RLIMIT_SIGPENDING)
// With RLIMIT_SIGPENDING 0 no real-time signal can be queued with its data;
// one sent by kill still arrives, and the program, which sends it to itself
// again to end by it, must still end by it. Not the first two real-time
// signals, which qemu-user cannot pass on.
std::vector<SignalCase> real_time_signals_with_no_room_to_queue() {
  PtyLaunch no_room = kAtAWaitingLeader;
  no_room.pending_signal_limit = 0;
  return {{"RTMINplus2", SIGRTMIN + 2, no_room},
          {"RTMINplus10", SIGRTMIN + 10, no_room},
          {"RTMAXminus1", SIGRTMAX - 1, no_room}};
}

INSTANTIATE_TEST_SUITE_P(RealTimeSignalsWithNoRoomToQueue, EndingSignalDuringTheWait,
                         testing::ValuesIn(real_time_signals_with_no_room_to_queue()),
                         case_name<SignalCase>);
#endif

class KillDuringTheWait : public testing::TestWithParam<SignalCase> {};

// Standard output to a file: what the program wrote before the wait is all
// there after a signal ends it, even one that nothing can catch.
TEST_P(KillDuringTheWait, LosesNoOutput) {
  const std::string name = temporary_file();
  ASSERT_NE(name, "");
  {
    PtySession s;
    ASSERT_TRUE(s.start({.output_file = name}));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode());
    ASSERT_TRUE(s.signal_program(GetParam().sig));
    EXPECT_EQ(s.ending_signal(), GetParam().sig);
  }
  const std::string text = file_contents(name);
  unlink(name.c_str());
  EXPECT_EQ(text, expected_output("12", "14", "5"));
}

INSTANTIATE_TEST_SUITE_P(Signals, KillDuringTheWait,
                         testing::Values(SignalCase{"TERM", SIGTERM}, SignalCase{"KILL", SIGKILL}),
                         case_name<SignalCase>);

// ---- signals that stop the program, which goes on once continued -----------

class StoppedDuringTheWait : public testing::TestWithParam<SignalCase> {};

// A shell gives the terminal its own mode back when a job stops; on `fg` the
// wait must set its mode again and read the keys typed in between.
TEST_P(StoppedDuringTheWait, ContinuesInKeyModeWithTheKeysTypedMeanwhile) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s, GetParam().launch));
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  ASSERT_TRUE(s.wait_for_stop());
  termios stopped{};
  ASSERT_TRUE(s.read_mode(stopped));
  if (GetParam().sig != SIGSTOP) expect_same_mode(s.mode_before(), stopped);
  ASSERT_TRUE(s.set_mode(s.mode_before()));
  ASSERT_TRUE(s.type("q"));  // in line mode: held until a line ends or the mode changes
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// Stopped and continued between ESC [ and the rest of its sequence, past the
// sequence's pause, the wait goes on with it: a key typed meanwhile
// completes it, and with nothing typed it ends at once as Alt+[ instead of
// waiting on. A run in which the test was held up so long that the stop came
// after the pause tells nothing, and is run again.
TEST_P(StoppedDuringTheWait, GoesOnWithASequenceHalfRead) {
  struct Case {
    std::string_view typed_while_stopped;
    int status;
  };
  for (const Case c : {Case{"A", 0}, Case{"", '['}}) {
    SCOPED_TRACE(c.status);
    for (int run = 1;; ++run) {
      PtySession s;
      ASSERT_TRUE(start_and_reach_the_wait(s, GetParam().launch));
      const Clock::time_point typed = Clock::now();
      ASSERT_TRUE(s.type("\x1b["));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for the bytes to arrive
      ASSERT_TRUE(s.wait_until_input_is_read());
      ASSERT_TRUE(s.signal_program(GetParam().sig));
      if (Clock::now() - typed > std::chrono::milliseconds(250) && run < 3) continue;
      ASSERT_TRUE(s.wait_for_stop());
      ASSERT_TRUE(s.set_mode(s.mode_before()));
      ASSERT_TRUE(s.type(c.typed_while_stopped));
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ASSERT_TRUE(s.signal_program(SIGCONT));
      EXPECT_EQ(s.exit_status(), c.status) << s.output();
      ASSERT_NO_FATAL_FAILURE(expect_mode_now(s, s.mode_before()));
      break;
    }
  }
}

// Two ending signals sent while the program is stopped are both pending at
// the continue; the system delivers the lower one, SIGINT, first, and its
// handler, which no other handler interrupts, gives the mode back and ends
// the program by it.
TEST_P(StoppedDuringTheWait, TwoEndingSignalsWhileStoppedEndItByTheFirstDelivered) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s, GetParam().launch));
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.signal_program(SIGTERM));
  ASSERT_TRUE(s.signal_program(SIGINT));
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(s.ending_signal(), SIGINT);
  expect_mode_now(s, s.mode_before());
}

// ESC [ half read 0.7 s into a second, stopped at once and continued 0.1 s
// into the next: the sequence's pause has passed, or is nearly over, and
// the wait ends as Alt+[ within that pause after the continue, not a second
// later. A run in which the test was held up so long that the stop came
// after the pause tells nothing, and is run again.
TEST_P(StoppedDuringTheWait, EndsAHalfReadSequenceWithinItsPauseAfterAContinueInTheNextSecond) {
  for (int run = 1;; ++run) {
    PtySession s;
    ASSERT_TRUE(start_and_reach_the_wait(s, GetParam().launch));
    sleep_until_ms_into_a_second(700);
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(s.type("\x1b["));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for the bytes to arrive
    ASSERT_TRUE(s.wait_until_input_is_read());
    ASSERT_TRUE(s.signal_program(GetParam().sig));
    const bool held_up = Clock::now() - typed > std::chrono::milliseconds(200);
    ASSERT_TRUE(s.wait_for_stop());
    if (held_up && run < 3) continue;
    sleep_until_ms_into_a_second(100);
    const Clock::time_point continued = Clock::now();
    ASSERT_TRUE(s.signal_program(SIGCONT));
    EXPECT_EQ(s.exit_status(), '[') << s.output();
    // The rest of a sequence is waited for 300 ms; a second more is the fault.
    EXPECT_LT(Clock::now() - continued, std::chrono::milliseconds(500));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedDuringTheWait,
                         testing::Values(SignalCase{"TSTP", SIGTSTP}, SignalCase{"STOP", SIGSTOP}),
                         case_name<SignalCase>);

// ---- signals that do nothing to the wait -----------------------------------

class SignalWithNoEffectOnTheWait : public testing::TestWithParam<SignalCase> {};

// The wait goes on, and the next key ends it as usual, with the mode given
// back.
TEST_P(SignalWithNoEffectOnTheWait, LeavesTheWaitGoingOn) {
  const SignalCase& c = GetParam();
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s, c.launch));
  if (c.sig != 0) {
    ASSERT_TRUE(s.signal_program(c.sig));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 113) << s.output();
  expect_mode_now(s, s.mode_before());
}

// The signals whose default action is to do nothing.
INSTANTIATE_TEST_SUITE_P(IgnoredByDefault, SignalWithNoEffectOnTheWait,
                         testing::Values(SignalCase{"WINCH", SIGWINCH, kAtAWaitingLeader},
                                         SignalCase{"URG", SIGURG, kAtAWaitingLeader},
                                         SignalCase{"CHLD", SIGCHLD, kAtAWaitingLeader},
                                         SignalCase{"CONT", SIGCONT, kAtAWaitingLeader}),
                         case_name<SignalCase>);

// SIGHUP ignored as under nohup; SIGPIPE and SIGXFSZ ignored by the program
// itself from the start, so that a write to a pipe with no reader or past
// the file-size limit is a failed write: sent by kill, they do nothing
// either. A signal that the program was started with blocked is for whoever
// blocked it: it stays blocked through the wait. A foreground job that was
// started with a stop signal of the terminal ignored has no stop to wait
// for: the wait takes the terminal at once.
INSTANTIATE_TEST_SUITE_P(
    IgnoredOrBlocked, SignalWithNoEffectOnTheWait,
    testing::Values(SignalCase{"HUPIgnoredAtTheStart", SIGHUP, {.ignored_signal = SIGHUP}},
                    SignalCase{"PIPE", SIGPIPE}, SignalCase{"XFSZ", SIGXFSZ},
                    SignalCase{"TERMBlockedAtTheStart", SIGTERM, {.blocked_signal = SIGTERM}},
                    SignalCase{"TTINIgnoredAtTheStart", 0, {.ignored_signal = SIGTTIN}},
                    SignalCase{"TTOUIgnoredAtTheStart", 0, {.ignored_signal = SIGTTOU}}),
    case_name<SignalCase>);

#if defined(__SIGRTMIN) && defined(SIGRTMIN)
// The system's real-time signals below SIGRTMIN (32 and 33 with the GNU C
// library), which the C library keeps for itself: it refuses a handler for
// them and leaves them out of every mask it sets, so the wait can neither
// record them nor hold them off. Sent during the wait, each ends the
// program at once, by itself, and the terminal is left in the wait's mode:
// no line editing, no echo.
TEST(SignalsTheCLibraryKeeps, EndTheProgramAtOnceAndLeaveTheWaitsMode) {
  if (runs_under_qemu_user()) {
    GTEST_SKIP() << "qemu-user passes the host's real-time signals on under numbers of its own";
  }
  if (SIGRTMIN == __SIGRTMIN) GTEST_SKIP() << "the C library keeps no real-time signal here";
  for (int sig = __SIGRTMIN; sig < SIGRTMIN; ++sig) {
    SCOPED_TRACE(sig);
    PtySession s;
    ASSERT_TRUE(start_waiting(s));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(sig));
    EXPECT_EQ(s.ending_signal(), sig);
    termios left{};
    ASSERT_TRUE(s.read_mode(left));
    EXPECT_EQ(left.c_lflag & tcflag_t(ICANON | ECHO), 0u);
  }
}
#endif

// Started with SIGCONT ignored, stopped by SIGSTOP while the shell's line
// mode is put back, and continued: the system continues a process whatever
// SIGCONT's disposition, and the wait must take its mode again, so the next
// key ends it without an Enter.
TEST(ContinueIgnoredAtTheStart, StopAndContinueTakeTheKeyModeAgain) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s, {.ignored_signal = SIGCONT}));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(SIGSTOP));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.set_mode(s.mode_before()));
  ASSERT_TRUE(s.signal_program(SIGCONT));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// Spins for `gap`: a sleep of the system's would take far longer than the
// gaps wanted here.
void spin_for(std::chrono::microseconds gap) {
  const Clock::time_point end = Clock::now() + gap;
  while (Clock::now() < end) {
  }
}

// Seen on riscv64 in every run and now and then in the other order: under
// qemu-user a stop the program sends itself goes through the emulator's own
// queue of signals and its own stop, so what a stop and a continue some
// microseconds apart do there is the emulator's, not the program's.
constexpr const char* kQemuUserStops =
    "qemu-user stops a program that sends itself a stop by a path of its own";

// SIGTSTP, then SIGCONT from 0 to 100 microseconds later: wherever the wait
// is with the stop (just recorded, giving the mode back, stopping), the
// continue that came after it cancels it, as the system cancels a stop that
// is still pending. The program is never left stopped: the next key ends the
// wait, and the mode is given back.
TEST(StopThenContinue, ContinueMicrosecondsAfterTheStopLeavesTheWaitGoingOn) {
  if (runs_under_qemu_user()) GTEST_SKIP() << kQemuUserStops;
  for (int gap = 0; gap <= 100; gap += 2) {
    SCOPED_TRACE(testing::Message() << gap << " microseconds");
    PtySession s;
    ASSERT_TRUE(start_waiting(s, {.deadline = std::chrono::seconds(3)}));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(SIGTSTP));
    spin_for(std::chrono::microseconds(gap));
    ASSERT_TRUE(s.signal_program(SIGCONT));
    // Typed whatever the mode is now: in line mode it waits for the wait's
    // mode to be taken again.
    ASSERT_TRUE(s.type("q"));
    ASSERT_EQ(s.exit_status(), 'q') << s.output();
    expect_mode_now(s, s.mode_before());
  }
}

// The other order: a stop that comes after a continue still stops the
// program, however close behind it, until the next continue.
TEST(StopThenContinue, StopMicrosecondsAfterAContinueStillStops) {
  if (runs_under_qemu_user()) GTEST_SKIP() << kQemuUserStops;
  for (const int gap : {0, 10, 50}) {
    SCOPED_TRACE(testing::Message() << gap << " microseconds");
    PtySession s;
    ASSERT_TRUE(start_waiting(s));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(SIGCONT));
    spin_for(std::chrono::microseconds(gap));
    ASSERT_TRUE(s.signal_program(SIGTSTP));
    ASSERT_TRUE(s.wait_for_stop());
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(s.type("q"));
    EXPECT_EQ(s.exit_status(), 'q') << s.output();
    expect_mode_now(s, s.mode_before());
  }
}

// The terminal's session leader ends during the wait of a program that
// ignores SIGHUP (as under nohup): the terminal stays, but is no longer the
// program's, and cannot say who is in its foreground. The mode cannot be
// given back, and the key pressed then ends the wait with -1.
TEST(GiveBack, TerminalLostDuringTheWaitFailsTheWait) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s, {.ignored_signal = SIGHUP}));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.end_leader());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // for the SIGCONT it is sent
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 255) << s.output();
}

// The dimensions and then q typed ahead at once, so that the key is there
// when the wait begins and every run makes the same calls: the status is
// the key's, 113. The slow-terminal job runs this under strace with the
// foreground check or the setting of the mode at the give-back made to
// fail, and sets WAIT_GIVE_BACK_FAILS: the status is then -1, 255. It runs
// it too with a signal sent at the give-back's foreground check, after the
// last key was read and before the mode is back, and sets
// WAIT_SIGNAL_WITH_THE_KEY to its number: blocked there, the signal acts
// once the wait is over, so the program ends by it, with the mode given
// back first.
TEST(GiveBack, KeyTypedAheadAtTheWait) {
  const bool made_to_fail = getenv("WAIT_GIVE_BACK_FAILS") != nullptr;
  const char* with_the_key = getenv("WAIT_SIGNAL_WITH_THE_KEY");
  PtySession s;
  ASSERT_TRUE(start_waiting(s, {}, "3\n4\nq"));
  if (with_the_key != nullptr) {
    EXPECT_EQ(s.ending_signal(), std::atoi(with_the_key)) << s.output();
    expect_mode_now(s, s.mode_before());
    return;
  }
  EXPECT_EQ(s.exit_status(), made_to_fail ? 255 : 113) << s.output();
}

#ifdef __linux__
// The CPU time the process has used, in clock ticks; empty where /proc
// cannot tell.
std::optional<long> cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> field;
  long user = 0;
  long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return user + system;
}
#endif

// With nothing typed, the wait sleeps: its descriptor of the terminal is
// non-blocking, so a wait that read or polled it in a loop would spin, but
// this one uses no processor time for a second; then a key ends it as usual.
TEST(IdleWait, UsesNoProcessorTimeWhileNothingIsTyped) {
#ifdef __linux__
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  const std::optional<long> start = cpu_ticks(s.program());
  ASSERT_TRUE(start);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::optional<long> end = cpu_ticks(s.program());
  ASSERT_TRUE(end);
  // A loop that polled the descriptor would take the whole second, 100
  // ticks at the usual 100 a second; sleeping takes none.
  EXPECT_LT(*end - *start, sysconf(_SC_CLK_TCK) / 10) << "ticks over one idle second";
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 113) << s.output();
#else
  GTEST_SKIP() << "no /proc to read the program's processor time from on this system";
#endif
}

// ---- the wait held between two of its calls, and in the background --------
// The program is held at one of its system calls by a tracer while the test
// moves the terminal's foreground, sends a signal or changes the mode, so that
// the event comes at that exact point every time. Where the machine lets no
// test trace its child's child, these tests are skipped.

#if defined(SYS_ioctl) && defined(TCSETS) && defined(TCGETS)
bool sets_the_mode(const SyscallStop& s) {
  return s.entry && s.number == SYS_ioctl && s.args[1] == TCSETS;
}

bool reads_the_mode(const SyscallStop& s) {
  return s.entry && s.number == SYS_ioctl && s.args[1] == TCGETS;
}
#define RETTANGOLO_MODE_CALLS 1
#endif

// The signal of the program's next stop; empty when it ends or nothing
// comes in time (a continue on the way is passed over).
std::optional<int> next_stop_signal(PtySession& s) {
  while (const std::optional<int> change = s.next_change()) {
    if (WIFSTOPPED(*change)) return WSTOPSIG(*change);
    if (!WIFCONTINUED(*change)) return std::nullopt;
  }
  return std::nullopt;
}

#ifdef RETTANGOLO_MODE_CALLS
// A call that may sleep, or that ends the process.
bool sleeps_or_ends(std::uint64_t number) {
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
#ifdef SYS_poll
           long(SYS_poll),
#endif
#ifdef SYS_select
           long(SYS_select),
#endif
#ifdef SYS_nanosleep
           long(SYS_nanosleep),
#endif
#ifdef SYS_clock_nanosleep
           long(SYS_clock_nanosleep),
#endif
#ifdef SYS_clock_nanosleep_time64
           long(SYS_clock_nanosleep_time64),
#endif
#ifdef SYS_pause
           long(SYS_pause),
#endif
           long(SYS_rt_sigsuspend), long(SYS_exit_group), long(SYS_exit)}) {
    if (n == call) return true;
  }
  return false;
}

// Held just before the call that sets the wait's raw mode, the program's
// group is put in the background and the new owner of the foreground sets a
// mode: the call must not put the raw mode over it. The wait stops instead,
// and brought back to the foreground takes the mode in force there.
TEST(BetweenCheckAndChange, ForegroundTakenBeforeTheWaitSetsItsModeKeepsTheOwnersMode) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader, .input_from_pipe = true}));
  ASSERT_TRUE(s.wait_for(kBasePrompt)) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  ASSERT_TRUE(tracer.run_until(sets_the_mode));
  ASSERT_TRUE(s.foreground_to_leader());
  const termios owners = foreground_owners_mode(s);
  ASSERT_TRUE(s.set_mode(owners));
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_stop()) << s.output();
  expect_mode_now(s, owners);

  ASSERT_TRUE(resume_in_the_foreground_and_end_with_q(s));
  expect_mode_now(s, owners);
}

// Held just before the call that gives the saved mode back after the key,
// the same: the mode that the new owner set stays, and the key still ends
// the wait.
TEST(BetweenCheckAndChange, ForegroundTakenBeforeTheWaitGivesTheModeBackKeepsTheOwnersMode) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("q"));
  ASSERT_TRUE(tracer.run_until(sets_the_mode));
  ASSERT_TRUE(s.foreground_to_leader());
  const termios owners = foreground_owners_mode(s);
  ASSERT_TRUE(s.set_mode(owners));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, owners);
}

// Another process changes only the line speed between the wait's setting of
// its mode and its reading the mode back: the mode in force is still the
// wait's, and is given back after the key.
TEST(BetweenCheckAndChange, LineSpeedChangedBeforeTheModeIsReadBackStillGivesTheModeBack) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader, .input_from_pipe = true}));
  ASSERT_TRUE(s.wait_for(kBasePrompt)) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  ASSERT_TRUE(tracer.run_until(sets_the_mode));
  ASSERT_TRUE(tracer.run_until(reads_the_mode));
  termios faster{};
  ASSERT_TRUE(s.read_mode(faster));
  const speed_t speed = cfgetospeed(&faster) == B9600 ? B19200 : B9600;
  cfsetispeed(&faster, speed);
  cfsetospeed(&faster, speed);
  ASSERT_TRUE(s.set_mode(faster));
  ASSERT_TRUE(s.read_mode(faster));
  ASSERT_EQ(cfgetospeed(&faster), speed) << "this system's terminals keep no line speed";
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// The terminal's mode as this machine's kernel takes it with TCSETS.
struct KernelTermios {
  std::uint32_t flags[4];  // input, output, control, local
  unsigned char line;
  unsigned char characters[19];
};

// A flag that the wait does not set, changed by the terminal's driver as
// the wait's mode is set.
struct DriverChange {
  const char* name;
  int field;           // 0 input, 1 output, 2 control, 3 local flags
  std::uint32_t flag;  // the flag turned over
};

void PrintTo(const DriverChange& c, std::ostream* out) {
  *out << c.name;
}

class DriverKeepsASettingOfItsOwn : public testing::TestWithParam<DriverChange> {};

// The terminal holds the wait's mode with one more change of the driver's
// own: the mode is still the wait's, and it is given back after the key
// instead of being left raw.
TEST_P(DriverKeepsASettingOfItsOwn, StillGivesTheModeBack) {
  const DriverChange& change = GetParam();
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kWaitingLeader, .input_from_pipe = true}));
  ASSERT_TRUE(s.wait_for(kBasePrompt)) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  const std::optional<SyscallStop> set = tracer.run_until(sets_the_mode);
  ASSERT_TRUE(set);
  KernelTermios mode{};
  ASSERT_TRUE(tracer.read_memory(set->args[2], &mode, sizeof mode));
  mode.flags[change.field] ^= change.flag;
  ASSERT_TRUE(tracer.write_memory(set->args[2], &mode, sizeof mode));
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverKeepsASettingOfItsOwn,
                         testing::Values(DriverChange{"InputIutf8", 0, IUTF8},
                                         DriverChange{"OutputOnlcr", 1, ONLCR},
                                         DriverChange{"ControlHupcl", 2, HUPCL},
                                         DriverChange{"LocalNoflsh", 3, NOFLSH}),
                         case_name<DriverChange>);

// A read of the terminal that fails with EIO while the wait is in the
// foreground ends the wait with -1, and the mode is given back.
TEST(BetweenCheckAndChange, ReadFailingWithEioEndsTheWaitWithMinusOne) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("q"));
  ASSERT_TRUE(tracer.run_until(
      [](const SyscallStop& c) { return !c.entry && c.number == SYS_read && c.result == 1; }));
  ASSERT_TRUE(tracer.fail_call(EIO));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  expect_mode_now(s, s.mode_before());
}

// A second SIGTSTP, after a first stop and continue, that comes while the
// wait is outside its sleep (reading a terminal reply that is no key): it
// is acted on at the next sleep, and the wait stops with the mode given
// back; continued, it goes on to the key.
TEST(BetweenCheckAndChange, SecondStopOutsideTheSleepGivesTheModeBack) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  ASSERT_TRUE(s.wait_for_stop());
  expect_mode_now(s, s.mode_before());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();

  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  ASSERT_TRUE(s.type("\x1b[12;40R"));
  ASSERT_TRUE(tracer.run_until(
      [](const SyscallStop& c) { return !c.entry && c.number == SYS_read && c.result == 1; }));
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  ASSERT_TRUE(tracer.detach());
  ASSERT_TRUE(s.wait_for_stop()) << s.output();
  expect_mode_now(s, s.mode_before());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// The program leads its terminal's session, and the master is closed during
// the wait: the system hangs the terminal up and sends the program SIGHUP.
// The signal is held back here until the program, having read the hang-up,
// has nothing left but to sleep or to end, as when the system is slow to send
// it: the program still ends by SIGHUP.
TEST(HangUp, SessionLeaderEndsBySighupThatComesAfterItsReadSawTheHangUp) {
  PtySession s;
  ASSERT_TRUE(s.start({.leader = Leader::kProgram}));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  SyscallTracer tracer;
  if (!tracer.attach(s.program())) GTEST_SKIP() << tracer.why_not();
  s.hang_up();
  bool hang_up_read = false;
  const std::optional<SyscallStop> last = tracer.run_until(
      [&](const SyscallStop& c) {
        if (!c.entry && c.number == SYS_read && (c.result == 0 || c.result == -EIO)) {
          hang_up_read = true;
        }
        return hang_up_read && c.entry && sleeps_or_ends(c.number);
      },
      5000, [](int sig) { return sig == SIGHUP; });
  ASSERT_TRUE(last);
  ASSERT_TRUE(s.signal_program(SIGHUP));
  ASSERT_TRUE(tracer.detach());
  EXPECT_EQ(s.ending_signal(), SIGHUP);
}

#endif  // RETTANGOLO_MODE_CALLS

// Stopped during the wait by SIGTSTP and continued in the background (the
// leader has taken the foreground, as a shell does, and continues the job as
// bg does): the wait stops again for input, and an ending signal sent then
// with a continue, as a shell's kill sends it to a stopped job, ends it by
// that signal with the mode given back. (Sent alone, it waits for the
// continue: a stopped process does not act on it, whatever it is.)
class KilledWhileStoppedInTheBackground : public testing::TestWithParam<SignalCase> {};

TEST_P(KilledWhileStoppedInTheBackground, EndsByTheSignalWithTheModeGivenBack) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.foreground_to_leader());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(next_stop_signal(s), SIGTTIN);
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(s.ending_signal(), GetParam().sig);
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWhileStoppedInTheBackground,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hup", SIGHUP}),
                         case_name<SignalCase>);

// Stopped by SIGSTOP, which leaves the raw mode in force, by a leader that
// takes the foreground and mends no mode (as dash), and continued in the
// background: the wait gives its own mode back and stops for input, using
// no processor time; brought to the foreground after a mode was set, it
// takes that mode, and gives it back after the key.
TEST(ContinuedInTheBackground, StopsForInputWithItsModeGivenBackAndTakesTheModeOfFg) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(SIGSTOP));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.foreground_to_leader());
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(next_stop_signal(s), SIGTTIN);
  expect_mode_now(s, s.mode_before());

  const termios at_fg = foreground_owners_mode(s);
  ASSERT_TRUE(s.set_mode(at_fg));
  ASSERT_TRUE(resume_in_the_foreground_and_end_with_q(s));
  expect_mode_now(s, at_fg);
}

// The same with SIGTTIN ignored from the start, so that the wait cannot stop
// for input in the background: it ends with -1, giving its own mode back
// where that is still in force, and leaving a mode that the owner of the
// foreground set while it was stopped.
TEST(ContinuedInTheBackground, WithTtinIgnoredEndsWithMinusOneAndGivesOnlyItsOwnModeBack) {
  for (const bool owner_sets_a_mode : {false, true}) {
    SCOPED_TRACE(owner_sets_a_mode ? "a mode set meanwhile" : "no mode set meanwhile");
    PtySession s;
    ASSERT_TRUE(start_waiting(s, {.ignored_signal = SIGTTIN}));
    ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
    ASSERT_TRUE(s.signal_program(SIGSTOP));
    ASSERT_TRUE(s.wait_for_stop());
    ASSERT_TRUE(s.foreground_to_leader());
    const termios expected = owner_sets_a_mode ? foreground_owners_mode(s) : s.mode_before();
    if (owner_sets_a_mode) {
      ASSERT_TRUE(s.set_mode(expected));
    }
    ASSERT_TRUE(s.signal_program(SIGCONT));
    EXPECT_EQ(s.exit_status(), 255) << s.output();
    ASSERT_NO_FATAL_FAILURE(expect_mode_now(s, expected));
  }
}

}  // namespace
