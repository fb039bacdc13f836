// The built program in a real pseudo-terminal: answers typed at its prompts,
// one key pressed at the end, and the exit status and terminal mode checked.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dialogue_text.h"
#include "forkpty_header.h"
#include "key_decode.h"
#include "pipes.h"
#include "program_command.h"
#include "terminal_io.h"

namespace {

// What the test writes on the terminal's program side before the program
// starts, through a non-blocking descriptor of its own: a first block, then
// `writes` pieces of `piece` bytes, to leave the terminal's buffer with a
// given room.
struct TerminalFill {
  static constexpr std::size_t kFirst = 4096;
  int writes = -1;  // none
  std::size_t piece = 0;

  std::size_t bytes() const { return writes < 0 ? 0 : kFirst + std::size_t(writes) * piece; }

  // Writes the fill on `fd`, the terminal with -opost; the first block is
  // given time to reach the reading side, so that the rest fills the
  // buffer the same way every time. Then `extra` further pieces are tried:
  // the number taken whole, and the bytes the first one not taken whole
  // got.
  struct Rest {
    int whole = 0;
    ssize_t partial = 0;
  };
  bool write_on(int fd, int extra = 0, Rest* rest = nullptr) const {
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
};

// How the program starts: the terminal's echo and what its standard streams
// are. By default all three are the terminal.
struct Launch {
  bool echo = true;
  int closed_stream = -1;        // a standard descriptor the program starts with closed
  int also_closed_stream = -1;   // and a second one
  bool input_from_pipe = false;  // standard input is a pipe that the test feeds
  std::string output_file;       // standard output goes to this file when not empty
  int ignored_signal = 0;        // a signal the program inherits as ignored (as under nohup)
  int blocked_signal = 0;        // a signal the program inherits as blocked
  bool orphaned = false;  // a background job whose process group has no parent in the session
  bool orphaned_in_foreground = false;  // that job put in the terminal's foreground first
  bool crowded = false;  // so many descriptors open that the terminal's is above FD_SETSIZE
  int lowest_free_descriptor = 0;     // descriptors open below it (3 and up), when not 0
  bool shell_ignores_hangup = false;  // the shell outlives the terminal's hangup (trap "" HUP)
  bool tty_is_null_device = false;    // /dev/tty is the null device (a mount namespace's bind)
  std::optional<rlim_t> file_size_limit;
  bool output_nonblocking = false;  // the terminal's descriptors left non-blocking
  TerminalFill fill;                // written to the terminal before the program starts
};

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

// Whether this machine gives a process a mount namespace of its own, tried
// in a child.
bool mount_namespace_possible() {
  const pid_t child = fork();
  if (child == 0) _exit(bind_null_device_on_tty() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// One run of the program with a pty as its controlling terminal, started the
// way a shell starts a job: in a process group of its own, in the terminal's
// foreground. The test keeps its own descriptor of the terminal side to read
// and set the terminal's mode, learns each change of the job's state (stopped,
// continued, ended) from the small shell, and gives every run one overall
// deadline.
class Session {
 public:
  ~Session() {
    if (program_ > 0 && !ended_) kill(program_, SIGKILL);
    if (shell_ > 0) {
      if (program_ <= 0) kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, terminal_, report_, input_, witness_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool start(bool echo = true) {
    Launch launch;
    launch.echo = echo;
    return start(launch);
  }

  // Starts the program once the terminal is set up: cooked input with or
  // without echo, and output passed on unprocessed so that the test sees the
  // program's bytes as written.
  bool start(const Launch& launch) {
    int go[2];
    int report[2];
    int input[2] = {-1, -1};
    int witness[2];
    if (!close_on_exec_pipe(go) || !close_on_exec_pipe(report) || !close_on_exec_pipe(witness)) {
      return false;
    }
    if (launch.input_from_pipe && !close_on_exec_pipe(input)) return false;
    shell_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (shell_ < 0) return false;
    if (shell_ == 0) {
      for (int fd : {go[1], report[0], input[1], witness[0]}) {
        if (fd >= 0) close(fd);
      }
      run_shell(launch, go[0], report[1], input[0], witness[1]);
    }
    close(go[0]);
    close(report[1]);
    close(witness[1]);
    witness_ = witness[0];
    if (input[0] >= 0) close(input[0]);
    report_ = report[0];
    input_ = input[1];
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    const bool ready = terminal_ >= 0 && tcgetattr(terminal_, &mode) == 0;
    mode.c_oflag &= ~tcflag_t(OPOST);
    if (!launch.echo) mode.c_lflag &= ~tcflag_t(ECHO);
    const bool set =
        ready && set_mode(mode) && read_mode(before_) && launch.fill.write_on(terminal_);
    output_held_ = launch.fill.writes >= 0;
    const bool released = write(go[1], "g", 1) == 1;
    close(go[1]);
    const std::optional<int> pid = next_report();
    if (pid) program_ = *pid;
    return set && released && pid;
  }

  // Reads output until it contains `text`.
  bool wait_for(std::string_view text) {
    while (output_.find(text) == std::string::npos) {
      if (!read_output(remaining_ms())) return false;
    }
    return true;
  }

  // Waits until the key wait has switched the terminal out of line mode, so
  // that a key typed now is not taken by line editing or signals.
  bool wait_for_key_mode() {
    for (termios mode{}; read_mode(mode); read_output(5)) {
      if ((mode.c_lflag & ICANON) == 0) return true;
      if (remaining_ms() == 0) return false;
    }
    return false;
  }

  // Waits until the terminal holds input that nobody has read yet.
  bool wait_for_pending_input() {
    for (int count = 0; ioctl(terminal_, FIONREAD, &count) == 0; read_output(5)) {
      if (count > 0) return true;
      if (remaining_ms() == 0) return false;
    }
    return false;
  }

  // Waits until the program has read everything typed so far.
  bool wait_until_input_is_read() {
    for (int count = 0; ioctl(terminal_, FIONREAD, &count) == 0; read_output(5)) {
      if (count == 0) return true;
      if (remaining_ms() == 0) return false;
    }
    return false;
  }

  // The bytes typed that nobody has read, -1 when the terminal cannot tell.
  int unread_input() const {
    int count = 0;
    return ioctl(terminal_, FIONREAD, &count) == 0 ? count : -1;
  }

  bool type(std::string_view bytes) {
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

  // Writes to the program's standard input pipe; closing it ends the input.
  bool feed_input(std::string_view bytes) {
    return write(input_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  void end_input() {
    close(input_);
    input_ = -1;
  }

  bool signal_program(int sig) const { return kill(program_, sig) == 0; }

  // The job-control signals that reached the orphaned job's other process,
  // by number, one byte each, in the order they came.
  std::string signals_seen() const {
    std::string seen;
    const int flags = fcntl(witness_, F_GETFL);
    fcntl(witness_, F_SETFL, flags | O_NONBLOCK);
    char buffer[64];
    for (ssize_t n; (n = read(witness_, buffer, sizeof buffer)) > 0;)
      seen.append(buffer, size_t(n));
    return seen;
  }

  // Reads the terminal's output again, after a start with a fill: until
  // then, the room the fill left is the program's alone.
  void release_output() { output_held_ = false; }

  // Closes the terminal's master side, which hangs the terminal up.
  void hang_up() {
    close(master_);
    master_ = -1;
  }

  // The job's next change of state as the shell reports it (a stop, a
  // continue or the end), or empty when none comes in time.
  std::optional<int> next_change() {
    const std::optional<int> status = next_report();
    if (status) note_end(*status);
    return status;
  }

  // Waits until the shell sees the program stopped.
  bool wait_for_stop() {
    while (const std::optional<int> status = next_report()) {
      if (WIFSTOPPED(*status)) return true;
      if (note_end(*status)) return false;
    }
    return false;
  }

  // The exit status, or empty when the program did not end in time or was
  // killed by a signal.
  std::optional<int> exit_status() {
    const std::optional<int> status = end_status();
    if (!status) return std::nullopt;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    ADD_FAILURE() << "ended by signal " << WTERMSIG(*status);
    return std::nullopt;
  }

  // The signal that ended the program, or empty when it did not end in time
  // or exited.
  std::optional<int> ending_signal() {
    const std::optional<int> status = end_status();
    if (!status) return std::nullopt;
    if (WIFSIGNALED(*status)) return WTERMSIG(*status);
    ADD_FAILURE() << "exited with status " << WEXITSTATUS(*status);
    return std::nullopt;
  }

  bool read_mode(termios& mode) const { return tcgetattr(terminal_, &mode) == 0; }
  bool set_mode(const termios& mode) const { return tcsetattr(terminal_, TCSANOW, &mode) == 0; }
  const termios& mode_before() const { return before_; }
  const std::string& output() const { return output_; }

 private:
  // The forkpty child plays the shell. Without it the program would be
  // alone in an orphaned process group, where the system ignores the
  // terminal's stop signals. It reports the job's process id, then every
  // wait status of the job.
  [[noreturn]] static void run_shell(const Launch& launch, int go, int report, int input,
                                     int witness) {
    char c;
    if (read(go, &c, 1) != 1) _exit(127);
    if (launch.shell_ignores_hangup) signal(SIGHUP, SIG_IGN);
    if (launch.orphaned) run_orphaned_job(launch, report, input, witness);
    const pid_t job = fork();
    if (job == 0) run_program(launch, input);
    setpgid(job, job);
    report_job(job, report);
  }

  [[noreturn]] static void report_job(pid_t job, int report) {
    const int pid = job;
    if (write(report, &pid, sizeof pid) != sizeof pid) _exit(1);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED | WCONTINUED) != job) _exit(1);
      if (write(report, &status, sizeof status) != sizeof status) _exit(1);
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
  }

  // The job of `( program & )`: a process group of its own, left in the
  // background by a leader that exits at once, so that no process of the
  // group has a parent elsewhere in the session. A process of the group
  // starts the program and reports on it in the shell's place; the shell
  // stays, as the terminal's session leader, until that one is done.
  // Put in the foreground first, the group is an orphaned foreground job.
  // The process that reports catches the job-control signals and writes
  // each one's number on `witness`: any sent to the group reaches it.
  [[noreturn]] static void run_orphaned_job(const Launch& launch, int report, int input,
                                            int witness) {
    int done[2];
    if (!close_on_exec_pipe(done)) _exit(1);
    const pid_t leader = fork();
    if (leader == 0) {
      setpgid(0, 0);
      if (launch.orphaned_in_foreground) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
      }
      const pid_t self = getpid();
      if (fork() != 0) _exit(0);
      while (getppid() == self) usleep(1000);  // until the leader has gone
      witness_of_signals = witness;
      for (const int sig : {SIGTTIN, SIGTTOU, SIGTSTP}) {
        struct sigaction action {};
        action.sa_handler = note_signal;
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
      }
      const pid_t job = fork();
      if (job == 0) run_program(launch, input);
      report_job(job, report);
    }
    close(done[1]);
    waitpid(leader, nullptr, 0);
    char c;
    while (read(done[0], &c, 1) > 0) {
    }
    _exit(0);
  }

  // Leaves every descriptor from 3 to below `first_free` open (on the null
  // device), as a process started by a program that opened many and passed
  // them on: the program's next descriptor is `first_free`.
  static void crowd_descriptors(int first_free) {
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

  static void note_signal(int sig) {
    const char number = char(sig);
    (void)!write(witness_of_signals, &number, 1);
  }
  static inline int witness_of_signals = -1;

  // The program meets what a shell gives a foreground job: default signal
  // dispositions, nothing blocked, and no core file when a signal ends it
  // (unless the launch asks for a signal ignored or blocked, or for an
  // orphaned background job).
  [[noreturn]] static void run_program(const Launch& launch, int input) {
    if (!launch.orphaned) {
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
    if (input >= 0) dup2(input, STDIN_FILENO);
    if (launch.output_nonblocking) {
      const int flags = fcntl(STDOUT_FILENO, F_GETFL);
      if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) _exit(127);
    }
    if (!launch.output_file.empty()) {
      const int out = open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
      close(out);
    }
    if (launch.closed_stream >= 0) close(launch.closed_stream);
    if (launch.also_closed_stream >= 0) close(launch.also_closed_stream);
    if (launch.crowded) crowd_descriptors(FD_SETSIZE + 1);
    if (launch.lowest_free_descriptor > 0) crowd_descriptors(launch.lowest_free_descriptor);
    if (launch.tty_is_null_device && !bind_null_device_on_tty()) _exit(127);
    if (launch.file_size_limit) {
      const rlimit size{*launch.file_size_limit, *launch.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
    }
    exec_program();
    _exit(127);
  }

  int remaining_ms() const { return ms_until(deadline_); }

  // Appends what the program wrote within timeout_ms; false when nothing came.
  bool read_output(int timeout_ms) { return read_terminal(master_, output_, timeout_ms); }

  // The next number the shell reports, reading the program's output
  // meanwhile; empty when none comes before the deadline.
  std::optional<int> next_report() {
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
  bool note_end(int status) {
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
    ended_ = true;
    end_ = status;
    while (read_output(0)) {
    }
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

  pid_t shell_ = -1;
  pid_t program_ = -1;
  bool output_held_ = false;  // the terminal's output is left unread
  bool ended_ = false;
  int end_ = 0;
  int master_ = -1;
  int terminal_ = -1;
  int report_ = -1;
  int input_ = -1;
  int witness_ = -1;  // the signals that reached the orphaned job's reporting process
  termios before_{};
  std::string output_;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(10);
};

// Answers both prompts, each once it has appeared.
bool answer(Session& s, std::string_view base_line, std::string_view height_line) {
  return s.wait_for(kBasePrompt) && s.type(base_line) && s.wait_for(kHeightPrompt) &&
         s.type(height_line);
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  int status;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyAtTheEnd : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyAtTheEnd, EndsTheProgramWithItsCode) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAtTheEnd,
    testing::Values(KeyCase{"Enter", "\r", 13}, KeyCase{"Esc", "\x1b", 27},
                    KeyCase{"Space", " ", 32}, KeyCase{"a", "a", 97}, KeyCase{"ShiftA", "A", 65},
                    KeyCase{"CtrlC", "\x03", 3}, KeyCase{"CtrlBackslash", "\x1c", 28},
                    KeyCase{"CtrlZ", "\x1a", 26}, KeyCase{"CtrlS", "\x13", 19},
                    KeyCase{"Up", "\x1b[A", 0}, KeyCase{"F1", "\x1bOP", 0},
                    KeyCase{"Delete", "\x1b[3~", 0}, KeyCase{"Backspace", "\x7f", 8},
                    KeyCase{"EAcute", "\xc3\xa9", 233},
                    KeyCase{"AltA",
                            "\x1b"
                            "a",
                            97}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Terminal reports that are no keys, each followed by the key that counts,
// and keys in the encodings that report every key with its modifiers.
INSTANTIATE_TEST_SUITE_P(
    ReportsAndEncodings, KeyAtTheEnd,
    testing::Values(KeyCase{"X10MouseThenQ", "\x1b[M !!q", 'q'},
                    KeyCase{"SgrMouseThenQ", "\x1b[<0;10;5M\x1b[<0;10;5mq", 'q'},
                    KeyCase{"OscBelThenQ", "\x1b]11;rgb:0000/0000/0000\x07q", 'q'},
                    KeyCase{"OscStThenQ", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", 'q'},
                    KeyCase{"DcsThenQ", "\x1bP1$r0m\x1b\\q", 'q'},
                    KeyCase{"CursorPositionThenQ", "\x1b[12;40Rq", 'q'},
                    KeyCase{"CodedA", "\x1b[97u", 97}, KeyCase{"CodedCtrlA", "\x1b[97;5u", 1},
                    KeyCase{"CodedReleaseThenEnter", "\x1b[97;1:3u\x1b[13u", 13},
                    KeyCase{"XtermCtrlEnter", "\x1b[27;5;13~", 10}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Keys of the terminal families that send what the decoder has no row for,
// and replies in the 8-bit forms, each followed by the key that counts.
INSTANTIATE_TEST_SUITE_P(
    TerminalFamilies, KeyAtTheEnd,
    testing::Values(KeyCase{"StInsert", "\x1b[4h", 0}, KeyCase{"StShiftDelete", "\x1b[2K", 0},
                    KeyCase{"StShiftHome", "\x1b[2J", 0}, KeyCase{"StShiftEnd", "\x1b[K", 0},
                    KeyCase{"Cons25F1", "\x1b[M", 0}, KeyCase{"Cons25F12", "\x1b[X", 0},
                    KeyCase{"Cons25CtrlF12", "\x1b[{", 0}, KeyCase{"Cons25Insert", "\x1b[L", 0},
                    KeyCase{"PcconF21", "\x1b[35~", 0}, KeyCase{"SunF1", "\x1b[192z", 0},
                    KeyCase{"KeypadComma", "\x1bOl", ','}, KeyCase{"KeypadEquals", "\x1bOX", '='},
                    KeyCase{"C1CursorPositionThenQ",
                            "\x9b"
                            "12;40Rq",
                            'q'},
                    KeyCase{"Utf8C1CursorPositionThenQ",
                            "\xc2\x9b"
                            "12;40Rq",
                            'q'},
                    KeyCase{"C1OscThenQ",
                            "\x9d"
                            "11;rgb:0000/0000/0000\x9cq",
                            'q'},
                    KeyCase{"Utf8C1OscThenQ",
                            "\xc2\x9d"
                            "11;rgb:0/0/0\xc2\x9cq",
                            'q'},
                    KeyCase{"C1Up",
                            "\x9b"
                            "A",
                            0},
                    KeyCase{"Utf8MouseThenQ", "\x1b[M \xc3\xa8!q", 'q'}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The bytes of a key's sequence apart, as over a slow link: once ESC [ has
// come, the rest is waited for 300 ms, well beyond the 50 ms after a lone
// ESC. A run in which the test itself was held up so long that the rest came
// later than that tells nothing, and is run again.
TEST(KeyWait, SequenceSplitByAPauseIsOneKey) {
  for (const int pause_ms : {80, 200}) {
    SCOPED_TRACE(pause_ms);
    for (int run = 1;; ++run) {
      Session s;
      ASSERT_TRUE(s.start());
      ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
      ASSERT_TRUE(s.wait_for_key_mode());
      const Clock::time_point typed = Clock::now();
      ASSERT_TRUE(s.type("\x1b["));
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      ASSERT_TRUE(s.type("A"));
      if (Clock::now() - typed > std::chrono::milliseconds(250) && run < 3) continue;
      EXPECT_EQ(s.exit_status(), 0) << s.output();
      break;
    }
  }
}

TEST(KeyWait, KeyTypedBeforeTheResultsEndsTheWait) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\n4\nx"));
  EXPECT_EQ(s.exit_status(), 'x');
  EXPECT_NE(s.output().find(std::string(kDiagonalLabel) + "5\r\n"), std::string::npos)
      << s.output();
}

TEST(KeyWait, TextAfterTheHeightDoesNotEndTheWait) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4 zzz\n")) << s.output();
  ASSERT_TRUE(s.wait_for(kDiagonalLabel)) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

TEST(KeyWait, OnlyInputIsRawDuringTheWait) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  termios during{};
  ASSERT_TRUE(s.read_mode(during));
  const termios& before = s.mode_before();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(during.c_cc[VTIME], 0);
  EXPECT_EQ(during.c_oflag, before.c_oflag);
  EXPECT_EQ(during.c_cflag, before.c_cflag);
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13);
}

struct InputFlagCase {
  const char* name;
  tcflag_t flags;          // set on the terminal before the run
  std::string_view bytes;  // typed during the wait
  int status;
  int min = -1;  // VMIN set before the run (VTIME 0 with it), or -1
};

void PrintTo(const InputFlagCase& c, std::ostream* out) {
  *out << c.name;
}

class InputFlagsBeforeTheWait : public testing::TestWithParam<InputFlagCase> {};

// Input processing that was on before the wait is off during it and back
// after it: every key reaches the program as typed, and once. With parity
// marking, a byte 0xFF would come doubled and leave one for the shell; with
// bytes stripped to 7 bits, the two bytes of é would be C and ); with line
// feeds turned into carriage returns, Ctrl+J would be Enter. A terminal left
// reading without a minimum (stty min 0) would end the wait at once with
// nothing read. The answers end with Enter as a terminal sends it.
TEST_P(InputFlagsBeforeTheWait, AreOffDuringTheWaitAndBackAfterIt) {
  Session s;
  ASSERT_TRUE(s.start());
  termios mode = s.mode_before();
  mode.c_iflag |= GetParam().flags;
  if (GetParam().min >= 0) {
    mode.c_cc[VMIN] = cc_t(GetParam().min);
    mode.c_cc[VTIME] = 0;
  }
  ASSERT_TRUE(s.set_mode(mode));
  ASSERT_TRUE(answer(s, "3\r", "4\r")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  termios during{};
  ASSERT_TRUE(s.read_mode(during));
  EXPECT_EQ(during.c_iflag & GetParam().flags, 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  EXPECT_EQ(s.unread_input(), 0);
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(mode, after);
}

const InputFlagCase kInputFlagCases[] = {
    {"ParmrkInpck", PARMRK | INPCK, "\xff", 255},
    {"Istrip", ISTRIP, "\xc3\xa9", 233},
    {"Inlcr", INLCR, "\n", 10},
    {"Min0", 0, "q", 'q', 0},
    {"IgnbrkBrkint", IGNBRK | BRKINT, "q", 'q'},
    {"IxoffIxany", IXOFF | IXANY, "q", 'q'},
#ifdef IUCLC
    {"Iuclc", IUCLC, "Q", 'Q'},
#endif
};

INSTANTIATE_TEST_SUITE_P(Flags, InputFlagsBeforeTheWait, testing::ValuesIn(kInputFlagCases),
                         [](const testing::TestParamInfo<InputFlagCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Dialogue, WritesExactlyThePromptsAndTheResults) {
  Session s;
  ASSERT_TRUE(s.start(/*echo=*/false));  // no echo: the output is the program's alone
  ASSERT_TRUE(answer(s, "3\n", "2\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13);
  EXPECT_EQ(s.output(), expected_output("6", "10", "3.60555"));
}

// Starts a run and brings it to the key wait with the three lines written.
void start_and_reach_the_wait(Session& s, const Launch& launch = {}) {
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
}

struct SignalCase {
  const char* name;
  int sig;
};

// A case without a name is a real-time signal, named by its number.
std::string signal_name(const SignalCase& c) {
  return c.name != nullptr ? c.name : "RT" + std::to_string(c.sig);
}

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << signal_name(c);
}

std::string signal_case_name(const testing::TestParamInfo<SignalCase>& info) {
  return signal_name(info.param);
}

#ifdef SIGRTMIN
// Whether the program runs under qemu-user, which cannot pass every real-time
// signal on.
bool runs_under_qemu_user() {
  const std::string& first = program_command().front();
  const std::string name = first.substr(first.find_last_of('/') + 1);
  return program_command().size() > 1 && name.rfind("qemu-", 0) == 0;
}
#endif

class EndingSignalDuringTheWait : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignalDuringTheWait, GivesTheModeBackAndEndsByThatSignal) {
#ifdef SIGRTMIN
  const int sig = GetParam().sig;
  if (sig >= SIGRTMIN && sig < SIGRTMIN + 2 && runs_under_qemu_user()) {
    GTEST_SKIP() << "qemu-user passes the host's first two real-time signals on as the two "
                    "below them, which the program's C library keeps for itself";
  }
#endif
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  EXPECT_EQ(s.ending_signal(), GetParam().sig);
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringTheWait,
                         testing::Values(SignalCase{"TERM", SIGTERM}, SignalCase{"INT", SIGINT},
                                         SignalCase{"HUP", SIGHUP}, SignalCase{"QUIT", SIGQUIT},
                                         SignalCase{"USR1", SIGUSR1}, SignalCase{"USR2", SIGUSR2},
                                         SignalCase{"ALRM", SIGALRM},
                                         SignalCase{"VTALRM", SIGVTALRM},
                                         SignalCase{"PROF", SIGPROF}, SignalCase{"XCPU", SIGXCPU},
                                         SignalCase{"ABRT", SIGABRT}),
                         signal_case_name);

#ifdef SIGRTMIN
// Every real-time signal, from the first the C library leaves to programs
// to the last.
std::vector<SignalCase> real_time_signals() {
  std::vector<SignalCase> cases;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) cases.push_back({nullptr, sig});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RealTimeSignals, EndingSignalDuringTheWait,
                         testing::ValuesIn(real_time_signals()), signal_case_name);
#endif

class StoppedDuringTheWait : public testing::TestWithParam<SignalCase> {};

// A shell gives the terminal its own mode back when a job stops; on `fg` the
// wait must set its mode again and read the keys typed in between.
TEST_P(StoppedDuringTheWait, ContinuesInKeyModeWithTheKeysTypedMeanwhile) {
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  ASSERT_TRUE(s.wait_for_stop());
  termios stopped{};
  ASSERT_TRUE(s.read_mode(stopped));
  if (GetParam().sig != SIGSTOP) expect_same_mode(s.mode_before(), stopped);
  ASSERT_TRUE(s.set_mode(s.mode_before()));
  ASSERT_TRUE(s.type("q"));  // in line mode: held until a line ends or the mode changes
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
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
      Session s;
      start_and_reach_the_wait(s);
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
      termios after{};
      ASSERT_TRUE(s.read_mode(after));
      expect_same_mode(s.mode_before(), after);
      break;
    }
  }
}

// Two ending signals sent while the program is stopped are both pending at
// the continue; the system delivers the lower one, SIGINT, first, and its
// handler, which no other handler interrupts, gives the mode back and ends
// the program by it.
TEST_P(StoppedDuringTheWait, TwoEndingSignalsWhileStoppedEndItByTheFirstDelivered) {
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.signal_program(GetParam().sig));
  ASSERT_TRUE(s.wait_for_stop());
  ASSERT_TRUE(s.signal_program(SIGTERM));
  ASSERT_TRUE(s.signal_program(SIGINT));
  ASSERT_TRUE(s.signal_program(SIGCONT));
  EXPECT_EQ(s.ending_signal(), SIGINT);
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

// Sleeps until the monotonic clock, which the program's pauses are timed
// by, is `ms` milliseconds into a second.
void sleep_until_ms_into_a_second(int ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long into = now.tv_nsec / 1000000;
  const long wait = (ms - into + 1000) % 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait == 0 ? 1000 : wait));
}

// ESC [ half read 0.7 s into a second, stopped at once and continued 0.1 s
// into the next: the sequence's pause has passed, or is nearly over, and
// the wait ends as Alt+[ within that pause after the continue, not a second
// later. A run in which the test was held up so long that the stop came
// after the pause tells nothing, and is run again.
TEST_P(StoppedDuringTheWait, EndsAHalfReadSequenceWithinItsPauseAfterAContinueInTheNextSecond) {
  for (int run = 1;; ++run) {
    Session s;
    start_and_reach_the_wait(s);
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
                         signal_case_name);

TEST(Signals, CtrlCAtAPromptEndsTheProgram) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\x03"));
  EXPECT_EQ(s.ending_signal(), SIGINT);
}

// SIGHUP ignored as under nohup; SIGPIPE and SIGXFSZ ignored by the program
// itself from the start, so that a write to a pipe with no reader or past the
// file-size limit is a failed write: sent by kill, they do nothing either.
TEST(Signals, IgnoredSignalsDoNotEndTheWait) {
  for (const int sig : {SIGHUP, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    Session s;
    Launch launch;
    launch.ignored_signal = SIGHUP;
    start_and_reach_the_wait(s, launch);
    ASSERT_TRUE(s.signal_program(sig));
    ASSERT_TRUE(s.type("q"));
    EXPECT_EQ(s.exit_status(), 'q');
  }
}

// A signal that the program was started with blocked is for whoever blocked
// it: it stays blocked through the wait, which the next key ends as usual.
TEST(Signals, SignalBlockedAtTheStartStaysBlockedDuringTheWait) {
  Session s;
  Launch launch;
  launch.blocked_signal = SIGTERM;
  start_and_reach_the_wait(s, launch);
  ASSERT_TRUE(s.signal_program(SIGTERM));
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

class KillDuringTheWait : public testing::TestWithParam<SignalCase> {};

// A new empty file for a run's output; its name, or "" when none can be made.
std::string new_output_file() {
  char name[] = "/tmp/rettangolo-pty-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  return name;
}

TEST_P(KillDuringTheWait, LosesNoOutput) {
  const std::string name = new_output_file();
  ASSERT_NE(name, "");
  {
    Session s;
    Launch launch;
    launch.output_file = name;
    ASSERT_TRUE(s.start(launch));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode());
    ASSERT_TRUE(s.signal_program(GetParam().sig));
    EXPECT_EQ(s.ending_signal(), GetParam().sig);
  }
  std::string text;
  const int in = open(name.c_str(), O_RDONLY);
  char buffer[4096];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(in);
  unlink(name.c_str());
  EXPECT_EQ(text, expected_output("12", "14", "5"));
}

INSTANTIATE_TEST_SUITE_P(Signals, KillDuringTheWait,
                         testing::Values(SignalCase{"TERM", SIGTERM}, SignalCase{"KILL", SIGKILL}),
                         signal_case_name);

TEST(ClosedStream, ClosedInputIsTheEndOfTheInput) {
  Session s;
  Launch launch;
  launch.echo = false;
  launch.closed_stream = STDIN_FILENO;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "0\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13);
  EXPECT_EQ(s.output(), expected_output("0", "0", "0"));
}

TEST(ClosedStream, ClosedOutputWritesNothing) {
  Session s;
  Launch launch;
  launch.echo = false;
  launch.closed_stream = STDOUT_FILENO;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), "");
}

// With two standard streams closed, the terminal opened for the wait takes
// neither number: what is written to the closed output goes nowhere, not to
// the terminal.
TEST(ClosedStream, ClosedInputAndOutputWriteNothingOnTheTerminal) {
  Session s;
  Launch launch;
  launch.echo = false;
  launch.closed_stream = STDIN_FILENO;
  launch.also_closed_stream = STDOUT_FILENO;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), "");
}

TEST(ClosedStream, ClosedErrorStreamDropsTheRangeError) {
  Session s;
  Launch launch;
  launch.echo = false;
  launch.closed_stream = STDERR_FILENO;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(answer(s, "1e400\n", "2\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), expected_output("inf", "inf", "inf"));
}

// On a terminal, Ctrl+D on an empty line is the end of the input: the results
// follow at once, with no second Ctrl+D.
TEST(EndOfInput, CtrlDAtTheBasePromptEndsTheInput) {
  Session s;
  ASSERT_TRUE(s.start(/*echo=*/false));
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\x04"));
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "0\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), expected_output("0", "0", "0"));
}

// A job left in the background in a process group that the system has
// orphaned cannot take the terminal's mode: the wait fails with -1, the
// mode stays as it was, and no stop is sent (the group's other process,
// which catches them, sees none).
// Starts the program as an orphaned job, in the background or put in the
// foreground first, and gives it the dimensions 3 and 4 through a pipe.
void start_orphaned_job(Session& s, bool in_foreground) {
  Launch launch;
  launch.orphaned = true;
  launch.orphaned_in_foreground = in_foreground;
  launch.input_from_pipe = true;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
}

TEST(KeyWait, OrphanedBackgroundJobFailsAndLeavesTheMode) {
  Session s;
  start_orphaned_job(s, false);
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  EXPECT_NE(s.output().find(std::string(kDiagonalLabel) + "5\r\n"), std::string::npos)
      << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
  EXPECT_EQ(s.signals_seen(), "");
}

// In an orphaned process group the system discards a stop: SIGTSTP, whose
// handler gave the terminal its mode back to stop, leaves the wait going on
// with its own mode taken again, so the next key still ends it.
TEST(KeyWait, StopDiscardedInAnOrphanedForegroundJobLeavesTheWaitsMode) {
  Session s;
  start_orphaned_job(s, true);
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  termios during{};
  ASSERT_TRUE(s.read_mode(during));
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

class StopSignalIgnoredAtTheStart : public testing::TestWithParam<SignalCase> {};

// A foreground job that was started with a stop signal of the terminal
// ignored has no stop to wait for: the wait takes the terminal at once.
TEST_P(StopSignalIgnoredAtTheStart, LeavesAForegroundWaitAlone) {
  Session s;
  Launch launch;
  launch.ignored_signal = GetParam().sig;
  start_and_reach_the_wait(s, launch);
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 113) << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalIgnoredAtTheStart,
                         testing::Values(SignalCase{"TTIN", SIGTTIN}, SignalCase{"TTOU", SIGTTOU}),
                         signal_case_name);

// A terminal read that fails during the wait fails the wait: another
// process sets VMIN to 0 while the wait blocks, a terminal report comes (and
// is skipped whole), and the read for the next key then returns nothing at
// once. The mode set by the other process is not the wait's to undo.
TEST(KeyWait, ReadFailingDuringTheWaitGivesMinusOne) {
  Session s;
  start_and_reach_the_wait(s);
  termios other{};
  ASSERT_TRUE(s.read_mode(other));
  other.c_cc[VMIN] = 0;
  other.c_cc[VTIME] = 0;
  ASSERT_TRUE(s.set_mode(other));
  ASSERT_TRUE(s.type("\x1b[12;40R"));
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(other, after);
}

// A terminal device that is no terminal, on which tcgetpgrp fails, has no
// foreground to wait for: the wait fails at once with -1, and nothing is
// stopped or signalled.
TEST(NoTerminal, TtyThatIsTheNullDeviceFailsTheWaitAtOnce) {
  if (!mount_namespace_possible()) {
    GTEST_SKIP() << "no mount namespace of its own can be had here (unshare -m needs the "
                    "privilege), so /dev/tty cannot be made the null device";
  }
  Session s;
  Launch launch;
  launch.echo = false;
  launch.tty_is_null_device = true;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.type("3\n4\n"));
  const std::optional<int> change = s.next_change();
  ASSERT_TRUE(change) << s.output();
  ASSERT_FALSE(WIFSTOPPED(*change)) << "stopped by signal " << WSTOPSIG(*change);
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  EXPECT_EQ(s.output(), expected_output("12", "14", "5"));
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

// The terminal hung up while the dimensions still come from a pipe, the
// program and its shell outliving the hangup (SIGHUP ignored, as under
// nohup): tcgetpgrp fails on it, and the wait fails at once with -1 instead
// of stopping the job for good.
TEST(NoTerminal, HungUpTerminalFailsTheWaitAtOnce) {
  Session s;
  Launch launch;
  launch.input_from_pipe = true;
  launch.ignored_signal = SIGHUP;
  launch.shell_ignores_hangup = true;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.feed_input("3\n"));
  ASSERT_TRUE(s.wait_for(kHeightPrompt)) << s.output();
  s.hang_up();
  ASSERT_TRUE(s.feed_input("2\n"));
  s.end_input();
  const std::optional<int> change = s.next_change();
  ASSERT_TRUE(change);
  ASSERT_FALSE(WIFSTOPPED(*change)) << "stopped by signal " << WSTOPSIG(*change);
  EXPECT_EQ(s.exit_status(), 255);
}

// A fill after which a terminal with -opost takes a write of `piece` bytes
// only in part: found on a terminal of its own, as the fill leaves the same
// room on every terminal of the system. Empty where none is found.
std::optional<TerminalFill> fill_for_a_partial_write(std::size_t piece) {
  int master = -1;
  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  termios mode{};
  tcgetattr(terminal, &mode);
  mode.c_oflag &= ~tcflag_t(OPOST);
  mode.c_lflag &= ~tcflag_t(ECHO);
  tcsetattr(terminal, TCSANOW, &mode);
  TerminalFill fill{0, piece};
  TerminalFill::Rest rest;
  const bool written = fill.write_on(terminal, 1 << 20, &rest);
  close(terminal);
  close(master);
  if (!written || rest.partial <= 0) return std::nullopt;
  fill.writes = rest.whole;
  return fill;
}

// The terminal left non-blocking, with room for only part of the first
// prompt: the write takes what fits, and once the test drains the terminal
// the prompt goes on from its first byte not written, every byte once.
TEST(FailedWrites, PartialWriteToANonBlockingTerminalGoesOnWhereItStopped) {
  const std::optional<TerminalFill> fill = fill_for_a_partial_write(kBasePrompt.size());
  if (!fill) GTEST_SKIP() << "this system's terminals take no write in part";
  Session s;
  Launch launch;
  launch.echo = false;
  launch.output_nonblocking = true;
  launch.fill = *fill;
  ASSERT_TRUE(s.start(launch));
  // Time for the program to write the prompt and wait for room; a program
  // held up longer meets a terminal drained already, and writes it whole.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.release_output();
  ASSERT_TRUE(s.wait_for(kBasePrompt)) << s.output().size();
  ASSERT_TRUE(s.type("3\n4\n"));
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), std::string(fill->bytes(), 'f') + expected_output("12", "14", "5"));
}

// Standard output to a file under a file-size limit of 0: every write fails
// with EFBIG and the output is silenced, but the run goes on to the key.
TEST(FailedWrites, WritesPastTheFileSizeLimitLeaveTheWaitAlone) {
  const std::string name = new_output_file();
  ASSERT_NE(name, "");
  {
    Session s;
    Launch launch;
    launch.output_file = name;
    launch.file_size_limit = 0;
    ASSERT_TRUE(s.start(launch));
    ASSERT_TRUE(s.type("3\n4\n"));
    ASSERT_TRUE(s.wait_for_key_mode());
    ASSERT_TRUE(s.type("q"));
    EXPECT_EQ(s.exit_status(), 'q');
  }
  struct stat written {};
  ASSERT_EQ(0, stat(name.c_str(), &written));
  unlink(name.c_str());
  EXPECT_EQ(0, written.st_size);
}

// Line mode turns Enter into a line feed as it arrives; keys typed before the
// wait still count as typed.
TEST(TypedAhead, SecondEnterAfterTheHeightIsEnter) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\r4\r\r"));
  EXPECT_EQ(s.exit_status(), 13) << s.output();
}

// Only the Enter of a whole line typed ahead became a line feed: the line's
// first key is itself.
TEST(TypedAhead, KeyOfALineTypedAheadIsItself) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\r4\rq\r"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

TEST(TypedAhead, EnterPressedWhileAPipeFeedsTheDimensionsIsEnter) {
  Session s;
  Launch launch;
  launch.input_from_pipe = true;
  ASSERT_TRUE(s.start(launch));
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\r"));
  ASSERT_TRUE(s.wait_for_pending_input());
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  EXPECT_EQ(s.exit_status(), 13) << s.output();
}

TEST(TypedAhead, LineFeedTypedDuringTheWaitIsCtrlJ) {
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.type("\n"));
  EXPECT_EQ(s.exit_status(), 10);
}

class ReplyThenKey : public testing::TestWithParam<KeyCase> {};

// A reply of the terminal followed by a key: the key ends the wait, and
// nothing of the reply is left for the shell to read.
TEST_P(ReplyThenKey, LeavesNothingForTheShell) {
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  EXPECT_EQ(s.unread_input(), 0);
  termios after{};
  ASSERT_TRUE(s.read_mode(after));
  expect_same_mode(s.mode_before(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyThenKey,
    testing::Values(KeyCase{"CursorPosition", "\x1b[12;40Rq", 'q'},
                    KeyCase{"C1CursorPosition",
                            "\x9b"
                            "12;40Rq",
                            'q'},
                    KeyCase{"Utf8C1CursorPosition",
                            "\xc2\x9b"
                            "12;40Rq",
                            'q'},
                    KeyCase{"C1Osc",
                            "\x9d"
                            "11;rgb:0000/0000/0000\x9cq",
                            'q'},
                    KeyCase{"DeviceAttributes", "\x1b[?62;22c\x1b[>41;354;0cq", 'q'},
                    KeyCase{"ModeReport", "\x1b[?2004;2$yq", 'q'},
                    KeyCase{"WindowReport", "\x1b[8;24;80tq", 'q'},
                    KeyCase{"FocusOutAndIn", "\x1b[O\x1b[Iq", 'q'},
                    KeyCase{"X10Mouse", "\x1b[M !!q", 'q'},
                    KeyCase{"Utf8Mouse", "\x1b[M\xc3\xa8\xc3\xa8\xc3\xa8q", 'q'},
                    KeyCase{"UrxvtMouse", "\x1b[32;10;5Mq", 'q'},
                    KeyCase{"PasteMarkers", "\x1b[200~\x1b[201~q", 'q'}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// rxvt's Shift keys end in '$', as a mode report goes on with its 'y': a key
// typed 100 ms after one is the next press, and the wait ends with the
// first key's code.
TEST(KeyWait, DollarKeyFollowedByAKeyIsTheDollarKey) {
  for (const std::string_view key : {"\x1b[3$", "\x1b[7$", "\x1b[8$", "\x1b[23$"}) {
    SCOPED_TRACE(key.substr(1));
    Session s;
    start_and_reach_the_wait(s);
    ASSERT_TRUE(s.type(key));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(s.type("x"));
    EXPECT_EQ(s.exit_status(), 0) << s.output();
    termios after{};
    ASSERT_TRUE(s.read_mode(after));
    expect_same_mode(s.mode_before(), after);
  }
}

TEST(EscapeSequences, LoneEscIsEscOnceThePauseHasPassed) {
  Session s;
  start_and_reach_the_wait(s);
  const Clock::time_point typed = Clock::now();
  ASSERT_TRUE(s.type("\x1b"));
  EXPECT_EQ(s.exit_status(), 27);
  // The pause is 50 ms: 40 tells it from a much shorter one, with room for
  // the clocks' rounding.
  EXPECT_GE(Clock::now() - typed, std::chrono::milliseconds(40));
}

// With more descriptors open than select() can watch, the terminal's lies
// beyond them; the pause after an ESC must still be timed.
// The terminal's descriptor the last that select() can watch, and the first
// it cannot: the pause after an ESC is timed there as anywhere.
TEST(EscapeSequences, LoneEscIsEscAfterItsPauseWithTheTerminalAtTheEdgeOfTheSelectRange) {
  for (const int descriptor : {FD_SETSIZE - 1, FD_SETSIZE}) {
    SCOPED_TRACE(descriptor);
    Session s;
    Launch launch;
    launch.lowest_free_descriptor = descriptor;
    start_and_reach_the_wait(s, launch);
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(s.type("\x1b"));
    EXPECT_EQ(s.exit_status(), 27);
    EXPECT_GE(Clock::now() - typed, std::chrono::milliseconds(40));
  }
}

TEST(EscapeSequences, LoneEscIsEscWithTheTerminalAboveTheSelectRange) {
  Session s;
  Launch launch;
  launch.crowded = true;
  start_and_reach_the_wait(s, launch);
  ASSERT_TRUE(s.type("\x1b"));
  EXPECT_EQ(s.exit_status(), 27);
}

TEST(EscapeSequences, SequenceSplitWithinThePauseIsOneKey) {
  Session s;
  start_and_reach_the_wait(s);
  ASSERT_TRUE(s.type("\x1b"));
  std::this_thread::sleep_for(std::chrono::milliseconds(kSequencePauseMs / 5));
  ASSERT_TRUE(s.type("OM"));
  EXPECT_EQ(s.exit_status(), 13);  // keypad Enter, not Esc
}

}  // namespace
