#include "key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "key_result.h"

namespace {

using namespace std::string_view_literals;

// A scripted terminal: bytes, pauses (no byte within any timeout) and
// failures, in order. A blocking read outlasts a pause.
struct Script {
  std::vector<int> events;
  size_t at = 0;
  int bytes_read = 0;
  std::vector<int> timeouts;  // the timeout of every read, in order
};

int next_scripted(void* context, int timeout_ms) {
  Script& s = *static_cast<Script*>(context);
  s.timeouts.push_back(timeout_ms);
  while (s.at < s.events.size()) {
    const int event = s.events[s.at++];
    if (event == kFeedTimedOut && timeout_ms < 0) continue;
    if (event >= 0) ++s.bytes_read;
    return event;
  }
  return timeout_ms < 0 ? kFeedFailed : kFeedTimedOut;
}

enum Marker { kPause, kFail };

// One part of a row's input: literal bytes or a marker.
struct Piece {
  std::vector<int> events;
  Piece(std::string_view bytes) {
    for (char c : bytes) events.push_back(static_cast<unsigned char>(c));
  }
  Piece(const char* bytes) : Piece(std::string_view(bytes)) {}
  Piece(std::string bytes) : Piece(std::string_view(bytes)) {}
  Piece(Marker m) : events{m == kPause ? kFeedTimedOut : kFeedFailed} {}
};

constexpr Key kAnyKey = Key::kCount;

struct Want {
  std::string result;  // a code, "skip", or "fail"
  Key key = kAnyKey;
  int modifiers = -1;  // -1: not checked
};

Want code(int32_t c, Key key = kAnyKey, int modifiers = -1) {
  return {std::to_string(c), key, modifiers};
}
Want skip(Key key = kAnyKey) {
  return {"skip", key, -1};
}
const Want kFails{"fail"};

struct Row {
  const char* name;
  std::vector<Piece> input;
  Want want;
  int left_over = 0;  // input bytes the press must not consume
};

constexpr int kShift = kModShift, kAlt = kModAlt, kCtrl = kModCtrl;

// Decodes one press from each row's input, followed by a pause and a byte
// that belongs to the next press, and checks the press, its result and that
// exactly the row's bytes (less left_over) were read.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    Script script;
    for (const Piece& p : row.input) {
      script.events.insert(script.events.end(), p.events.begin(), p.events.end());
    }
    int row_bytes = 0;
    for (int e : script.events) row_bytes += e >= 0;
    script.events.insert(script.events.end(), {kFeedTimedOut, 'z'});

    const std::optional<KeyPress> press = decode_key(ByteFeed{next_scripted, &script});
    std::string result = "fail";
    if (press) {
      const std::optional<int32_t> r = key_result(*press);
      result = r ? std::to_string(*r) : "skip";
    }
    EXPECT_EQ(result, row.want.result) << row.name;
    if (press && row.want.key != kAnyKey) {
      EXPECT_EQ(int(press->key), int(row.want.key)) << row.name;
    }
    if (press && row.want.modifiers >= 0) {
      EXPECT_EQ(int(press->modifiers), row.want.modifiers) << row.name;
    }
    EXPECT_EQ(script.bytes_read, row_bytes - row.left_over) << row.name;
    // Only the first byte of a press may be waited for without limit.
    ASSERT_FALSE(script.timeouts.empty()) << row.name;
    EXPECT_EQ(script.timeouts[0], -1) << row.name;
    for (size_t i = 1; i < script.timeouts.size(); ++i) {
      EXPECT_EQ(script.timeouts[i], kSequencePauseMs) << row.name << " read " << i;
    }
  }
}

TEST(KeyDecode, SingleBytesCarryTheirCharacter) {
  expect_rows({
      {"a", {"a"}, code(97, Key::kA, 0)},
      {"A", {"A"}, code(65, Key::kA, kShift)},
      {"7", {"7"}, code('7', Key::k7, 0)},
      {"space", {" "}, code(32, Key::kSpace, 0)},
      {"tilde", {"~"}, code('~', Key::kBacktick, kShift)},
      {"bar", {"|"}, code('|', Key::kBackslash, kShift)},
      {"Enter", {"\r"}, code(13, Key::kEnter)},
      {"Tab", {"\t"}, code(9, Key::kTab)},
      {"line feed", {"\n"}, code(10)},
      {"Ctrl+A", {"\x01"}, code(1, Key::kA, kCtrl)},
      {"Ctrl+C", {"\x03"}, code(3, Key::kC, kCtrl)},
      {"Ctrl+Z", {"\x1a"}, code(26, Key::kZ, kCtrl)},
      {"Ctrl+backslash", {"\x1c"}, code(28)},
      {"Ctrl+]", {"\x1d"}, code(29)},
      {"Ctrl+6", {"\x1e"}, code(30)},
      {"Ctrl+minus", {"\x1f"}, code(31)},
      {"NUL is Ctrl+Space without character", {"\0"sv}, code(0, Key::kSpace, kCtrl)},
      {"DEL is Backspace", {"\x7f"}, code(8, Key::kBackspace)},
      {"BS", {"\x08"}, code(8)},
      {"one press per call", {"ab"}, code(97), 1},
  });
}

