// Signals sent to the built program during its key wait, at a real
// pseudo-terminal whose shell mends nothing: the test reads the terminal's
// mode itself, so a mode left raw shows. Each signal ends the run one way:
// its own death with the mode given back, a stop and a continue with the
// wait going on, or nothing for an ignored one.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/syscall.h>  // pidfd_open and pidfd_getfd
#endif
#include <sys/wait.h>
#include <termios.h>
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

#include "forkpty_header.h"
#include "pipes.h"
#include "program_command.h"
#include "terminal_io.h"

namespace {

// How the program starts, beyond what a shell gives a foreground job.
struct Launch {
  int ignored_signal = 0;        // inherited as ignored
  bool no_signal_queue = false;  // RLIMIT_SIGPENDING 0: no signal can be queued with its data
};

// One run of the program with a pty as its controlling terminal. The pty's
// session leader only waits, and mends no mode; a process of its own in the
// job's process group puts the group in the terminal's foreground, starts
// the program and reports every change of its state, so that it outlives
// the leader. Every run has one overall deadline.
class WaitRun {
 public:
  ~WaitRun() {
    if (program_ > 0 && !ended_) kill(program_, SIGKILL);
    if (leader_ > 0) {
      kill(leader_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    for (const int fd : {master_, terminal_, report_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Starts the program with the terminal in line mode, output passed on
  // unprocessed, and types `ahead` at once: the dimensions 3 and 4 unless
  // told otherwise.
  bool start(const Launch& launch = {}, std::string_view ahead = "3\n4\n") {
    int go[2];
    int report[2];
    if (!close_on_exec_pipe(go) || !close_on_exec_pipe(report)) return false;
    leader_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (leader_ < 0) return false;
    if (leader_ == 0) {
      close(go[1]);
      close(report[0]);
      run_leader(launch, go[0], report[1]);
    }
    close(go[0]);
    close(report[1]);
    report_ = report[0];
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    const bool ready = terminal_ >= 0 && tcgetattr(terminal_, &mode) == 0;
    mode.c_oflag &= ~tcflag_t(OPOST);
    const bool set = ready && set_mode(mode) && read_mode(before_);
    const bool released = write(go[1], "g", 1) == 1;
    close(go[1]);
    const std::optional<int> pid = next_report();
    if (pid) program_ = *pid;
    return set && released && pid && type(ahead);
  }

  // Waits until the key wait has switched the terminal out of line mode.
  bool wait_for_key_mode() {
    for (termios mode{}; read_mode(mode); read_terminal(master_, output_, 5)) {
      if ((mode.c_lflag & ICANON) == 0) return true;
      if (ms_until(deadline_) == 0) return false;
    }
    return false;
  }

  bool type(std::string_view bytes) {
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

  bool signal_program(int sig) const { return kill(program_, sig) == 0; }

  // Ends the terminal's session leader: the system takes the terminal from
  // the session, as the controlling terminal of every process in it.
  bool kill_leader() {
    if (kill(leader_, SIGKILL) != 0 || waitpid(leader_, nullptr, 0) != leader_) return false;
    leader_ = -1;
    return true;
  }

  bool wait_for_stop() {
    while (const std::optional<int> status = next_report()) {
      if (WIFSTOPPED(*status)) return true;
      if (note_end(*status)) return false;
    }
    return false;
  }

  // The exit status; empty when the program did not end in time or a signal
  // ended it.
  std::optional<int> exit_status() {
    const std::optional<int> status = end_status();
    if (!status) return std::nullopt;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    ADD_FAILURE() << "ended by signal " << WTERMSIG(*status);
    return std::nullopt;
  }

  // The signal that ended the program; empty when it did not end in time or
  // exited.
  std::optional<int> ending_signal() {
    const std::optional<int> status = end_status();
    if (!status) return std::nullopt;
    if (WIFSIGNALED(*status)) return WTERMSIG(*status);
    ADD_FAILURE() << "exited with status " << WEXITSTATUS(*status);
    return std::nullopt;
  }

  pid_t program() const { return program_; }
  std::string terminal_name() const { return ptsname(master_); }
  bool read_mode(termios& mode) const { return tcgetattr(terminal_, &mode) == 0; }
  bool set_mode(const termios& mode) const { return tcsetattr(terminal_, TCSANOW, &mode) == 0; }
  const termios& mode_before() const { return before_; }
  const std::string& output() const { return output_; }

 private:
  [[noreturn]] static void run_leader(const Launch& launch, int go, int report) {
    char c;
    if (read(go, &c, 1) != 1) _exit(127);
    const pid_t reporter = fork();
    if (reporter == 0) run_reporter(launch, report);
    close(report);
    waitpid(reporter, nullptr, 0);
    _exit(0);
  }

  // Takes the terminal's foreground for a process group of its own, starts
  // the program in it, and reports its process id and then every wait
  // status. SIGHUP is ignored, so that the leader's end does not end it.
  [[noreturn]] static void run_reporter(const Launch& launch, int report) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGHUP, SIG_IGN);
    const pid_t program = fork();
    if (program == 0) run_program(launch);
    const int pid = program;
    if (write(report, &pid, sizeof pid) != sizeof pid) _exit(1);
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED | WCONTINUED) != program) _exit(1);
      if (write(report, &status, sizeof status) != sizeof status) _exit(1);
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
  }

  // Default dispositions, nothing blocked, no core file, and what the launch
  // asks for.
  [[noreturn]] static void run_program(const Launch& launch) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (launch.ignored_signal != 0) signal(launch.ignored_signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (launch.no_signal_queue) {
#ifdef RLIMIT_SIGPENDING
      const rlimit no_queue{0, 0};
      if (setrlimit(RLIMIT_SIGPENDING, &no_queue) != 0) _exit(127);
#else
      _exit(127);
#endif
    }
    exec_program();
    _exit(127);
  }

  // The next number the reporter sends, reading the program's output
  // meanwhile; empty when none comes before the deadline.
  std::optional<int> next_report() {
    for (;;) {
      pollfd p[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(p, 2, ms_until(deadline_)) <= 0) return std::nullopt;
      if ((p[1].revents & POLLIN) != 0) read_terminal(master_, output_, 0);
      if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
        int value = 0;
        if (read(report_, &value, sizeof value) != sizeof value) return std::nullopt;
        return value;
      }
    }
  }

  bool note_end(int status) {
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
    ended_ = true;
    end_ = status;
    return true;
  }

  std::optional<int> end_status() {
    while (!ended_) {
      const std::optional<int> status = next_report();
      if (!status) return std::nullopt;
      note_end(*status);
    }
    return end_;
  }

  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  int end_ = 0;
  int master_ = -1;
  int terminal_ = -1;
  int report_ = -1;
  termios before_{};
  std::string output_;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(10);
};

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

void expect_mode_as_before(const WaitRun& run) {
  termios after{};
  ASSERT_TRUE(run.read_mode(after));
  expect_same_mode(run.mode_before(), after);
}

// Whether the program runs under qemu-user: the first word of its command
// names it.
bool runs_under_qemu_user() {
  const std::string& first = program_command().front();
  const std::string name = first.substr(first.find_last_of('/') + 1);
  return program_command().size() > 1 && name.rfind("qemu-", 0) == 0;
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
  WaitRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.signal_program(GetParam().sig));
  EXPECT_EQ(run.ending_signal(), GetParam().sig);
  expect_mode_as_before(run);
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
  WaitRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.signal_program(GetParam().sig));
  EXPECT_EQ(run.ending_signal(), GetParam().sig);
  expect_mode_as_before(run);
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
  WaitRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.signal_program(GetParam().sig));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.exit_status(), 113) << run.output();
  expect_mode_as_before(run);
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
  WaitRun run;
  Launch launch;
  launch.no_signal_queue = true;
  ASSERT_TRUE(run.start(launch));
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.signal_program(sig));
  EXPECT_EQ(run.ending_signal(), sig);
  expect_mode_as_before(run);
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
  WaitRun run;
  Launch launch;
  launch.ignored_signal = SIGCONT;
  ASSERT_TRUE(run.start(launch));
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.signal_program(SIGSTOP));
  ASSERT_TRUE(run.wait_for_stop());
  ASSERT_TRUE(run.set_mode(run.mode_before()));
  ASSERT_TRUE(run.signal_program(SIGCONT));
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.exit_status(), 'q') << run.output();
  expect_mode_as_before(run);
}

