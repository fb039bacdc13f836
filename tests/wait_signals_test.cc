// Signals sent to the built program during its key wait, at a real
// pseudo-terminal whose session leader only waits and mends nothing: the
// test reads the terminal's mode itself, so a mode left raw shows. Each
// signal ends the run one way: its own death with the mode given back, a
// stop and a continue with the wait going on, or nothing for an ignored one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/syscall.h>  // pidfd_open and pidfd_getfd
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// SIGTSTP, then SIGCONT from 0 to 100 microseconds later: wherever the wait
// is with the stop (just recorded, giving the mode back, stopping), the
// continue that came after it cancels it, as the system cancels a stop that
// is still pending. The program is never left stopped: the next key ends the
// wait, and the mode is given back.
TEST(StopThenContinue, ContinueMicrosecondsAfterTheStopLeavesTheWaitGoingOn) {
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

#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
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

// The program's descriptor of the terminal (above the standard streams),
// named /dev/tty as the program opened it, or by the terminal's own name;
// -1 when none is found.
int terminal_descriptor(pid_t pid, const std::string& terminal) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    char target[256] = {};
    const std::string link = folder + "/" + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    const bool named = terminal == target || std::strcmp(target, "/dev/tty") == 0;
    if (fd > STDERR_FILENO && n > 0 && named) found = fd;
  }
  closedir(dir);
  return found;
}

#endif

// Another process makes the wait's descriptor of the terminal non-blocking
// (as one that shares it may): with nothing typed, the wait still sleeps,
// and uses no processor time for a second; then a key ends it as usual.
TEST(NonBlockingTerminal, CostsNoTimeWhileNothingIsTyped) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
  PtySession s;
  ASSERT_TRUE(start_waiting(s));
  ASSERT_TRUE(s.wait_for_key_mode()) << s.output();
  const int descriptor = terminal_descriptor(s.program(), s.terminal_name());
  ASSERT_GE(descriptor, 0) << "no descriptor of " << s.terminal_name();
  const int pidfd = int(syscall(SYS_pidfd_open, s.program(), 0));
  const int taken = pidfd < 0 ? -1 : int(syscall(SYS_pidfd_getfd, pidfd, descriptor, 0));
  if (taken < 0) {
    const int error = errno;
    if (pidfd >= 0) close(pidfd);
    GTEST_SKIP() << "pidfd_open or pidfd_getfd is not available here: " << std::strerror(error);
  }
  const int flags = fcntl(taken, F_GETFL);
  ASSERT_EQ(fcntl(taken, F_SETFL, flags | O_NONBLOCK), 0);
  close(taken);
  close(pidfd);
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
  GTEST_SKIP() << "no pidfd_open and pidfd_getfd on this system";
#endif
}

}  // namespace