TEST(KeyDecode, EscapeAloneOrAsAlt) {
  expect_rows({
      {"ESC then nothing", {"\x1b"}, code(27, Key::kEscape, 0)},
      {"ESC, pause, a", {"\x1b", kPause, "a"}, code(27, Key::kEscape), 1},
      {"ESC a",
       {"\x1b"
        "a"},
       code(97, Key::kA, kAlt)},
      {"ESC space", {"\x1b "}, code(32, Key::kSpace, kAlt)},
      {"ESC Enter", {"\x1b\r"}, code(13, Key::kEnter, kAlt)},
      {"ESC ESC", {"\x1b\x1b"}, code(27, Key::kEscape, kAlt)},
      {"ESC ESC ESC", {"\x1b\x1b\x1b"}, code(27, Key::kEscape, kAlt)},
      {"ESC ESC [ A", {"\x1b\x1b[A"}, code(0, Key::kUp, kAlt)},
      {"ESC e-acute", {"\x1b\xc3\xa9"}, code(-23)},
      {"ESC [ then nothing", {"\x1b["}, code('[', Key::kLeftBracket, kAlt)},
      {"ESC O then nothing", {"\x1bO"}, code('O', Key::kO, kAlt | kShift)},
      {"ESC [, pause, A", {"\x1b[", kPause, "A"}, code('['), 1},
  });
}

TEST(KeyDecode, CursorAndEditingKeys) {
  expect_rows({
      {"CSI A", {"\x1b[A"}, code(0, Key::kUp, 0)},
      {"CSI B", {"\x1b[B"}, code(0, Key::kDown, 0)},
      {"CSI C", {"\x1b[C"}, code(0, Key::kRight, 0)},
      {"CSI D", {"\x1b[D"}, code(0, Key::kLeft, 0)},
      {"CSI H", {"\x1b[H"}, code(0, Key::kHome, 0)},
      {"CSI F", {"\x1b[F"}, code(0, Key::kEnd, 0)},
      {"SS3 A", {"\x1bOA"}, code(0, Key::kUp, 0)},
      {"SS3 D", {"\x1bOD"}, code(0, Key::kLeft, 0)},
      {"SS3 H", {"\x1bOH"}, code(0, Key::kHome, 0)},
      {"SS3 F", {"\x1bOF"}, code(0, Key::kEnd, 0)},
      {"Ctrl+Up", {"\x1b[1;5A"}, code(0, Key::kUp, kCtrl)},
      {"Shift+Down", {"\x1b[1;2B"}, code(0, Key::kDown, kShift)},
      {"Alt+Right", {"\x1b[1;3C"}, code(0, Key::kRight, kAlt)},
      {"Ctrl+Alt+Shift+Left", {"\x1b[1;8D"}, code(0, Key::kLeft, kCtrl | kAlt | kShift)},
      {"Meta+Home", {"\x1b[1;9H"}, code(0, Key::kHome, kAlt)},
      {"Home 1~", {"\x1b[1~"}, code(0, Key::kHome, 0)},
      {"Home 7~", {"\x1b[7~"}, code(0, Key::kHome, 0)},
      {"End 4~", {"\x1b[4~"}, code(0, Key::kEnd, 0)},
      {"End 8~", {"\x1b[8~"}, code(0, Key::kEnd, 0)},
      {"Insert", {"\x1b[2~"}, code(0, Key::kInsert, 0)},
      {"Delete", {"\x1b[3~"}, code(0, Key::kDelete, 0)},
      {"Ctrl+Delete", {"\x1b[3;5~"}, code(0, Key::kDelete, kCtrl)},
      {"PageUp", {"\x1b[5~"}, code(0, Key::kPageUp, 0)},
      {"PageDown", {"\x1b[6~"}, code(0, Key::kPageDown, 0)},
      {"Shift+Tab", {"\x1b[Z"}, code(0, Key::kTab, kShift)},
      {"rxvt Shift+Up", {"\x1b[a"}, code(0, Key::kUp, kShift)},
      {"rxvt Shift+Left", {"\x1b[d"}, code(0, Key::kLeft, kShift)},
      {"rxvt Ctrl+Up", {"\x1bOa"}, code(0, Key::kUp, kCtrl)},
      {"rxvt Ctrl+Right", {"\x1bOc"}, code(0, Key::kRight, kCtrl)},
      {"rxvt Shift+Insert", {"\x1b[2$"}, code(0, Key::kInsert, kShift)},
      {"rxvt Ctrl+Delete", {"\x1b[3^"}, code(0, Key::kDelete, kCtrl)},
      {"rxvt Ctrl+Shift+PageUp", {"\x1b[5@"}, code(0, Key::kPageUp, kCtrl | kShift)},
  });
}

