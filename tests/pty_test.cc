// The built program in a real pseudo-terminal: answers typed at its prompts,
// one key pressed at the end, and the exit status and terminal mode checked.
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "case_name.h"
#include "dialogue_text.h"
#include "forkpty_header.h"
#include "pty_session.h"
#include "reach_the_wait.h"
#include "temporary_file.h"

namespace {

struct KeyCase {
  const char* name;
  std::string bytes;
  int status;
};

// ESC and the 8-bit introducers of a control sequence and an operating
// system command, as bytes and as their two bytes in UTF-8: in a string
// literal, the hex digit or letter after one would read as more of its
// escape.
const std::string kEsc = "\x1b";
const std::string kCsi8 = "\x9b";
const std::string kUtf8Csi8 = "\xc2\x9b";
const std::string kOsc8 = "\x9d";
const std::string kUtf8Osc8 = "\xc2\x9d";

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyAtTheEnd : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyAtTheEnd, EndsTheProgramWithItsCode) {
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4\n")) << s.output();
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAtTheEnd,
    testing::Values(KeyCase{"Enter", "\r", 13}, KeyCase{"Esc", "\x1b", 27},
                    KeyCase{"Space", " ", 32}, KeyCase{"a", "a", 97}, KeyCase{"ShiftA", "A", 65},
                    KeyCase{"CtrlC", "\x03", 3}, KeyCase{"CtrlBackslash", "\x1c", 28},
                    KeyCase{"CtrlZ", "\x1a", 26}, KeyCase{"CtrlS", "\x13", 19},
                    KeyCase{"Up", "\x1b[A", 0}, KeyCase{"F1", "\x1bOP", 0},
                    KeyCase{"Delete", "\x1b[3~", 0}, KeyCase{"Backspace", "\x7f", 8},
                    KeyCase{"EAcute", "\xc3\xa9", 233}, KeyCase{"AltA", kEsc + "a", 97}),
    case_name<KeyCase>);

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
    case_name<KeyCase>);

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
                    KeyCase{"C1CursorPositionThenQ", kCsi8 + "12;40Rq", 'q'},
                    KeyCase{"Utf8C1CursorPositionThenQ", kUtf8Csi8 + "12;40Rq", 'q'},
                    KeyCase{"C1OscThenQ", kOsc8 + "11;rgb:0000/0000/0000\x9cq", 'q'},
                    KeyCase{"Utf8C1OscThenQ", kUtf8Osc8 + "11;rgb:0/0/0\xc2\x9cq", 'q'},
                    KeyCase{"C1Up", kCsi8 + "A", 0},
                    KeyCase{"Utf8MouseThenQ", "\x1b[M \xc3\xa8!q", 'q'}),
    case_name<KeyCase>);

