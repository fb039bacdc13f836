// The built program run as a job of an interactive job-control shell (dash)
// in a real pseudo-terminal: started in the background, stopped, continued
// with fg and bg, with the terminal's stop signals ignored. Whatever the job
// does, the terminal's mode belongs to whoever is in the foreground.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "case_name.h"
#include "dialogue_text.h"
#include "program_command.h"
#include "pty_session.h"

namespace {

// An interactive dash in a pseudo-terminal of its own, typed at as a user
// types at it. Every command line typed ends with a marker, an echo of a
// numbered tag and the status of the line, so that the test knows when the
// line is done and how it went. Each run has one overall deadline of 30 s.
class Shell {
 public:
  ~Shell() {
    if (!dims_.empty()) unlink(dims_.c_str());
  }

  bool start() {
    char name[] = "/tmp/rettangolo-dims-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    const bool written = write(fd, "3\n2\n", 4) == 4;
    close(fd);
    dims_ = name;
    // The terminal as it is by default: the shell and its jobs set its mode.
    const PtyLaunch launch{.leader = Leader::kInteractiveDash,
                           .deadline = std::chrono::seconds(30),
                           .output_processing = true};
    return written && session_.start(launch) && run("true") == 0;
  }

  // The program's command line, reading the dimensions 3 and 2 from a file,
  // after `prefix` (a command that runs it, such as env with its options).
  std::string program(std::string_view prefix = {}) const {
    std::string line(prefix);
    if (!line.empty()) line += ' ';
    for (const std::string& word : program_command()) line += shell_word(word) + " ";
    return line + "< " + shell_word(dims_) + " > /dev/null";
  }

  // The program's command line, after `prefix`, reading the terminal and
  // writing to the file `output`.
  static std::string program_at_the_terminal(std::string_view prefix, const std::string& output) {
    std::string line(prefix);
    for (const std::string& word : program_command()) line += " " + shell_word(word);
    return line + " > " + shell_word(output);
  }

  // Waits until the file `name` holds `text`, reading the terminal meanwhile.
  bool wait_for_file_text(const std::string& name, std::string_view text) {
    for (;;) {
      if (file_text(name).find(text) != std::string::npos) return true;
      session_.read_output(20);
      if (session_.remaining_ms() == 0) return false;
    }
  }

  static std::string file_text(const std::string& name) {
    std::string text;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    if (fd >= 0) close(fd);
    return text;
  }

  // Types a command line with a marker after it; returns the marker's tag.
  // A line that ends with "&" runs its last command in the background.
  int begin(std::string_view line) {
    const int tag = ++tags_;
    std::string text(line);
    text += line.ends_with('&') ? " " : "; ";
    text += "echo \"@" + std::to_string(tag) + ":$?@\"\n";
    return session_.type(text) ? tag : -1;
  }

  // Waits for the marker of a line begun with `tag`: the status of the
  // line's last command, or empty when the marker does not come in time.
  std::optional<int> finish(int tag) {
    std::optional<int> status;
    session_.wait_until([&](const std::string& output) {
      status = marker_status(output, tag);
      return status.has_value();
    });
    return status;
  }

  std::optional<int> run(std::string_view line) { return finish(begin(line)); }

  // Asks the shell for its jobs until it reports one stopped.
  bool wait_for_stopped_job() {
    for (;;) {
      if (run("jobs") != 0) return false;
      if (line_output_.find("Stopped") != std::string::npos) return true;
      session_.read_output(20);
      if (session_.remaining_ms() == 0) return false;
    }
  }

  // Waits until the program's key wait has switched the terminal out of line
  // mode, so that a key typed now is its key.
  bool wait_for_key_mode() { return session_.wait_for_key_mode(); }
  bool type(std::string_view bytes) { return session_.type(bytes); }
  pid_t foreground() const { return session_.foreground(); }
  bool read_mode(termios& mode) const { return session_.read_mode(mode); }
  bool set_mode(const termios& mode) const { return session_.set_mode(mode); }
  const PtySession& session() const { return session_; }
  const std::string& output() const { return session_.output(); }