// The terminal's session leader ends during the wait of a program that
// ignores SIGHUP (as under nohup): the terminal stays, but is no longer the
// program's, and cannot say who is in its foreground. The mode cannot be
// given back, and the key pressed then ends the wait with -1.
TEST(GiveBack, TerminalLostDuringTheWaitFailsTheWait) {
  WaitRun run;
  Launch launch;
  launch.ignored_signal = SIGHUP;
  ASSERT_TRUE(run.start(launch));
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  ASSERT_TRUE(run.kill_leader());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // for the SIGCONT it is sent
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.exit_status(), 255) << run.output();
}

// The dimensions and then q typed ahead at once, so that the key is there
// when the wait begins and every run makes the same calls: the status is
// the key's, 113. The slow-terminal job runs this under strace with the
// foreground check or the setting of the mode at the give-back made to
// fail, and sets WAIT_GIVE_BACK_FAILS: the status is then -1, 255.
TEST(GiveBack, KeyTypedAheadAtTheWait) {
  const bool made_to_fail = getenv("WAIT_GIVE_BACK_FAILS") != nullptr;
  WaitRun run;
  ASSERT_TRUE(run.start({}, "3\n4\nq"));
  EXPECT_EQ(run.exit_status(), made_to_fail ? 255 : 113) << run.output();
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
  WaitRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_for_key_mode()) << run.output();
  const int descriptor = terminal_descriptor(run.program(), run.terminal_name());
  ASSERT_GE(descriptor, 0) << "no descriptor of " << run.terminal_name();
  const int pidfd = int(syscall(SYS_pidfd_open, run.program(), 0));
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
  const std::optional<long> start = cpu_ticks(run.program());
  ASSERT_TRUE(start);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::optional<long> end = cpu_ticks(run.program());
  ASSERT_TRUE(end);
  // A loop that polled the descriptor would take the whole second, 100
  // ticks at the usual 100 a second; sleeping takes none.
  EXPECT_LT(*end - *start, sysconf(_SC_CLK_TCK) / 10) << "ticks over one idle second";
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.exit_status(), 113) << run.output();
#else
  GTEST_SKIP() << "no pidfd_open and pidfd_getfd on this system";
#endif
}

}  // namespace
