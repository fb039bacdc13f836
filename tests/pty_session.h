// A program run in a pseudo-terminal of its own and driven as a person at
// the terminal drives it: the one harness of every end-to-end test that
// types.
//
//   PtySession s;
//   ASSERT_TRUE(s.start());  // or s.start({.echo = false, .input_from_pipe = true})
//   ASSERT_TRUE(s.wait_for("Fornisci la base:  "));  // reads until the text has come
//   ASSERT_TRUE(s.type("3\n4\n"));
//   ASSERT_TRUE(s.wait_for_key_mode());  // line mode off: the key wait has begun
//   ASSERT_TRUE(s.type("q"));
//   EXPECT_EQ(s.exit_status(), 'q') << s.output();
//   expect_mode_now(s, s.mode_before());
//
// A PtyLaunch (a plain struct, given with designated initializers) says how
// the session starts: who leads it (the program as a job of a small shell,
// the program itself, an interactive dash, or a leader that only waits), the
// terminal's mode, the program's standard streams, signals and limits, the
// leader's folder and environment. Every read waits at most until the
// session's one deadline.
#pragma once

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

// What the test writes on the terminal's program side before the program
// starts, through a non-blocking descriptor of its own: a first block, then
// `writes` pieces of `piece` bytes, to leave the terminal's buffer with a
// given room.
struct TerminalFill {
  static constexpr std::size_t kFirst = 4096;
  int writes = -1;  // none
  std::size_t piece = 0;

  std::size_t bytes() const { return writes < 0 ? 0 : kFirst + std::size_t(writes) * piece; }

  // What became of the pieces tried after the fill: the number taken whole,
  // and the bytes the first one not taken whole got.
  struct Rest {
    int whole = 0;
    ssize_t partial = 0;
  };

  // Writes the fill on `fd`, a terminal with -opost; the first block is
  // given time to reach the reading side, so that the rest fills the buffer
  // the same way every time. Then `extra` further pieces are tried, into
  // `rest`.
  bool write_on(int fd, int extra = 0, Rest* rest = nullptr) const;
};

// Who leads the terminal's session, and so how the program is started.
enum class Leader {
  // A small shell, which starts the program as a job: in a process group of
  // its own, in the terminal's foreground, and reports each change of the
  // job's state (stopped, continued, ended). Without it the program would be
  // alone in an orphaned process group, where the system ignores the
  // terminal's stop signals.
  kShellWithAJob,
  // The same shell, with the program in the job of `( program & )`: a
  // process group of its own, left in the background by a leader that exits
  // at once, so that no process of the group has a parent in the session.
  kShellWithAnOrphanedJob,
  // As above, the group put in the terminal's foreground first.
  kShellWithAnOrphanedForegroundJob,
  // The program itself, as forkpty's child.
  kProgram,
  // An interactive dash (no start-up file, the prompt "$ "), typed at.
  kInteractiveDash,
  // A leader that only waits, for a process of its own that outlives it:
  // that process takes a process group of its own and the terminal's
  // foreground, ignores SIGHUP, starts the program in its group and reports
  // on it as the small shell does. Nothing but the program touches the
  // mode, and the leader can be ended during the wait (end_leader) with the
  // program's end still reported. Asked, the leader takes the terminal's
  // foreground for itself and gives it back (foreground_to_leader,
  // foreground_to_program), as a shell does when its job stops and at fg,
  // and mends no mode.
  kWaitingLeader,
};

// How a session starts. By default: the program as a job of the small
// shell, its three standard streams the terminal, the terminal cooked with
// echo and with output passed on unprocessed (so that the test sees the
// program's bytes as written), a 10 s deadline.
struct PtyLaunch {
  Leader leader = Leader::kShellWithAJob;
  std::chrono::seconds deadline{10};

  // The terminal's mode before the program starts.
  bool echo = true;
  bool output_processing = false;     // OPOST, on in a new terminal: off, the bytes come as written
  bool suspend_and_quit_keys = true;  // VSUSP and VQUIT, off for a console that reads them as keys
  TerminalFill fill{};                // written to the terminal before the program starts

  // The program's standard streams and descriptors.
  std::vector<int> closed_streams{};  // standard descriptors the program starts with closed
  bool input_from_pipe = false;       // standard input is a pipe that the test feeds
  std::string output_file{};          // standard output goes to this file when not empty
  bool output_nonblocking = false;    // the terminal's descriptors left non-blocking
  int lowest_free_descriptor = 0;     // descriptors open below it (3 and up), when not 0

  // What the program inherits; otherwise it gets what a shell gives a job:
  // default signal dispositions, nothing blocked and no core file.
  int ignored_signal = 0;  // a signal inherited as ignored (as under nohup)
  int blocked_signal = 0;  // a signal inherited as blocked
  std::optional<rlim_t> file_size_limit{};
  // RLIMIT_SIGPENDING, the signals that can be queued with their data; a
  // launch that sets it fails where the system has no such limit.
  std::optional<rlim_t> pending_signal_limit{};
  bool shell_ignores_hangup = false;  // the small shell outlives the terminal's hangup
  bool tty_is_null_device = false;    // /dev/tty is the null device (a mount namespace's bind)