 private:
  // The status in the marker of the line begun with `tag`, once the output
  // has it; the line's output then is what came before the marker.
  std::optional<int> marker_status(const std::string& output, int tag) {
    // Built up by appends: GCC 12 warns (-Wrestrict) on "@" + a temporary.
    std::string start = "@";
    start += std::to_string(tag);
    start += ':';
    for (;;) {
      const size_t at = output.find(start, line_start_);
      if (at == std::string::npos) return std::nullopt;
      const size_t digits = at + start.size();
      const size_t end = output.find('@', digits);
      if (end == std::string::npos) return std::nullopt;
      // The typed line's echo shows "$?" where the output shows digits.
      if (end > digits && output.find_first_not_of("0123456789", digits) == end) {
        line_output_ = output.substr(line_start_, at - line_start_);
        line_start_ = end + 1;
        return std::stoi(output.substr(digits, end - digits));
      }
      line_start_ = at + 1;  // the echo of the typed line: look further on
    }
  }

  PtySession session_;
  std::string dims_;
  int tags_ = 0;
  size_t line_start_ = 0;    // where the output of the line being finished begins
  std::string line_output_;  // what the last finished line wrote before its marker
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
  expect_mode_now(sh.session(), at_fg);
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
  expect_mode_now(sh.session(), before);
}

INSTANTIATE_TEST_SUITE_P(JobControl, BackgroundRunWithTtou,
                         testing::Values(SignalSetting{"Ignored", "env --ignore-signal=TTOU"},
                                         SignalSetting{"Blocked", "env --block-signal=TTOU"}),
                         case_name<SignalSetting>);

class BackgroundWaitWithTtin : public testing::TestWithParam<SignalSetting> {};

// With SIGTTIN ignored or blocked a background job cannot be stopped for
// input: the wait fails at once (status 255) and the mode is untouched.
TEST_P(BackgroundWaitWithTtin, FailsAtOnce) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  termios before{};
  ASSERT_TRUE(sh.read_mode(before));
  EXPECT_EQ(sh.run(sh.program(GetParam().env) + " & wait $!"), 255) << sh.output();
  expect_mode_now(sh.session(), before);
}

INSTANTIATE_TEST_SUITE_P(JobControl, BackgroundWaitWithTtin,
                         testing::Values(SignalSetting{"Ignored", "env --ignore-signal=TTIN"},
                                         SignalSetting{"Blocked", "env --block-signal=TTIN"}),
                         case_name<SignalSetting>);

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
  expect_mode_now(sh.session(), other);
}

// Stopped by SIGSTOP during the wait (the raw mode stays in force, and dash
// mends no mode when its job stops) and continued in the background with
// SIGTTIN ignored, so that the job cannot stop for input: it ends with -1,
// status 255, and gives the terminal its own saved mode back, since the
// mode in force is still the wait's.
TEST(JobControl, StoppedAndContinuedInTheBackgroundWithTtinIgnoredGivesItsModeBack) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  termios before{};
  ASSERT_TRUE(sh.read_mode(before));
  const int tag = sh.begin(sh.program("env --ignore-signal=TTIN"));
  ASSERT_TRUE(sh.wait_for_key_mode()) << sh.output();
  ASSERT_GT(sh.foreground(), 0);
  ASSERT_EQ(0, kill(-sh.foreground(), SIGSTOP));
  ASSERT_TRUE(sh.finish(tag)) << sh.output();  // the shell goes on once the job stops
  ASSERT_EQ(sh.run("bg"), 0) << sh.output();
  EXPECT_EQ(sh.run("wait %1"), 255) << sh.output();
  expect_mode_now(sh.session(), before);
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

// Stopped while it reads the height from the terminal, then continued in
// the background with SIGTTIN ignored, the program's read fails (EIO): that
// is the end of the input, read once. The base typed before stays the only
// number read, so the height is the unassigned one, and the key wait fails
// in the background as it does there.
TEST(JobControl, ReadErrorInTheBackgroundEndsTheInput) {
  Shell sh;
  ASSERT_TRUE(sh.start()) << sh.output();
  char name[] = "/tmp/rettangolo-out-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string out = name;
  const int tag = sh.begin(Shell::program_at_the_terminal("env --ignore-signal=TTIN", out));
  ASSERT_TRUE(sh.wait_for_file_text(out, "Fornisci la base:  ")) << sh.output();
  ASSERT_TRUE(sh.type("3\r"));
  ASSERT_TRUE(sh.wait_for_file_text(out, "Fornisci l'altezza:  ")) << sh.output();
  ASSERT_GT(sh.foreground(), 0);
  ASSERT_EQ(0, kill(-sh.foreground(), SIGTSTP));
  ASSERT_TRUE(sh.finish(tag)) << sh.output();
  ASSERT_EQ(sh.run("bg"), 0) << sh.output();
  EXPECT_EQ(sh.run("wait %1"), 255) << sh.output();
  EXPECT_EQ(expected_output("0", "6", "3"), Shell::file_text(out));
  unlink(name);
}

}  // namespace
