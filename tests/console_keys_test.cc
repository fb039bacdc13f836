// The Windows program in a real pseudo-terminal under Wine, whose console
// turns the terminal's bytes into key records as a user's console does:
// answers typed at the prompts, one key at the end, the exit status checked.
//
//   console_keys_test -- /usr/lib/wine/wine build-win32/rettangolo.exe
//
// Wine puts the terminal in raw mode only once it reads, so every line is
// typed after that, and Enter is a carriage return (a line feed reaches the
// console as Ctrl+J). It leaves the terminal's signal keys on, so the
// terminal here has no suspend and no quit key, and Ctrl+Z and Ctrl+\ reach
// the console as keys; Ctrl+C Wine takes for itself whatever the terminal
// does. The table holds the keys Wine turns into the records a Windows
// console gives; the ones it misreads (Ctrl+C, the keypad's application
// keys, a few old sequences) are checked on the records themselves in the
// unit suite instead.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "case_name.h"
#include "dialogue_text.h"
#include "program_command.h"
#include "pty_session.h"

namespace {

bool runs_a_windows_program() {
  const std::string& path = program_command().back();
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

// The text a console draws, without its control sequences: a cursor move
// forward stands for the spaces it skips, every other sequence goes.
std::string screen_text(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] != '\x1b') {
      text += bytes[i++];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      if (end == bytes.size()) break;  // cut off: the rest comes later
      if (bytes[end] == 'C') {
        const std::string count(bytes.substr(i + 2, end - i - 2));
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
      i = end + 1;
    } else if (i + 1 < bytes.size() && bytes[i + 1] == ']') {
      const size_t end = bytes.find('\a', i);  // a window title
      if (end == std::string_view::npos) break;
      i = end + 1;
    } else {
      i += 2;
    }
  }
  return text;
}

// The program itself leads the terminal's session, its standard streams the
// terminal, with output processed as a terminal has it by default and no
// suspend and no quit key; each run has 20 s for Wine to start it.
const PtyLaunch kConsoleRun{.leader = Leader::kProgram,
                            .deadline = std::chrono::seconds(20),
                            .output_processing = true,
                            .suspend_and_quit_keys = false};

std::string screen(const PtySession& s) {
  return screen_text(s.output());
}

// Reads output until the screen shows `text`.
bool wait_for_screen(PtySession& s, std::string_view text) {
  return s.wait_until([text](const std::string& output) {
    return screen_text(output).find(text) != std::string::npos;
  });
}

// Starts the program and waits until the console reads the terminal raw, so
// that what is typed now reaches it byte for byte, and the base prompt has
// appeared.
bool start_at_the_base_prompt(PtySession& s) {
  return s.start(kConsoleRun) && s.wait_for_key_mode() && wait_for_screen(s, kBasePrompt);
}

class ConsoleKeys : public testing::Test {
 protected:
  void SetUp() override {
    if (!runs_a_windows_program()) {
      GTEST_SKIP() << "the keys here are a Windows console's: run with -- wine PATH/rettangolo.exe";
    }
  }

  // Starts the program and answers both prompts, each line typed once the
  // console reads the terminal raw and the prompt has appeared.
  bool answer(PtySession& s, std::string_view base_line, std::string_view height_line) {
    return start_at_the_base_prompt(s) && s.type(base_line) && wait_for_screen(s, kHeightPrompt) &&
           s.type(height_line);
  }
};

