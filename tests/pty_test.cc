// The built program in a real pseudo-terminal: answers typed at its prompts,
// one key pressed at the end, and the exit status and terminal mode checked.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

#include "program_command.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kBasePrompt = "Fornisci la base:  ";
constexpr std::string_view kHeightPrompt = "Fornisci l'altezza:  ";
constexpr std::string_view kDiagonalLabel = "La diagonale del rettangolo dato risulta:  ";

// One run of the program with a pty as its controlling terminal and its
// standard streams. The test keeps its own descriptor of the terminal side
// to read the terminal's mode, and gives every run one overall deadline.
class Session {
 public:
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (terminal_ >= 0) close(terminal_);
  }

  // Starts the program once the terminal is set up: cooked input with or
  // without echo, and output passed on unprocessed so that the test sees the
  // program's bytes as written.
  bool start(bool echo = true) {
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) return false;
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) return false;
    if (pid_ == 0) run_child(go);
    close(go[0]);
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    const bool ready = terminal_ >= 0 && tcgetattr(terminal_, &mode) == 0;
    mode.c_oflag &= ~tcflag_t(OPOST);
    if (!echo) mode.c_lflag &= ~tcflag_t(ECHO);
    const bool set = ready && tcsetattr(terminal_, TCSANOW, &mode) == 0 && read_mode(before_);
    const bool released = write(go[1], "g", 1) == 1;
    close(go[1]);
    return set && released;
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

  bool type(std::string_view bytes) {
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

  // The exit status, or empty when the program did not end in time or was
  // killed by a signal.
  std::optional<int> exit_status() {
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        while (read_output(0)) {
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        ADD_FAILURE() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return std::nullopt;
      }
      if (done < 0 || remaining_ms() == 0) return std::nullopt;
      read_output(10);
    }
  }

  bool read_mode(termios& mode) const { return tcgetattr(terminal_, &mode) == 0; }
  const termios& mode_before() const { return before_; }
  const std::string& output() const { return output_; }

 private:
  [[noreturn]] static void run_child(const int go[2]) {
    // The program must meet the signal dispositions a shell would give it.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_DFL);
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) == 1) exec_program();
    _exit(127);
  }

  int remaining_ms() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
  }

  // Appends what the program wrote within timeout_ms; false when nothing came.
  bool read_output(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buffer[512];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int terminal_ = -1;
  termios before_{};
  std::string output_;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(10);
};

// Answers both prompts, each once it has appeared.
bool answer(Session& s, std::string_view base_line, std::string_view height_line) {
  return s.wait_for(kBasePrompt) && s.type(base_line) && s.wait_for(kHeightPrompt) &&
         s.type(height_line);
}

void expect_same_mode(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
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
                    KeyCase{"CodedA", "\x1b[97u", 97}, KeyCase{"CodedCtrlA", "\x1b[97;5u", 1},
                    KeyCase{"CodedReleaseThenEnter", "\x1b[97;1:3u\x1b[13u", 13},
                    KeyCase{"XtermCtrlEnter", "\x1b[27;5;13~", 10}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The bytes of a key's sequence a little apart, as over a slow link: once
// ESC [ has come, the rest is waited for.
TEST(KeyWait, SequenceSplitByAPauseIsOneKey) {
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("\x1b["));
  usleep(80'000);
  ASSERT_TRUE(s.type("A"));
  EXPECT_EQ(s.exit_status(), 0) << s.output();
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

TEST(Dialogue, WritesExactlyThePromptsAndTheResults) {
  Session s;
  ASSERT_TRUE(s.start(/*echo=*/false));  // no echo: the output is the program's alone
  ASSERT_TRUE(answer(s, "3\n", "2\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13);
  EXPECT_EQ(s.output(),
            "Fornisci la base:  Fornisci l'altezza:  \r\n"
            "L'area del rettangolo dato risulta:  6\r\n"
            "Il perimetro del rettangolo dato risulta:  10\r\n"
            "La diagonale del rettangolo dato risulta:  3.60555\r\n");
}

}  // namespace