// The bytes of a key's sequence apart, as over a slow link: once ESC [ has
// come, the rest is waited for 300 ms, well beyond the 50 ms after a lone
// ESC. A run in which the test itself was held up so long that the rest came
// later than that tells nothing, and is run again.
TEST(KeyWait, SequenceSplitByAPauseIsOneKey) {
  for (const int pause_ms : {80, 200}) {
    SCOPED_TRACE(pause_ms);
    for (int run = 1;; ++run) {
      PtySession s;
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
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\n4\nx"));
  EXPECT_EQ(s.exit_status(), 'x');
  EXPECT_NE(s.output().find(std::string(kDiagonalLabel) + "5\r\n"), std::string::npos)
      << s.output();
}

TEST(KeyWait, TextAfterTheHeightDoesNotEndTheWait) {
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(answer(s, "3\n", "4 zzz\n")) << s.output();
  ASSERT_TRUE(s.wait_for(kDiagonalLabel)) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

TEST(KeyWait, OnlyInputIsRawDuringTheWait) {
  PtySession s;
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
  int min = -1;        // VMIN set before the run (VTIME 0 with it), or -1
  tcflag_t local = 0;  // local flags (the echo of line editing) set before the run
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
  PtySession s;
  ASSERT_TRUE(s.start());
  termios mode = s.mode_before();
  mode.c_iflag |= GetParam().flags;
  mode.c_lflag |= GetParam().local;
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
  EXPECT_EQ(during.c_lflag & GetParam().local, 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  EXPECT_EQ(s.unread_input(), 0);
  expect_mode_now(s, mode);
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
    // The echo of erasing: a Backspace, a Ctrl+U, or a kill of the line
    // echoed during the wait would write on the screen.
    {"Echoe", 0, "\x7f", 8, -1, ECHOE},
    {"Echok", 0, "\x15", 21, -1, ECHOK},
#ifdef ECHOPRT
    {"Echoprt", 0, "\x7f", 8, -1, ECHOPRT},
#endif
#ifdef ECHOKE
    {"Echoke", 0, "\x15", 21, -1, ECHOKE},
#endif
};

INSTANTIATE_TEST_SUITE_P(Flags, InputFlagsBeforeTheWait, testing::ValuesIn(kInputFlagCases),
                         case_name<InputFlagCase>);

TEST(Dialogue, WritesExactlyThePromptsAndTheResults) {
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false}));  // no echo: the output is the program's alone
  ASSERT_TRUE(answer(s, "3\n", "2\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("\r"));
  EXPECT_EQ(s.exit_status(), 13);
  EXPECT_EQ(s.output(), expected_output("6", "10", "3.60555"));
}

// A lone ESC typed 0.1 s into a second of the clock that times the pause:
// it is Esc once its 50 ms have passed, not a wait that runs on to the next
// second. A run whose ESC is not Esc within 190 ms is run again, up to three
// times, so that one held up by a busy machine tells nothing.
TEST(EscapeSequences, LoneEscEarlyInASecondWaitsItsPauseOnly) {
  Clock::duration took{};
  for (int run = 1; run <= 3; ++run) {
    PtySession s;
    ASSERT_TRUE(start_and_reach_the_wait(s));
    sleep_until_ms_into_a_second(100);
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(s.type("\x1b"));
    ASSERT_EQ(s.exit_status(), 27) << s.output();
    took = Clock::now() - typed;
    if (took < std::chrono::milliseconds(190)) break;
  }
  EXPECT_GE(took, std::chrono::milliseconds(40));
  EXPECT_LT(took, std::chrono::milliseconds(190));
}

TEST(Dialogue, CtrlCAtAPromptEndsTheProgram) {
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\x03"));
  EXPECT_EQ(s.ending_signal(), SIGINT);
}

// A run with standard streams closed at the start, its dimensions given one
// of three ways, and the key typed once the wait has begun.
struct ClosedStreamCase {
  const char* name;
  std::vector<int> closed;
  std::string_view typed_at_once;  // typed as soon as the program starts
  std::string_view base_line;      // typed once the base prompt has appeared, when not empty,
  std::string_view height_line;    // and this once the height prompt has
  std::string_view diagonal;       // the diagonal waited for before the key, when not empty
  std::string_view key;
  int status;
  std::string output;  // everything the terminal shows (no echo)
};

void PrintTo(const ClosedStreamCase& c, std::ostream* out) {
  *out << c.name;
}

class ClosedStream : public testing::TestWithParam<ClosedStreamCase> {};

TEST_P(ClosedStream, RunsToTheKeyWithTheStreamsLeft) {
  const ClosedStreamCase& c = GetParam();
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false, .closed_streams = c.closed}));
  if (!c.typed_at_once.empty()) {
    ASSERT_TRUE(s.type(c.typed_at_once));
  }
  if (!c.base_line.empty()) {
    ASSERT_TRUE(answer(s, c.base_line, c.height_line)) << s.output();
  }
  if (!c.diagonal.empty()) {
    ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + std::string(c.diagonal) + "\r\n"))
        << s.output();
  }
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type(c.key));
  EXPECT_EQ(s.exit_status(), c.status);
  EXPECT_EQ(s.output(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStream,
    testing::Values(
        ClosedStreamCase{"ClosedInputIsTheEndOfTheInput",
                         {STDIN_FILENO},
                         "",
                         "",
                         "",
                         "0",
                         "\r",
                         13,
                         expected_output("0", "0", "0")},
        ClosedStreamCase{
            "ClosedOutputWritesNothing", {STDOUT_FILENO}, "3\n4\n", "", "", "", "q", 'q', ""},
        // With two standard streams closed, the terminal opened for the wait
        // takes neither number: what is written to the closed output goes
        // nowhere, not to the terminal.
        ClosedStreamCase{"ClosedInputAndOutputWriteNothingOnTheTerminal",
                         {STDIN_FILENO, STDOUT_FILENO},
                         "",
                         "",
                         "",
                         "",
                         "q",
                         'q',
                         ""},
        ClosedStreamCase{"ClosedErrorStreamDropsTheRangeError",
                         {STDERR_FILENO},
                         "",
                         "1e400\n",
                         "2\n",
                         "",
                         "q",
                         'q',
                         expected_output("inf", "inf", "inf")}),
    case_name<ClosedStreamCase>);

// On a terminal, Ctrl+D on an empty line is the end of the input: the results
// follow at once, with no second Ctrl+D.
TEST(EndOfInput, CtrlDAtTheBasePromptEndsTheInput) {
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false}));
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\x04"));
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "0\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q');
  EXPECT_EQ(s.output(), expected_output("0", "0", "0"));
}

