// The pseudo-terminal sessions of the end-to-end tests: how each is started,
// read, typed at and ended.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "forkpty_header.h"
#include "pipes.h"
#include "program_command.h"

bool TerminalFill::write_on(int fd, int extra, Rest* rest) const {
  if (writes < 0) return true;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const std::string block(kFirst, 'f');
  if (write(fd, block.data(), block.size()) != ssize_t(block.size())) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string one(piece, 'f');
  for (int i = 0; i < writes; ++i) {
    if (write(fd, one.data(), one.size()) != ssize_t(one.size())) return false;
  }
  for (int i = 0; rest != nullptr && i < extra; ++i) {
    const ssize_t n = write(fd, one.data(), one.size());
    if (n == ssize_t(one.size())) {
      ++rest->whole;
      continue;
    }
    rest->partial = n;
    break;
  }
  return fcntl(fd, F_SETFL, flags) == 0;
}

std::string shell_word(std::string_view word) {
  std::string text = "'";
  for (const char c : word) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

namespace {

// In a mount namespace of the calling process's own, /dev/tty becomes the
// null device: a device that opens as the terminal does and is no terminal.
// False where the system gives no such namespace (no privilege, or no Linux).
bool bind_null_device_on_tty() {
#ifdef __linux__
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("/dev/null", "/dev/tty", nullptr, MS_BIND, nullptr) == 0;
#else
  return false;
#endif
}

// The descriptors of the pipes between the test and the session's leader,
// on the leader's side.
struct LeaderEnds {
  int go;        // read once: the test has set the terminal up
  int report;    // the job's process id, then each of its wait statuses
  int input;     // the program's standard input, or -1
  int witness;   // the job-control signals that reached an orphaned job's group
  int requests;  // for a waiting leader: where to move the foreground
  int answers;   // from a waiting leader: a byte for each request done
};

// Leaves every descriptor from 3 to below `first_free` open (on the null
// device), as a process started by a program that opened many and passed
// them on: the program's next descriptor is `first_free`.
void crowd_descriptors(int first_free) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, rlim_t(first_free) + 64);
  setrlimit(RLIMIT_NOFILE, &files);
  const int null = open("/dev/null", O_RDONLY);
  for (int fd = STDERR_FILENO + 1; fd < first_free; ++fd) {
    if (fd != null) dup2(null, fd);
  }
  if (null >= first_free) close(null);
}

// Where the orphaned job's reporting process writes the signals it catches:
// set in that process alone, before its handlers.
int witness_of_signals = -1;

void note_signal(int sig) {
  const char number = char(sig);
  (void)!write(witness_of_signals, &number, 1);
}

// The program's standard streams and descriptors as the launch gives them;
// false when one of them could not be had.
bool set_up_streams(const PtyLaunch& launch, int input) {
  if (input >= 0) dup2(input, STDIN_FILENO);
  if (launch.output_nonblocking) {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  }
  if (!launch.output_file.empty()) {
    const int out = open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) return false;
    close(out);
  }
  for (const int fd : launch.closed_streams) close(fd);
  if (launch.lowest_free_descriptor > 0) crowd_descriptors(launch.lowest_free_descriptor);
  return true;
}

// Sets `resource`'s soft and hard limit to `value`, when there is one.
template <typename Resource>
bool set_limit(Resource resource, std::optional<rlim_t> value) {
  if (!value) return true;
  const rlimit limit{*value, *value};
  return setrlimit(resource, &limit) == 0;
}

// The limits the launch asks for; false when one cannot be set, or the
// system has no such limit.
bool set_limits(const PtyLaunch& launch) {
#ifdef RLIMIT_SIGPENDING
  if (!set_limit(RLIMIT_SIGPENDING, launch.pending_signal_limit)) return false;
#else
  if (launch.pending_signal_limit) return false;
#endif
  return set_limit(RLIMIT_FSIZE, launch.file_size_limit);
}