struct KeyCase {
  const char* name;
  std::string bytes;
  int code;  // the program's result; the status is its low byte
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyAtTheEnd : public ConsoleKeys, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyAtTheEnd, EndsTheProgramWithItsCode) {
  PtySession s;
  ASSERT_TRUE(answer(s, "3\r", "4\r")) << screen(s);
  ASSERT_TRUE(wait_for_screen(s, std::string(kDiagonalLabel) + "5")) << screen(s);
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().code & 0xFF) << screen(s);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAtTheEnd,
    testing::Values(
        // Characters: the record's byte decides.
        KeyCase{"a", "a", 'a'}, KeyCase{"z", "z", 'z'}, KeyCase{"ShiftA", "A", 'A'},
        KeyCase{"ShiftZ", "Z", 'Z'}, KeyCase{"Digit0", "0", '0'}, KeyCase{"Digit9", "9", '9'},
        KeyCase{"ShiftDigit1", "!", '!'}, KeyCase{"ShiftBacktick", "~", '~'},
        KeyCase{"Backslash", "\\", '\\'}, KeyCase{"Enter", "\r", 13}, KeyCase{"Tab", "\t", 9},
        KeyCase{"Backspace", "\x7f", 8}, KeyCase{"Space", " ", 32},
        KeyCase{"ShiftTab", "\x1b[Z", 9}, KeyCase{"CtrlA", "\x01", 1}, KeyCase{"CtrlD", "\x04", 4},
        KeyCase{"CtrlH", "\x08", 8}, KeyCase{"CtrlQ", "\x11", 17}, KeyCase{"CtrlS", "\x13", 19},
        KeyCase{"CtrlY", "\x19", 25}, KeyCase{"CtrlEnter", "\n", 10}, KeyCase{"CtrlZ", "\x1a", 26},
        KeyCase{"CtrlBackslash", "\x1c", 28}, KeyCase{"Ctrl6", "\x1e", 30},
        KeyCase{"CtrlRightBracket", "\x1d", 29}, KeyCase{"CtrlMinus", "\x1f", 31},
        KeyCase{"AltA", std::string("\x1b") + "a", 'a'}, KeyCase{"AltSpace", "\x1b ", 32},
        // Text beyond ASCII comes as the console code page's byte.
        KeyCase{"EAcute", "\xc3\xa9", -126}, KeyCase{"Euro", "\xe2\x82\xac", '?'},
        // Keys without a character: the key and the modifiers decide.
        KeyCase{"Esc", "\x1b", 27}, KeyCase{"Ctrl2", std::string(1, '\0'), 0},
        KeyCase{"F1", "\x1bOP", 0}, KeyCase{"F2", "\x1bOQ", 0}, KeyCase{"F3", "\x1bOR", 0},
        KeyCase{"F4", "\x1bOS", 0}, KeyCase{"F5", "\x1b[15~", 0}, KeyCase{"F6", "\x1b[17~", 0},
        KeyCase{"F7", "\x1b[18~", 0}, KeyCase{"F8", "\x1b[19~", 0}, KeyCase{"F9", "\x1b[20~", 0},
        KeyCase{"F10", "\x1b[21~", 0}, KeyCase{"F11", "\x1b[23~", 0}, KeyCase{"F12", "\x1b[24~", 0},
        KeyCase{"CtrlF1", "\x1b[1;5P", 0}, KeyCase{"AltF1", "\x1b[1;3P", 0},
        KeyCase{"ShiftF3", "\x1b[1;2R", 0}, KeyCase{"Up", "\x1b[A", 0},
        KeyCase{"Down", "\x1b[B", 0}, KeyCase{"Right", "\x1b[C", 0}, KeyCase{"Left", "\x1b[D", 0},
        KeyCase{"CtrlUp", "\x1b[1;5A", 0}, KeyCase{"ShiftDown", "\x1b[1;2B", 0},
        KeyCase{"AltRight", "\x1b[1;3C", 0}, KeyCase{"CtrlShiftLeft", "\x1b[1;6D", 0},
        KeyCase{"Home", "\x1b[H", 0}, KeyCase{"End", "\x1b[F", 0}, KeyCase{"Insert", "\x1b[2~", 0},
        KeyCase{"Delete", "\x1b[3~", 0}, KeyCase{"CtrlDelete", "\x1b[3;5~", 0},
        KeyCase{"PageUp", "\x1b[5~", 0}, KeyCase{"PageDown", "\x1b[6~", 0}),
    case_name<KeyCase>);

TEST_F(ConsoleKeys, KeyTypedBeforeTheResultsEndsTheWait) {
  PtySession s;
  ASSERT_TRUE(start_at_the_base_prompt(s));
  ASSERT_TRUE(s.type("3\r4\rx"));
  EXPECT_EQ(s.exit_status(), 'x') << screen(s);
  EXPECT_NE(screen(s).find(std::string(kDiagonalLabel) + "5"), std::string::npos) << screen(s);
}

TEST_F(ConsoleKeys, TextAfterTheHeightDoesNotEndTheWait) {
  PtySession s;
  ASSERT_TRUE(answer(s, "3\r", "4 zzz\r")) << screen(s);
  ASSERT_TRUE(wait_for_screen(s, std::string(kDiagonalLabel) + "5")) << screen(s);
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << screen(s);
}

// Ctrl+Z and Enter at a prompt end the input, as the end of a file does: the
// program goes on at once with the dimensions it has and waits for no more
// lines.
TEST_F(ConsoleKeys, CtrlZThenEnterEndsTheInput) {
  {
    PtySession s;
    ASSERT_TRUE(start_at_the_base_prompt(s));
    ASSERT_TRUE(s.type("\x1a\r"));
    ASSERT_TRUE(wait_for_screen(s, std::string(kDiagonalLabel) + "0\r")) << screen(s);
    ASSERT_TRUE(s.type("a"));
    EXPECT_EQ(s.exit_status(), 'a') << screen(s);
  }
  PtySession s;
  ASSERT_TRUE(answer(s, "3\r", "\x1a\r")) << screen(s);
  ASSERT_TRUE(wait_for_screen(s, "Il perimetro del rettangolo dato risulta:  6\r")) << screen(s);
  ASSERT_TRUE(wait_for_screen(s, std::string(kDiagonalLabel) + "3\r")) << screen(s);
  ASSERT_TRUE(s.type("b"));
  EXPECT_EQ(s.exit_status(), 'b') << screen(s);
}

// Each line the console shows appears as soon as it is written: the prompt
// before the program waits for a line, the results before it waits for a key.
TEST_F(ConsoleKeys, ScreenShowsThePromptsAndTheResultsInTurn) {
  PtySession s;
  ASSERT_TRUE(answer(s, "3\r", "2\r")) << screen(s);
  for (const std::string_view line : {"L'area del rettangolo dato risulta:  6\r",
                                      "Il perimetro del rettangolo dato risulta:  10\r",
                                      "La diagonale del rettangolo dato risulta:  3.60555\r"}) {
    ASSERT_TRUE(wait_for_screen(s, line)) << screen(s);
  }
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13) << screen(s);
  const std::string shown = screen(s);
  EXPECT_LT(shown.find(kBasePrompt), shown.find(kHeightPrompt)) << shown;
  EXPECT_LT(shown.find(kHeightPrompt), shown.find("L'area")) << shown;
}

}  // namespace
