// Signals sent to the built program during its key wait, at a real
// pseudo-terminal whose session leader only waits and mends nothing: the
// test reads the terminal's mode itself, so a mode left raw shows. Each
// signal ends the run one way: its own death with the mode given back, a
// stop and a continue with the wait going on, or nothing for an ignored one.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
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

#include "program_command.h"
#include "pty_session.h"

namespace {

// Starts the program under a session leader that only waits, with the
// terminal in line mode and output passed on unprocessed, and types `ahead`
// at once: the dimensions 3 and 4 unless told otherwise.
bool start_waiting(PtySession& s, PtyLaunch launch = {}, std::string_view ahead = "3\n4\n") {
  launch.leader = Leader::kWaitingLeader;
  return s.start(launch) && s.type(ahead);
}

struct SignalCase {
  const char* name;
  int sig;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

std::string signal_case_name(const testing::TestParamInfo<SignalCase>& info) {
  return info.param.name;
}

// Sent `sig` during the wait, the program gives the mode back and ends by
// that same signal.
void expect_ended_by(int sig) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(sig));
  EXPECT_EQ(s.ending_signal(), sig);
  expect_mode_now(s, s.mode_before());
}

class FaultSignalSentDuringTheWait : public testing::TestWithParam<SignalCase> {};

// The signals of processor faults can be sent like any other: sent by kill,
// each gives the mode back and ends the program by itself.
TEST_P(FaultSignalSentDuringTheWait, GivesTheModeBackAndEndsByThatSignal) {
  if ((GetParam().sig == SIGILL || GetParam().sig == SIGFPE) && runs_under_qemu_user()) {
    GTEST_SKIP() << "qemu-user 7.2 now and then ends a program that sends itself SIGILL or "
                    "SIGFPE and unblocks it by SIGSEGV instead, while writing its core file: "
                    "seen on aarch64 and riscv64 for a C program that does only that";
  }
  expect_ended_by(GetParam().sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignalSentDuringTheWait,
                         testing::Values(SignalCase{"SEGV", SIGSEGV}, SignalCase{"BUS", SIGBUS},
                                         SignalCase{"ILL", SIGILL}, SignalCase{"FPE", SIGFPE},
                                         SignalCase{"TRAP", SIGTRAP}, SignalCase{"SYS", SIGSYS}),
                         signal_case_name);

// The signals whose default action ends the process that no other test
// sends: each ends the run by itself, with the mode given back.
class OtherEndingSignalDuringTheWait : public testing::TestWithParam<SignalCase> {};

TEST_P(OtherEndingSignalDuringTheWait, GivesTheModeBackAndEndsByThatSignal) {
  expect_ended_by(GetParam().sig);
}

const SignalCase kOtherEndingSignals[] = {
#ifdef SIGPWR
    {"PWR", SIGPWR},
#endif
#ifdef SIGSTKFLT
    {"STKFLT", SIGSTKFLT},
#endif
#ifdef SIGPOLL
    {"POLL", SIGPOLL},
#endif
    {"XCPU", SIGXCPU},
};

INSTANTIATE_TEST_SUITE_P(Signals, OtherEndingSignalDuringTheWait,
                         testing::ValuesIn(kOtherEndingSignals), signal_case_name);

// The signals whose default action is to do nothing: the wait goes on, and
// the next key ends it as usual.
class IgnoredByDefaultDuringTheWait : public testing::TestWithParam<SignalCase> {};

TEST_P(IgnoredByDefaultDuringTheWait, LeavesTheWaitGoingOn) {
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 113) << s.output();
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredByDefaultDuringTheWait,
                         testing::Values(SignalCase{"WINCH", SIGWINCH}, SignalCase{"URG", SIGURG},
                                         SignalCase{"CHLD", SIGCHLD}, SignalCase{"CONT", SIGCONT}),
                         signal_case_name);

#if defined(SIGRTMIN) && defined(RLIMIT_SIGPENDING)
// A real-time signal, counted from the first or from the last.
struct RealTimeCase {
  const char* name;
  bool from_last;
  int offset;
  int sig() const { return from_last ? SIGRTMAX - offset : SIGRTMIN + offset; }
};

void PrintTo(const RealTimeCase& c, std::ostream* out) {
  *out << c.name;
}

class RealTimeSignalWithNoRoomToQueue : public testing::TestWithParam<RealTimeCase> {};

// With RLIMIT_SIGPENDING 0 no real-time signal can be queued with its data;
// one sent by kill still arrives, and the program, which sends it to itself
// again to end by it, must still end by it.
TEST_P(RealTimeSignalWithNoRoomToQueue, EndsTheProgramAfterGivingTheModeBack) {
  const int sig = GetParam().sig();
  PtySession s;
  ASSERT_TRUE(start_waiting(s, {.pending_signal_limit = 0}));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  ASSERT_TRUE(s.signal_program(sig));
  EXPECT_EQ(s.ending_signal(), sig);
  expect_mode_now(s, s.mode_before());
}

// Not the first two real-time signals, which qemu-user cannot pass on.
INSTANTIATE_TEST_SUITE_P(Signals, RealTimeSignalWithNoRoomToQueue,
                         testing::Values(RealTimeCase{"RTMINplus2", false, 2},
                                         RealTimeCase{"RTMINplus10", false, 10},
                                         RealTimeCase{"RTMAXminus1", true, 1}),
                         [](const testing::TestParamInfo<RealTimeCase>& info) {
                           return std::string(info.param.name);
                         });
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
// fail, and sets WAIT_GIVE_BACK_FAILS: the status is then -1, 255.
TEST(GiveBack, KeyTypedAheadAtTheWait) {
  const bool made_to_fail = getenv("WAIT_GIVE_BACK_FAILS") != nullptr;
  PtySession s;
  ASSERT_TRUE(start_waiting(s, {}, "3\n4\nq"));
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

}  // namespace
