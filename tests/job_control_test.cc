// The built program run as a job of an interactive job-control shell (dash)
// in a real pseudo-terminal: started in the background, stopped, continued
// with fg and bg, with the terminal's stop signals ignored. Whatever the job
// does, the terminal's mode belongs to whoever is in the foreground.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "forkpty_header.h"
#include "program_command.h"
#include "terminal_io.h"

namespace {

// A word for the shell's command line, quoted so that it stays one word.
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

// An interactive dash in a pseudo-terminal of its own, typed at as a user
// types at it. Every command line typed ends with a marker, an echo of a
// numbered tag and the status of the line, so that the test knows when the
// line is done and how it went. The test reads and sets the terminal's mode
// through a descriptor of its own, and gives each run one overall deadline.
class Shell {
 public:
  ~Shell() {
    // The shell's end hangs the terminal up: its jobs, stopped ones too, get
    // SIGHUP and SIGCONT from the system.
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (const int fd : {master_, terminal_}) {
      if (fd >= 0) close(fd);
    }
    if (!dims_.empty()) unlink(dims_.c_str());
  }

  bool start() {
    char name[] = "/tmp/rettangolo-dims-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    const bool written = write(fd, "3\n2\n", 4) == 4;
    close(fd);
    dims_ = name;
    shell_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (shell_ < 0) return false;
    if (shell_ == 0) {
      // No start-up file, and a prompt of its own.
      unsetenv("ENV");
      setenv("PS1", "$ ", 1);
      execlp("dash", "dash", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return written && terminal_ >= 0 && run("true") == 0;
  }

  // The program's command line, reading the dimensions 3 and 2 from a file,
  // after `prefix` (a command that runs it, such as env with its options).
  std::string program(std::string_view prefix = {}) const {
    std::string line(prefix);
    if (!line.empty()) line += ' ';
    for (const std::string& word : program_command()) line += shell_word(word) + " ";
    return line + "< " + shell_word(dims_) + " > /dev/null";
  }

  // Types a command line with a marker after it; returns the marker's tag.
  // A line that ends with "&" runs its last command in the background.
  int begin(std::string_view line) {
    const int tag = ++tags_;
    std::string text(line);
    text += line.ends_with('&') ? " " : "; ";
    text += "echo \"@" + std::to_string(tag) + ":$?@\"\n";
    if (write(master_, text.data(), text.size()) != ssize_t(text.size())) return -1;
    return tag;
  }

  // Waits for the marker of a line begun with `tag`: the status of the
  // line's last command, or empty when the marker does not come in time.
  std::optional<int> finish(int tag) {
    std::string start = std::to_string(tag);
    start.insert(start.begin(), '@');
    start += ':';
    for (;;) {
      const size_t at = output_.find(start, line_start_);
      if (at != std::string::npos) {
        const size_t digits = at + start.size();
        const size_t end = output_.find('@', digits);
        // The typed line's echo shows "$?" where the output shows digits.
        if (end != std::string::npos && end > digits &&
            output_.find_first_not_of("0123456789", digits) == end) {
          line_output_ = output_.substr(line_start_, at - line_start_);
          line_start_ = end + 1;
          return std::stoi(output_.substr(digits, end - digits));
        }
        if (end != std::string::npos) {
          line_start_ = at + 1;  // the echo of the typed line: look further on
          continue;
        }
      }
      if (!read_terminal(master_, output_, ms_until(deadline_))) return std::nullopt;
    }
  }

  std::optional<int> run(std::string_view line) { return finish(begin(line)); }

  // Asks the shell for its jobs until it reports one stopped.
  bool wait_for_stopped_job() {
    for (;;) {
      if (run("jobs") != 0) return false;
      if (line_output_.find("Stopped") != std::string::npos) return true;
      read_terminal(master_, output_, 20);
      if (ms_until(deadline_) == 0) return false;
    }
  }

  // Waits until the program's key wait has switched the terminal out of line
  // mode, so that a key typed now is its key.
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

  // The process group in the terminal's foreground.
  pid_t foreground() const { return tcgetpgrp(master_); }

  bool read_mode(termios& mode) const { return tcgetattr(terminal_, &mode) == 0; }
  bool set_mode(const termios& mode) const { return tcsetattr(terminal_, TCSANOW, &mode) == 0; }
  const std::string& output() const { return output_; }

 private:
  pid_t shell_ = -1;
  int master_ = -1;
  int terminal_ = -1;
  std::string dims_;
  int tags_ = 0;
  std::string output_;
  size_t line_start_ = 0;    // where the output of the line being finished begins
  std::string line_output_;  // what the last finished line wrote before its marker
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(30);
};

// Continues the stopped job in the foreground, presses Enter once its key
// wait has begun, and gives the job's status.
std::optional<int> enter_in_the_foreground(Shell& sh) {
  const int tag = sh.begin("fg");
  if (!sh.wait_for_key_mode() || !sh.type("\r")) return std::nullopt;
  return sh.finish(tag);
}

// Sets a mode with stty while the job is stopped, then ends the job in the
// foreground with Enter: the mode given back is the one in force at fg.
void expect_mode_at_fg_given_back(Shell& sh, const std::string& stty_arguments) {
  ASSERT_EQ(sh.run("stty " + stty_arguments), 0) << sh.output();
  termios at_fg{};
  ASSERT_TRUE(sh.read_mode(at_fg));
  EXPECT_EQ(enter_in_the_foreground(sh), 13) << sh.output();
  termios after{};
  ASSERT_TRUE(sh.read_mode(after));
  expect_same_mode(at_fg, after);
}

// Started in the background while the foreground program has the terminal
// in a mode of its own, the wait stops before it looks at the mode; it
// stops again when continued in the background; brought to the foreground,
// it takes the mode in force then and gives that one back.
TEST(JobControl, BackgroundStartTakesTheModeOnlyInTheForeground) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  ASSERT_EQ(sh.run("stty raw -echo"), 0) << sh.output();
  termios foreign{};
  ASSERT_TRUE(sh.read_mode(foreign));
  ASSERT_EQ(sh.run(sh.program() + " &"), 0) << sh.output();
  ASSERT_TRUE(sh.wait_for_stopped_job()) << sh.output();
  ASSERT_EQ(sh.run("bg"), 0) << sh.output();
  ASSERT_TRUE(sh.wait_for_stopped_job()) << sh.output();
  termios stopped{};
  ASSERT_TRUE(sh.read_mode(stopped));
  expect_same_mode(foreign, stopped);

  expect_mode_at_fg_given_back(sh, "sane");
}

// How the job is started: with a stop signal of the terminal ignored or
// blocked, through env.
struct SignalSetting {
  const char* name;
  const char* env;
};

void PrintTo(const SignalSetting& setting, std::ostream* out) {
  *out << setting.name;
}

std::string setting_name(const testing::TestParamInfo<SignalSetting>& info) {
  return info.param.name;
}

class BackgroundRunWithTtou : public testing::TestWithParam<SignalSetting> {};

// With SIGTTOU ignored or blocked the system lets a background job set the
// mode: the job must not, neither before it stops nor after.
TEST_P(BackgroundRunWithTtou, LeavesTheModeAlone) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  termios before{};
  ASSERT_TRUE(sh.read_mode(before));
  ASSERT_EQ(sh.run(sh.program(GetParam().env) + " &"), 0) << sh.output();
  ASSERT_TRUE(sh.wait_for_stopped_job()) << sh.output();
  termios stopped{};
  ASSERT_TRUE(sh.read_mode(stopped));
  expect_same_mode(before, stopped);