  // For the leader's process: a folder to start in when not empty, and
  // variables set before it starts.
  std::string directory{};
  std::vector<std::pair<std::string, std::string>> environment{};
};

// Whether this machine gives a process a mount namespace of its own, which
// `tty_is_null_device` needs; tried in a child.
bool mount_namespace_possible();

// A word for sh's command line, in single quotes, so that it stays one word.
std::string shell_word(std::string_view word);

class PtySession {
 public:
  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  // Starts the session; false when any step of it failed.
  bool start(const PtyLaunch& launch = {});

  // Reads output until `text` has come, or until `done` holds for the
  // output read so far; false when the deadline passes first.
  bool wait_for(std::string_view text);
  template <typename Done>
  bool wait_until(Done done) {
    while (!done(output_)) {
      if (!read_output(remaining_ms())) return false;
    }
    return true;
  }
  // Appends to the output what the terminal gives within `timeout_ms`;
  // false when nothing came.
  bool read_output(int timeout_ms);

  // Waits until the program's key wait has switched the terminal out of line
  // mode, so that a key typed now is not taken by line editing or signals.
  bool wait_for_key_mode();
  // Waits until the terminal holds input that nobody has read yet, or until
  // everything typed so far is read.
  bool wait_for_pending_input() { return wait_for_unread_input(true); }
  bool wait_until_input_is_read() { return wait_for_unread_input(false); }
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

  bool signal_program(int sig) const { return program_ > 0 && kill(program_, sig) == 0; }
  // The job-control signals that reached the orphaned job's other process,
  // by number, one byte each, in the order they came.
  std::string signals_seen() const;

  // Reads the terminal's output again, after a start with a fill: until
  // then, the room the fill left is the program's alone.
  void release_output() { output_held_ = false; }
  // Closes the terminal's master side, which hangs the terminal up.
  void hang_up() {
    close(master_);
    master_ = -1;
  }
  // A waiting leader's session: the terminal's foreground moved to the
  // leader's own process group, or back to the program's; false when the
  // leader did not do it.
  bool foreground_to_leader() { return ask_leader('l'); }
  bool foreground_to_program() { return ask_leader('p'); }
  // Ends the session's leader (not the program) by SIGKILL: the system takes
  // the terminal from the session, as the controlling terminal of every
  // process in it.
  bool end_leader();

  // The job's next change of state (a stop, a continue or the end) as a wait
  // status, or empty when none comes in time.
  std::optional<int> next_change();
  // Waits until the program is seen stopped.
  bool wait_for_stop();
  // The exit status, or empty when the program did not end in time or was
  // killed by a signal (a failure of the test).
  std::optional<int> exit_status();
  // The signal that ended the program, or empty when it did not end in time
  // or exited (a failure of the test).
  std::optional<int> ending_signal();

  // The program's process id.
  pid_t program() const { return program_; }
  // The name of the terminal's program side, as the program sees it.
  std::string terminal_name() const;
  // The process group in the terminal's foreground.
  pid_t foreground() const { return tcgetpgrp(master_); }
  bool read_mode(termios& mode) const { return tcgetattr(terminal_, &mode) == 0; }
  bool set_mode(const termios& mode) const { return tcsetattr(terminal_, TCSANOW, &mode) == 0; }
  // The terminal's mode just before the program started.
  const termios& mode_before() const { return before_; }
  // Every byte read from the terminal so far.
  const std::string& output() const { return output_; }
  // Milliseconds left until the deadline; 0 once it has passed.
  int remaining_ms() const;

 private:
  bool set_up_terminal(const PtyLaunch& launch);
  bool ask_leader(char request);
  bool wait_for_unread_input(bool some);
  std::optional<int> next_report();
  bool note_end(int status);
  std::optional<int> end_status();

  Leader leader_kind_ = Leader::kShellWithAJob;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool output_held_ = false;  // the terminal's output is left unread
  bool ended_ = false;
  int end_ = 0;
  int master_ = -1;
  int terminal_ = -1;  // the test's own descriptor of the program's side
  int report_ = -1;    // the small shell's reports: the job's id, then its wait statuses
  int input_ = -1;
  int witness_ = -1;   // the signals that reached the orphaned job's reporting process
  int requests_ = -1;  // to the waiting leader: where to move the foreground
  int answers_ = -1;   // from the waiting leader: one byte for each request done
  termios before_{};
  std::string output_;
  Clock::time_point deadline_ = Clock::now() + PtyLaunch{}.deadline;  // until start() sets it
};

// Every flag and control character of two terminal modes is the same.
void expect_same_mode(const termios& a, const termios& b);

// The terminal's mode now is `expected`, flag for flag.
void expect_mode_now(const PtySession& s, const termios& expected);