// The program meets what a shell gives a foreground job: default signal
// dispositions, nothing blocked, and no core file when a signal ends it
// (unless the launch asks for a signal ignored or blocked). A job of the
// small shell first takes a process group of its own and the terminal's
// foreground; an orphaned job has its group already, and a program that
// leads the session is its foreground.
[[noreturn]] void run_program(const PtyLaunch& launch, int input) {
  if (launch.leader == Leader::kShellWithAJob) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the foreground from a background group
    tcsetpgrp(STDIN_FILENO, getpid());
  }
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  if (launch.ignored_signal != 0) signal(launch.ignored_signal, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  if (launch.blocked_signal != 0) sigaddset(&blocked, launch.blocked_signal);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (!set_up_streams(launch, input)) _exit(127);
  if (launch.tty_is_null_device && !bind_null_device_on_tty()) _exit(127);
  if (!set_limits(launch)) _exit(127);
  exec_program();
  _exit(127);
}

[[noreturn]] void report_job(pid_t job, int report) {
  const int pid = job;
  if (write(report, &pid, sizeof pid) != sizeof pid) _exit(1);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED | WCONTINUED) != job) _exit(1);
    if (write(report, &status, sizeof status) != sizeof status) _exit(1);
    if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
  }
}

// The job of `( program & )`. A process of the group starts the program and
// reports on it in the shell's place; the shell stays, as the terminal's
// session leader, until that one is done. The process that reports catches
// the job-control signals and writes each one's number on `witness`: any
// sent to the group reaches it.
[[noreturn]] void run_orphaned_job(const PtyLaunch& launch, const LeaderEnds& ends) {
  int done[2];
  if (!close_on_exec_pipe(done)) _exit(1);
  const pid_t leader = fork();
  if (leader == 0) {
    setpgid(0, 0);
    if (launch.leader == Leader::kShellWithAnOrphanedForegroundJob) {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
    }
    const pid_t self = getpid();
    if (fork() != 0) _exit(0);
    while (getppid() == self) usleep(1000);  // until the leader has gone
    witness_of_signals = ends.witness;
    for (const int sig : {SIGTTIN, SIGTTOU, SIGTSTP}) {
      struct sigaction action {};
      action.sa_handler = note_signal;
      action.sa_flags = SA_RESTART;
      sigaction(sig, &action, nullptr);
    }
    const pid_t job = fork();
    if (job == 0) run_program(launch, ends.input);
    report_job(job, ends.report);
  }
  close(done[1]);
  waitpid(leader, nullptr, 0);
  char c;
  while (read(done[0], &c, 1) > 0) {
  }
  _exit(0);
}