TEST(KeyDecode, FunctionKeys) {
  expect_rows({
      {"SS3 P", {"\x1bOP"}, code(0, Key::kF1, 0)},
      {"SS3 Q", {"\x1bOQ"}, code(0, Key::kF2, 0)},
      {"SS3 R", {"\x1bOR"}, code(0, Key::kF3, 0)},
      {"SS3 S", {"\x1bOS"}, code(0, Key::kF4, 0)},
      {"Shift+F1", {"\x1b[1;2P"}, code(0, Key::kF1, kShift)},
      {"Ctrl+F4", {"\x1b[1;5S"}, code(0, Key::kF4, kCtrl)},
      {"old Shift+F1", {"\x1bO2P"}, code(0, Key::kF1, kShift)},
      {"11~", {"\x1b[11~"}, code(0, Key::kF1)},
      {"12~", {"\x1b[12~"}, code(0, Key::kF2)},
      {"13~", {"\x1b[13~"}, code(0, Key::kF3)},
      {"14~", {"\x1b[14~"}, code(0, Key::kF4)},
      {"15~", {"\x1b[15~"}, code(0, Key::kF5)},
      {"17~", {"\x1b[17~"}, code(0, Key::kF6)},
      {"18~", {"\x1b[18~"}, code(0, Key::kF7)},
      {"19~", {"\x1b[19~"}, code(0, Key::kF8)},
      {"20~", {"\x1b[20~"}, code(0, Key::kF9)},
      {"21~", {"\x1b[21~"}, code(0, Key::kF10)},
      {"23~", {"\x1b[23~"}, code(0, Key::kF11)},
      {"24~", {"\x1b[24~"}, code(0, Key::kF12)},
      {"Ctrl+Shift+F12", {"\x1b[24;6~"}, code(0, Key::kF12, kCtrl | kShift)},
      {"console Shift+F3 25~", {"\x1b[25~"}, code(0, Key::kF3, kShift)},
      {"console Shift+F10 34~", {"\x1b[34~"}, code(0, Key::kF10, kShift)},
      {"rxvt Ctrl+F1", {"\x1b[11^"}, code(0, Key::kF1, kCtrl)},
      {"console F1", {"\x1b[[A"}, code(0, Key::kF1)},
      {"console F3", {"\x1b[[C"}, code(0, Key::kF3)},
      {"console F5", {"\x1b[[E"}, code(0, Key::kF5)},
  });
}

TEST(KeyDecode, ApplicationKeypadCarriesCharacters) {
  expect_rows({
      {"keypad 0", {"\x1bOp"}, code('0', Key::kPad0)},
      {"keypad 9", {"\x1bOy"}, code('9', Key::kPad9)},
      {"keypad *", {"\x1bOj"}, code('*')},
      {"keypad +", {"\x1bOk"}, code('+')},
      {"keypad -", {"\x1bOm"}, code('-')},
      {"keypad .", {"\x1bOn"}, code('.')},
      {"keypad /", {"\x1bOo"}, code('/')},
      {"keypad Enter", {"\x1bOM"}, code(13)},
  });
}