// Starts the program as an orphaned job, in the background or put in the
// foreground first, and gives it the dimensions 3 and 4 through a pipe;
// false when it could not be started or given them.
[[nodiscard]] bool start_orphaned_job(PtySession& s, Leader leader) {
  if (!s.start({.leader = leader, .input_from_pipe = true}) || !s.feed_input("3\n4\n")) {
    return false;
  }
  s.end_input();
  return true;
}

// A job left in the background in a process group that the system has
// orphaned cannot take the terminal's mode: the wait fails with -1, the
// mode stays as it was, and no stop is sent (the group's other process,
// which catches them, sees none).
TEST(KeyWait, OrphanedBackgroundJobFailsAndLeavesTheMode) {
  PtySession s;
  ASSERT_TRUE(start_orphaned_job(s, Leader::kShellWithAnOrphanedJob));
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  EXPECT_NE(s.output().find(std::string(kDiagonalLabel) + "5\r\n"), std::string::npos)
      << s.output();
  expect_mode_now(s, s.mode_before());
  EXPECT_EQ(s.signals_seen(), "");
}

// In an orphaned process group the system discards a stop: SIGTSTP, whose
// handler gave the terminal its mode back to stop, leaves the wait going on
// with its own mode taken again, so the next key still ends it.
TEST(KeyWait, StopDiscardedInAnOrphanedForegroundJobLeavesTheWaitsMode) {
  PtySession s;
  ASSERT_TRUE(start_orphaned_job(s, Leader::kShellWithAnOrphanedForegroundJob));
  ASSERT_TRUE(s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) << s.output();
  ASSERT_TRUE(s.wait_for_key_mode());
  ASSERT_TRUE(s.signal_program(SIGTSTP));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  termios during{};
  ASSERT_TRUE(s.read_mode(during));
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_TRUE(s.type("q"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
  expect_mode_now(s, s.mode_before());
}

// A terminal read that fails during the wait fails the wait: another
// process sets VMIN to 0 while the wait blocks, a terminal report comes (and
// is skipped whole), and the read for the next key then returns nothing at
// once. The mode set by the other process is not the wait's to undo.
TEST(KeyWait, ReadFailingDuringTheWaitGivesMinusOne) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s));
  termios other{};
  ASSERT_TRUE(s.read_mode(other));
  other.c_cc[VMIN] = 0;
  other.c_cc[VTIME] = 0;
  ASSERT_TRUE(s.set_mode(other));
  ASSERT_TRUE(s.type("\x1b[12;40R"));
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  expect_mode_now(s, other);
}