// Moves the terminal's foreground as the test asks ('l': the leader's own
// group, 'p': the reporter's, which is the program's), with one byte back
// for each request done, until the reporter is done (`done` reads the end).
void serve_foreground_requests(pid_t reporter, const LeaderEnds& ends, int done) {
  signal(SIGTTOU, SIG_IGN);  // moving the foreground from the background
  for (;;) {
    pollfd p[2] = {{ends.requests, POLLIN, 0}, {done, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if ((p[1].revents & (POLLIN | POLLHUP)) != 0) return;
    char request = 0;
    if ((p[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    if (read(ends.requests, &request, 1) != 1) return;
    const pid_t group = request == 'l' ? getpgrp() : reporter;
    const char answer = tcsetpgrp(STDIN_FILENO, group) == 0 ? 'y' : 'n';
    if (write(ends.answers, &answer, 1) != 1) return;
  }
}

// The leader that only waits, until its reporter is done. The reporter
// takes the terminal's foreground for a process group of its own and
// ignores SIGHUP, so that the leader's end leaves it running, and the stop
// signals; the program starts in its group and inherits none of that.
[[noreturn]] void run_waiting_leader(const PtyLaunch& launch, const LeaderEnds& ends) {
  int done[2];
  if (!close_on_exec_pipe(done)) _exit(1);
  const pid_t reporter = fork();
  if (reporter == 0) {
    close(done[0]);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGHUP, SIG_IGN);
    // The system stops a background reader or writer by signalling its
    // whole group: only the program is to stop.
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) run_program(launch, ends.input);
    report_job(job, ends.report);
  }
  close(done[1]);
  close(ends.report);
  serve_foreground_requests(reporter, ends, done[0]);
  waitpid(reporter, nullptr, 0);
  _exit(0);
}

// An interactive dash with no start-up file and a prompt of its own.
[[noreturn]] void run_dash() {
  unsetenv("ENV");
  setenv("PS1", "$ ", 1);
  execlp("dash", "dash", "-i", static_cast<char*>(nullptr));
  _exit(127);
}

// The forkpty child, once the test has set the terminal up.
[[noreturn]] void run_leader(const PtyLaunch& launch, const LeaderEnds& ends) {
  char c;
  if (read(ends.go, &c, 1) != 1) _exit(127);
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
  if (launch.shell_ignores_hangup) signal(SIGHUP, SIG_IGN);
  switch (launch.leader) {
    case Leader::kProgram:
      run_program(launch, ends.input);
    case Leader::kInteractiveDash:
      run_dash();
    case Leader::kShellWithAnOrphanedJob:
    case Leader::kShellWithAnOrphanedForegroundJob:
      run_orphaned_job(launch, ends);
    case Leader::kWaitingLeader:
      run_waiting_leader(launch, ends);
    case Leader::kShellWithAJob:
      break;
  }
  const pid_t job = fork();
  if (job == 0) run_program(launch, ends.input);
  setpgid(job, job);
  report_job(job, ends.report);
}

bool reports_on_a_job(Leader leader) {
  return leader != Leader::kProgram && leader != Leader::kInteractiveDash;
}

}  // namespace

bool mount_namespace_possible() {
  const pid_t child = fork();
  if (child == 0) _exit(bind_null_device_on_tty() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void expect_same_mode(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
}

void expect_mode_now(const PtySession& s, const termios& expected) {
  termios now{};
  ASSERT_TRUE(s.read_mode(now));
  expect_same_mode(expected, now);
}

PtySession::~PtySession() {
  if (program_ > 0 && !ended_) kill(program_, SIGKILL);
  // A job's shell ends once its job has; any other leader is ended here.
  // The leader's end hangs the terminal up: its jobs, stopped ones too, get
  // SIGHUP and SIGCONT from the system.
  if (leader_ > 0 && !(leader_ == program_ && ended_)) {
    if (program_ <= 0) kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
  }
  for (const int fd : {master_, terminal_, report_, input_, witness_, requests_, answers_}) {
    if (fd >= 0) close(fd);
  }
}

bool PtySession::start(const PtyLaunch& launch) {
  deadline_ = Clock::now() + launch.deadline;
  leader_kind_ = launch.leader;
  int go[2];
  int report[2];
  int input[2] = {-1, -1};
  int witness[2];
  int requests[2];
  int answers[2];
  if (!close_on_exec_pipe(go) || !close_on_exec_pipe(report) || !close_on_exec_pipe(witness) ||
      !close_on_exec_pipe(requests) || !close_on_exec_pipe(answers)) {
    return false;
  }
  if (launch.input_from_pipe && !close_on_exec_pipe(input)) return false;
  leader_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (leader_ < 0) return false;
  if (leader_ == 0) {
    for (const int fd : {go[1], report[0], input[1], witness[0], requests[1], answers[0]}) {
      if (fd >= 0) close(fd);
    }
    run_leader(launch, {go[0], report[1], input[0], witness[1], requests[0], answers[1]});
  }
  for (const int fd : {go[0], report[1], input[0], witness[1], requests[0], answers[1]}) {
    if (fd >= 0) close(fd);
  }
  requests_ = requests[1];
  answers_ = answers[0];
  report_ = report[0];
  input_ = input[1];
  witness_ = witness[0];
  const bool set = set_up_terminal(launch);
  output_held_ = launch.fill.writes >= 0;
  const bool released = write(go[1], "g", 1) == 1;
  close(go[1]);
  if (launch.leader == Leader::kProgram) program_ = leader_;
  if (!reports_on_a_job(launch.leader)) return set && released;
  const std::optional<int> pid = next_report();
  if (pid) program_ = *pid;
  return set && released && pid;
}

// Opens the test's own descriptor of the terminal and gives the terminal the
// launch's mode and fill.
bool PtySession::set_up_terminal(const PtyLaunch& launch) {
  terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (terminal_ < 0 || tcgetattr(terminal_, &mode) != 0) return false;
  if (!launch.output_processing) mode.c_oflag &= ~tcflag_t(OPOST);
  if (!launch.echo) mode.c_lflag &= ~tcflag_t(ECHO);
  if (!launch.suspend_and_quit_keys) {
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  }
  return set_mode(mode) && read_mode(before_) && launch.fill.write_on(terminal_);
}

bool PtySession::ask_leader(char request) {
  if (leader_kind_ != Leader::kWaitingLeader || write(requests_, &request, 1) != 1) return false;
  pollfd p{answers_, POLLIN, 0};
  char answer = 0;
  return poll(&p, 1, remaining_ms()) == 1 && read(answers_, &answer, 1) == 1 && answer == 'y';
}

bool PtySession::end_leader() {
  if (leader_ <= 0 || leader_ == program_ || kill(leader_, SIGKILL) != 0) return false;
  if (waitpid(leader_, nullptr, 0) != leader_) return false;
  leader_ = -1;
  return true;
}

std::string PtySession::terminal_name() const {
  const char* name = ptsname(master_);
  return name != nullptr ? name : "";
}

bool PtySession::wait_for(std::string_view text) {
  return wait_until(
      [text](const std::string& output) { return output.find(text) != std::string::npos; });
}

bool PtySession::wait_for_key_mode() {
  for (termios mode{}; read_mode(mode); read_output(5)) {
    if ((mode.c_lflag & ICANON) == 0) return true;
    if (remaining_ms() == 0) return false;
  }
  return false;
}

bool PtySession::wait_for_unread_input(bool some) {
  for (int count = 0; ioctl(terminal_, FIONREAD, &count) == 0; read_output(5)) {
    if ((count > 0) == some) return true;
    if (remaining_ms() == 0) return false;
  }
  return false;
}

std::string PtySession::signals_seen() const {
  std::string seen;
  const int flags = fcntl(witness_, F_GETFL);
  fcntl(witness_, F_SETFL, flags | O_NONBLOCK);
  char buffer[64];
  for (ssize_t n; (n = read(witness_, buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(n));
  return seen;
}

std::optional<int> PtySession::next_change() {
  const std::optional<int> status = next_report();
  if (status) note_end(*status);
  return status;
}

bool PtySession::wait_for_stop() {
  while (const std::optional<int> status = next_report()) {
    if (WIFSTOPPED(*status)) return true;
    if (note_end(*status)) return false;
  }
  return false;
}

std::optional<int> PtySession::exit_status() {
  const std::optional<int> status = end_status();
  if (!status) return std::nullopt;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  ADD_FAILURE() << "ended by signal " << WTERMSIG(*status);
  return std::nullopt;
}

std::optional<int> PtySession::ending_signal() {
  const std::optional<int> status = end_status();
  if (!status) return std::nullopt;
  if (WIFSIGNALED(*status)) return WTERMSIG(*status);
  ADD_FAILURE() << "exited with status " << WEXITSTATUS(*status);
  return std::nullopt;
}

int PtySession::remaining_ms() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

bool PtySession::read_output(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
  char buffer[512];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, size_t(n));
  return true;
}

// The next number the small shell reports (the job's id, then its wait
// statuses), reading the program's output meanwhile; empty when none comes
// before the deadline. The program that leads the session itself is the
// test's own child, waited for here.
std::optional<int> PtySession::next_report() {
  if (leader_kind_ == Leader::kProgram) {
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(leader_, &status, WNOHANG | WUNTRACED | WCONTINUED);
      if (done == leader_) return status;
      if (done < 0 || remaining_ms() == 0) return std::nullopt;
      read_output(10);
    }
  }
  for (;;) {
    pollfd p[2] = {{report_, POLLIN, 0}, {output_held_ ? -1 : master_, POLLIN, 0}};
    if (poll(p, 2, remaining_ms()) <= 0) return std::nullopt;
    if ((p[1].revents & POLLIN) != 0) read_output(0);
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      int value = 0;
      if (read(report_, &value, sizeof value) != sizeof value) return std::nullopt;
      return value;
    }
  }
}

// Records the final status; false for a stop or a continue.
bool PtySession::note_end(int status) {
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
  ended_ = true;
  end_ = status;
  while (read_output(0)) {
  }
  return true;
}

std::optional<int> PtySession::end_status() {
  while (!ended_) {
    const std::optional<int> status = next_report();
    if (!status) return std::nullopt;
    note_end(*status);
  }
  return end_;
}