TEST(KeyDecode, SequencesThatNameNoKeyAreSkippedWhole) {
  const std::string long_number = "\x1b[" + std::string(100000, '1') + "~";
  const std::string many_params = "\x1b[" + std::string(50000, ';') + "1A";
  expect_rows({
      {"keypad 5 CSI E", {"\x1b[E"}, skip(Key::kPadClear)},
      {"keypad 5 CSI G", {"\x1b[G"}, skip(Key::kPadClear)},
      {"keypad 5 SS3 E", {"\x1bOE"}, skip(Key::kPadClear)},
      {"unknown number", {"\x1b[99~"}, skip()},
      {"paste start", {"\x1b[200~"}, skip()},
      {"focus in", {"\x1b[I"}, skip()},
      {"private marker", {"\x1b[?1;2c"}, skip()},
      {"intermediate and final", {"\x1b[1;2$y"}, skip()},
      {"two intermediates", {"\x1b[2$$"}, skip()},
      {"unknown SS3", {"\x1bOX"}, skip()},
      {"unknown console final", {"\x1b[[Z"}, skip()},
      {"subparameters ignored", {"\x1b[1;5:1A"}, code(0, Key::kUp, kCtrl)},
      {"very long parameter", {long_number}, skip()},
      {"very many parameters", {many_params}, code(0, Key::kUp)},
      {"nothing after the final", {"\x1b[1;5Ax"}, code(0, Key::kUp), 1},
  });
}

TEST(KeyDecode, BrokenSequences) {
  expect_rows({
      {"cut off in parameters", {"\x1b[1;5"}, skip()},
      {"cut off, then a key", {"\x1b[1;5", kPause, "A"}, skip(), 1},
      {"cut off SS3", {"\x1bO5"}, skip()},
      {"cut off console", {"\x1b[["}, skip()},
      {"cut off after intermediate", {"\x1b[1 "}, skip()},
      {"control byte breaks in", {"\x1b[1\r"}, code(13, Key::kEnter)},
      {"ESC breaks in", {"\x1b[1;5\x1b[B"}, code(0, Key::kDown)},
      {"ESC breaks SS3", {"\x1bO\x1bOP"}, code(0, Key::kF1)},
      {"UTF-8 breaks in", {"\x1b[2\xc3\xa9"}, code(-23)},
  });
}

TEST(KeyDecode, Utf8CharactersAreOnePress) {
  expect_rows({
      {"e acute", {"\xc3\xa9"}, code(-23)},
      {"U+0080", {"\xc2\x80"}, code(-128)},
      {"U+00FF", {"\xc3\xbf"}, code(-1)},
      {"U+0100", {"\xc4\x80"}, code('?')},
      {"euro sign", {"\xe2\x82\xac"}, code('?')},
      {"U+FFFF", {"\xef\xbf\xbf"}, code('?')},
      {"emoji", {"\xf0\x9f\x98\x80"}, code('?')},
      {"U+10FFFF", {"\xf4\x8f\xbf\xbf"}, code('?')},
      {"two characters", {"\xc3\xa9\xc3\xa8"}, code(-23), 2},
  });
}

TEST(KeyDecode, BytesThatBeginNoCharacterStandAlone) {
  expect_rows({
      {"lone continuation", {"\x80"}, code(-128)},
      {"lone 0xBF", {"\xbf"}, code(-65)},
      {"0xFF", {"\xff"}, code(-1)},
      {"0xF5", {"\xf5\x80\x80\x80"}, code(-11), 3},
      {"overlong C0", {"\xc0\x80"}, code(-64), 1},
      {"overlong C1", {"\xc1\xbf"}, code(-63), 1},
      // The byte that shows the sequence is invalid has been read by then.
      {"overlong E0", {"\xe0\x80\x80"}, code(-32), 1},
      {"overlong F0", {"\xf0\x8f\xbf\xbf"}, code(-16), 2},
      {"surrogate", {"\xed\xa0\x80"}, code(-19), 1},
      {"above U+10FFFF", {"\xf4\x90\x80\x80"}, code(-12), 2},
      {"lead then ASCII",
       {"\xc3"
        "a"},
       code(-61)},
      {"lead then pause", {"\xc3"}, code(-61)},
      {"cut off after two bytes", {"\xe2\x82"}, code(-30)},
      {"lead, pause, continuation", {"\xc3", kPause, "\xa9"}, code(-61), 1},
  });
}

TEST(KeyDecode, FailureAnywhereFailsThePress) {
  expect_rows({
      {"first read", {kFail}, kFails},
      {"after ESC", {"\x1b", kFail}, kFails},
      {"after CSI", {"\x1b[", kFail}, kFails},
      {"after SS3", {"\x1bO", kFail}, kFails},
      {"in parameters", {"\x1b[1;", kFail}, kFails},
      {"after console prefix", {"\x1b[[", kFail}, kFails},
      {"after ESC ESC", {"\x1b\x1b", kFail}, kFails},
      {"in UTF-8", {"\xe2\x82", kFail}, kFails},
      {"after Alt prefix in UTF-8", {"\x1b\xc3", kFail}, kFails},
  });
}

}  // namespace