  EXPECT_EQ(enter_in_the_foreground(sh), 13) << sh.output();
  termios after{};
  ASSERT_TRUE(sh.read_mode(after));
  expect_same_mode(before, after);
}

INSTANTIATE_TEST_SUITE_P(JobControl, BackgroundRunWithTtou,
                         testing::Values(SignalSetting{"Ignored", "env --ignore-signal=TTOU"},
                                         SignalSetting{"Blocked", "env --block-signal=TTOU"}),
                         setting_name);

class BackgroundWaitWithTtin : public testing::TestWithParam<SignalSetting> {};

// With SIGTTIN ignored or blocked a background job cannot be stopped for
// input: the wait fails at once (status 255) and the mode is untouched.
TEST_P(BackgroundWaitWithTtin, FailsAtOnce) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  termios before{};
  ASSERT_TRUE(sh.read_mode(before));
  EXPECT_EQ(sh.run(sh.program(GetParam().env) + " & wait $!"), 255) << sh.output();
  termios after{};
  ASSERT_TRUE(sh.read_mode(after));
  expect_same_mode(before, after);
}

INSTANTIATE_TEST_SUITE_P(JobControl, BackgroundWaitWithTtin,
                         testing::Values(SignalSetting{"Ignored", "env --ignore-signal=TTIN"},
                                         SignalSetting{"Blocked", "env --block-signal=TTIN"}),
                         setting_name);

// A mode set by someone else during the wait is theirs: the wait does not
// put its saved mode over it.
TEST(JobControl, ModeSetByAnotherDuringTheWaitStays) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  const int tag = sh.begin(sh.program());
  ASSERT_TRUE(sh.wait_for_key_mode()) << sh.output();
  termios other{};
  ASSERT_TRUE(sh.read_mode(other));
  other.c_cc[VERASE] = other.c_cc[VERASE] == 8 ? 127 : 8;  // no matter to a raw read
  ASSERT_TRUE(sh.set_mode(other));
  ASSERT_TRUE(sh.type("\r"));
  EXPECT_EQ(sh.finish(tag), 13) << sh.output();
  termios after{};
  ASSERT_TRUE(sh.read_mode(after));
  expect_same_mode(other, after);
}

// Stopped during the wait, the job gives the shell the mode back; a mode
// the user sets while it is stopped is the one in force at fg, and the one
// it gives back after the key.
TEST(JobControl, StoppedDuringTheWaitGivesBackTheModeOfFg) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  termios before{};
  ASSERT_TRUE(sh.read_mode(before));
  const int tag = sh.begin(sh.program());
  ASSERT_TRUE(sh.wait_for_key_mode()) << sh.output();
  ASSERT_GT(sh.foreground(), 0);
  ASSERT_EQ(0, kill(-sh.foreground(), SIGTSTP));
  ASSERT_TRUE(sh.finish(tag)) << sh.output();  // the shell goes on once the job stops
  termios stopped{};
  ASSERT_TRUE(sh.read_mode(stopped));
  expect_same_mode(before, stopped);

  expect_mode_at_fg_given_back(sh, "-echo");
}

}  // namespace