// A terminal device that is no terminal, on which tcgetpgrp fails, has no
// foreground to wait for: the wait fails at once with -1, and nothing is
// stopped or signalled.
TEST(NoTerminal, TtyThatIsTheNullDeviceFailsTheWaitAtOnce) {
  if (!mount_namespace_possible()) {
    GTEST_SKIP() << "no mount namespace of its own can be had here (unshare -m needs the "
                    "privilege), so /dev/tty cannot be made the null device";
  }
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false, .tty_is_null_device = true}));
  ASSERT_TRUE(s.type("3\n4\n"));
  const std::optional<int> change = s.next_change();
  ASSERT_TRUE(change) << s.output();
  ASSERT_FALSE(WIFSTOPPED(*change)) << "stopped by signal " << WSTOPSIG(*change);
  EXPECT_EQ(s.exit_status(), 255) << s.output();
  EXPECT_EQ(s.output(), expected_output("12", "14", "5"));
  expect_mode_now(s, s.mode_before());
}

// The terminal hung up while the dimensions still come from a pipe, the
// program and its shell outliving the hangup (SIGHUP ignored, as under
// nohup): tcgetpgrp fails on it, and the wait fails at once with -1 instead
// of stopping the job for good.
TEST(NoTerminal, HungUpTerminalFailsTheWaitAtOnce) {
  PtySession s;
  ASSERT_TRUE(
      s.start({.input_from_pipe = true, .ignored_signal = SIGHUP, .shell_ignores_hangup = true}));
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
  PtySession s;
  ASSERT_TRUE(s.start({.echo = false, .fill = *fill, .output_nonblocking = true}));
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
  const std::string name = temporary_file();
  ASSERT_NE(name, "");
  {
    PtySession s;
    ASSERT_TRUE(s.start({.output_file = name, .file_size_limit = 0}));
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
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\r4\r\r"));
  EXPECT_EQ(s.exit_status(), 13) << s.output();
}

// Only the Enter of a whole line typed ahead became a line feed: the line's
// first key is itself.
TEST(TypedAhead, KeyOfALineTypedAheadIsItself) {
  PtySession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("3\r4\rq\r"));
  EXPECT_EQ(s.exit_status(), 'q') << s.output();
}

TEST(TypedAhead, EnterPressedWhileAPipeFeedsTheDimensionsIsEnter) {
  PtySession s;
  ASSERT_TRUE(s.start({.input_from_pipe = true}));
  ASSERT_TRUE(s.wait_for(kBasePrompt));
  ASSERT_TRUE(s.type("\r"));
  ASSERT_TRUE(s.wait_for_pending_input());
  ASSERT_TRUE(s.feed_input("3\n4\n"));
  s.end_input();
  EXPECT_EQ(s.exit_status(), 13) << s.output();
}

TEST(TypedAhead, LineFeedTypedDuringTheWaitIsCtrlJ) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s));
  ASSERT_TRUE(s.type("\n"));
  EXPECT_EQ(s.exit_status(), 10);
}

class ReplyThenKey : public testing::TestWithParam<KeyCase> {};

// A reply of the terminal followed by a key: the key ends the wait, and
// nothing of the reply is left for the shell to read.
TEST_P(ReplyThenKey, LeavesNothingForTheShell) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s));
  ASSERT_TRUE(s.type(GetParam().bytes));
  EXPECT_EQ(s.exit_status(), GetParam().status) << s.output();
  EXPECT_EQ(s.unread_input(), 0);
  expect_mode_now(s, s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyThenKey,
    testing::Values(KeyCase{"CursorPosition", "\x1b[12;40Rq", 'q'},
                    KeyCase{"C1CursorPosition", kCsi8 + "12;40Rq", 'q'},
                    KeyCase{"Utf8C1CursorPosition", kUtf8Csi8 + "12;40Rq", 'q'},
                    KeyCase{"C1Osc", kOsc8 + "11;rgb:0000/0000/0000\x9cq", 'q'},
                    KeyCase{"DeviceAttributes", "\x1b[?62;22c\x1b[>41;354;0cq", 'q'},
                    KeyCase{"ModeReport", "\x1b[?2004;2$yq", 'q'},
                    KeyCase{"WindowReport", "\x1b[8;24;80tq", 'q'},
                    KeyCase{"FocusOutAndIn", "\x1b[O\x1b[Iq", 'q'},
                    KeyCase{"X10Mouse", "\x1b[M !!q", 'q'},
                    KeyCase{"Utf8Mouse", "\x1b[M\xc3\xa8\xc3\xa8\xc3\xa8q", 'q'},
                    KeyCase{"UrxvtMouse", "\x1b[32;10;5Mq", 'q'},
                    KeyCase{"PasteMarkers", "\x1b[200~\x1b[201~q", 'q'}),
    case_name<KeyCase>);

// rxvt's Shift keys end in '$', as a mode report goes on with its 'y': a key
// typed 100 ms after one is the next press, and the wait ends with the
// first key's code.
TEST(KeyWait, DollarKeyFollowedByAKeyIsTheDollarKey) {
  for (const std::string_view key : {"\x1b[3$", "\x1b[7$", "\x1b[8$", "\x1b[23$"}) {
    SCOPED_TRACE(key.substr(1));
    PtySession s;
    ASSERT_TRUE(start_and_reach_the_wait(s));
    ASSERT_TRUE(s.type(key));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(s.type("x"));
    EXPECT_EQ(s.exit_status(), 0) << s.output();
    ASSERT_NO_FATAL_FAILURE(expect_mode_now(s, s.mode_before()));
  }
}

TEST(EscapeSequences, LoneEscIsEscOnceThePauseHasPassed) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s));
  const Clock::time_point typed = Clock::now();
  ASSERT_TRUE(s.type("\x1b"));
  EXPECT_EQ(s.exit_status(), 27);
  // The pause is 50 ms: 40 tells it from a much shorter one, with room for
  // the clocks' rounding.
  EXPECT_GE(Clock::now() - typed, std::chrono::milliseconds(40));
}

// The terminal's descriptor the last that one select set holds, and the
// first beyond it (a process started with that many descriptors open): the
// pause after an ESC is timed there as anywhere.
TEST(EscapeSequences, LoneEscIsEscAfterItsPauseWithTheTerminalAtTheEdgeOfTheSelectRange) {
  for (const int descriptor : {FD_SETSIZE - 1, FD_SETSIZE}) {
    SCOPED_TRACE(descriptor);
    PtySession s;
    ASSERT_TRUE(start_and_reach_the_wait(s, {.lowest_free_descriptor = descriptor}));
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(s.type("\x1b"));
    EXPECT_EQ(s.exit_status(), 27);
    EXPECT_GE(Clock::now() - typed, std::chrono::milliseconds(40));
  }
}

TEST(EscapeSequences, LoneEscIsEscWithTheTerminalAboveTheSelectRange) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s, {.lowest_free_descriptor = FD_SETSIZE + 1}));
  ASSERT_TRUE(s.type("\x1b"));
  EXPECT_EQ(s.exit_status(), 27);
}

TEST(EscapeSequences, SequenceSplitWithinThePauseIsOneKey) {
  PtySession s;
  ASSERT_TRUE(start_and_reach_the_wait(s));
  ASSERT_TRUE(s.type("\x1b"));
  // 10 ms: well inside the 50 ms a sequence's next byte may take.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(s.type("OM"));
  EXPECT_EQ(s.exit_status(), 13);  // keypad Enter, not Esc
}

}  // namespace
