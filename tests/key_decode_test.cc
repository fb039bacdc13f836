#include "key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "key_result.h"
#include "scripted_feed.h"

namespace {

using namespace std::string_view_literals;

// Stand for things that happen between bytes. Piece turns them into the feed's own event numbers,
// which have to be negative because expect_rows counts an event of 0 or more as a byte.
enum Marker { kPause, kFail };

// A byte that comes this long after the read that waits for it begins.
struct Late {
  // Compared with the timeout of the read that is waiting: after ESC, 45 ms is inside the 50 ms
  // limit and gives Alt+a, while 55 ms is outside it and leaves a lone Escape.
  int ms;
};

// One part of a row's input: literal bytes, a marker or a late byte's delay.
struct Piece {
  // Kept in input order, so that joining the pieces of a row gives the feed's script.
  std::vector<int> events;
  // Keeps embedded NUL bytes, as the view carries its length; the NUL row passes "\0"sv for this
  // reason.
  Piece(std::string_view bytes) : events(scripted::events_of(bytes)) {}
  // Needed so that a plain literal can stand in a row's braces: going through string_view would
  // take two user-defined conversions, which the language does not chain. The length is found by
  // the first NUL, so a literal holding one must be given as a view.
  Piece(const char* bytes) : Piece(std::string_view(bytes)) {}
  // Serves the inputs built at run time, such as the very long parameter; the bytes are copied
  // into events, so the string need not outlive the piece.
  Piece(std::string bytes) : Piece(std::string_view(bytes)) {}
  // The braces make a list of one event. Parentheses would ask for a vector of that many elements
  // instead.
  Piece(Marker m) : events{m == kPause ? scripted::kPause : scripted::kFailure} {}
  Piece(Late l) : events{scripted::late(l.ms)} {}
};

// The enum's end marker serves as "not checked", so a row that expects a real key must name it or
// only its result is compared.
constexpr Key kAnyKey = Key::kCount;

// What a row expects. The three outcomes share one string so that a single comparison tells them
// apart and prints both sides. Key and modifiers are compared only if a press came back, so they
// have no effect on a row that expects failure.
struct Want {
  std::string result;  // a code, "skip", or "fail"
  Key key = kAnyKey;
  int modifiers = -1;  // -1: not checked
};

// Expects a press whose key_result is c. Characters from 0x80 to 0xFF appear as signed bytes: e
// acute is 0xE9, 233, and is expected as 233 - 256 = -23.
Want code(int32_t c, Key key = kAnyKey, int modifiers = -1) {
  return {std::to_string(c), key, modifiers};
}
// Expects a press for which key_result has no value: the input was consumed but gives the caller
// nothing. This differs from code(0), which is a result. Modifiers are left unchecked.
Want skip(Key key = kAnyKey) {
  return {"skip", key, -1};
}
// Expects decode_key to return no press at all, which is what a failed read leads to.
const Want kFails{"fail"};

// One table line. The name is printed with each failed check, since the checks share their source
// lines between rows.
struct Row {
  const char* name;
  std::vector<Piece> input;
  Want want;
  // Counts bytes that were not read as well as the one that was read and handed on in CarriedByte.
  // For "ab" it is 1: the press is 'a' and 'b' belongs to the next call.
  int left_over = 0;  // input bytes the press must not consume
};

// Held as int so that combinations such as kCtrl | kShift fit Want::modifiers, where -1 means
// unchecked and 0 means that no modifier may be set.
constexpr int kShift = kModShift, kAlt = kModAlt, kCtrl = kModCtrl;

// Decodes one press from each row's input, followed by a pause and a byte
// that belongs to the next press, and checks the press, its result and that
// exactly the row's bytes (less left_over) were taken: read, and not carried
// to the next press.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    scripted::Feed script;
    for (const Piece& p : row.input) {
      script.events.insert(script.events.end(), p.events.begin(), p.events.end());
    }
    // Only the row's own bytes, without pauses, failures and delays, so that an index into it is a
    // count of bytes taken.
    std::vector<int> bytes;
    for (int e : script.events) {
      if (e >= 0) bytes.push_back(e);
    }
    // Must be counted before the 'z' is appended; a decoder that reads on into the 'z' then shows
    // up as one byte too many taken.
    const int row_bytes = int(bytes.size());
    // The pause comes first so that an input stopping midway ends by timeout. Without it the 'z'
    // would join the row: a lone ESC would decode as Alt+z.
    script.events.insert(script.events.end(), {scripted::kPause, 'z'});

    CarriedByte carried;
    const std::optional<KeyPress> press = decode_key(scripted::byte_feed(script), carried);
    std::string result = "fail";
    // key_result is asked only when there is a press, so "fail" stays in place for an empty one,
    // and a press without a result becomes "skip".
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
    // A carried byte has been read but belongs to the next press, so it is taken off again. For
    // ESC [ 3 $ x five bytes are read and 'x' is carried, which makes 4 taken; with 5 bytes in the
    // row and left_over 1 the two sides agree.
    const int taken = int(script.bytes_read) - (carried.byte != kNoCarriedByte ? 1 : 0);
    EXPECT_EQ(taken, row_bytes - row.left_over) << row.name;
    // The carried byte must be the first one the press did not take, or the next press would start
    // with the wrong input. The range test keeps the index inside the row's bytes when the count
    // itself is already wrong.
    if (carried.byte != kNoCarriedByte && taken >= 0 && taken < row_bytes) {
      EXPECT_EQ(carried.byte, bytes[size_t(taken)]) << row.name << ": the byte carried on";
    }
    // Only the first byte of a press may be waited for without limit; every
    // later one 50 ms, or 300 ms once a sequence has begun.
    ASSERT_FALSE(script.timeouts.empty()) << row.name;
    // A timeout of -1 means no limit. The assertion before this line leaves expect_rows if nothing
    // was read, because there would be no element 0 to look at; the remaining rows of that table
    // are then not run.
    EXPECT_EQ(script.timeouts[0], -1) << row.name;
    // Checks only that later waits use one of the two permitted lengths; which read gets which is
    // pinned down by the tests built on timeouts_for.
    for (size_t i = 1; i < script.timeouts.size(); ++i) {
      const int t = script.timeouts[i];
      EXPECT_TRUE(t == 50 || t == 300) << row.name << " read " << i << " waits " << t << " ms";
    }
  }
}

// The timeout of every read while one press is decoded from `bytes`.
std::vector<int> timeouts_for(std::string_view bytes) {
  scripted::Feed script;
  script.events = scripted::events_of(bytes);
  // Lets a read beyond the given bytes run into its timeout and still be recorded: "\x1b" alone
  // gives two entries, the second being the wait for a byte that does not come.
  script.events.push_back(scripted::kPause);
  CarriedByte carried;
  // The press is dropped on purpose, as only the feed's record of timeouts matters here.
  decode_key(scripted::byte_feed(script), carried);
  return script.timeouts;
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
      {"Ctrl+6", {"\x1e"}, code(30, Key::k6, kCtrl)},
      {"Ctrl+minus", {"\x1f"}, code(31)},
      {"NUL is Ctrl+Space without character", {"\0"sv}, code(0, Key::kSpace, kCtrl)},
      {"DEL is Backspace", {"\x7f"}, code(8, Key::kBackspace)},
      {"BS", {"\x08"}, code(8, Key::kBackspace, 0)},
      {"one press per call", {"ab"}, code(97), 1},
  });
}

// An ESC followed in time by another byte adds Alt to that byte's press and leaves its code alone,
// so ESC a is still 97. The two bytes that open longer sequences fall back to this when nothing
// follows: ESC [ becomes Alt+[ and ESC O becomes Alt+Shift+O. Further ESCs in a run are absorbed,
// three of them giving one Alt+Escape.
TEST(KeyDecode, EscapeAloneOrAsAlt) {
  // The ESC and the 'a' are separate literals because a hex escape runs on through every hex digit
  // after it, and 'a' is one.
  expect_rows({
      {"ESC then nothing", {"\x1b"}, code(27, Key::kEscape, 0)},
      {"ESC, pause, a", {"\x1b", kPause, "a"}, code(27, Key::kEscape), 1},
      {"ESC a",
       {"\x1b"
        "a"},
       code(97, Key::kA, kAlt)},
      {"ESC space", {"\x1b "}, code(32, Key::kSpace, kAlt)},
      {"ESC Enter", {"\x1b\r"}, code(13, Key::kEnter, kAlt)},
      {"ESC DEL is Alt+Backspace", {"\x1b\x7f"}, code(8, Key::kBackspace, kAlt)},
      {"ESC ESC", {"\x1b\x1b"}, code(27, Key::kEscape, kAlt)},
      {"ESC ESC ESC", {"\x1b\x1b\x1b"}, code(27, Key::kEscape, kAlt)},
      {"ESC ESC [ A", {"\x1b\x1b[A"}, code(0, Key::kUp, kAlt)},
      {"ESC e-acute", {"\x1b\xc3\xa9"}, code(-23)},
      {"ESC [ then nothing", {"\x1b["}, code('[', Key::kLeftBracket, kAlt)},
      {"ESC O then nothing", {"\x1bO"}, code('O', Key::kO, kAlt | kShift)},
      {"ESC [, pause, A", {"\x1b[", kPause, "A"}, code('['), 1},
      // The pause after ESC is 50 ms.
      {"ESC, a 45 ms later", {"\x1b", Late{45}, "a"}, code(97, Key::kA, kAlt)},
      {"ESC, a 55 ms later", {"\x1b", Late{55}, "a"}, code(27, Key::kEscape, 0), 1},
  });
}

// The modifier parameter is one more than a sum of bits, with Shift 1, Alt 2, Ctrl 4 and Meta 8.
// So 1;5 is Ctrl, 1;8 is 7 and thus all three, and 1;9 is Meta, which is expected as Alt. The rxvt
// forms have no such parameter: the final character tells, '$' for Shift, '^' for Ctrl and '@' for
// both.
TEST(KeyDecode, CursorAndEditingKeys) {
  // Case matters in rxvt's arrows, and so does the introducer: lower-case letters mean Shift after
  // ESC [ but Ctrl after ESC O. Home and End each have two numbers, 1 and 7, 4 and 8.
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
      {"rxvt Ctrl+Down", {"\x1bOb"}, code(0, Key::kDown, kCtrl)},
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
      {"Shift+F3", {"\x1b[1;2R"}, code(0, Key::kF3, kShift)},
      {"Ctrl+F3, or the cursor at row 1 column 5", {"\x1b[1;5R"}, code(0, Key::kF3, kCtrl)},
      {"old Shift+F1", {"\x1bO2P"}, code(0, Key::kF1, kShift)},
      {"SS3 Ctrl+F1 with a first parameter", {"\x1bO1;5P"}, code(0, Key::kF1, kCtrl)},
      {"11~", {"\x1b[11~"}, code(0, Key::kF1, 0)},
      {"12~", {"\x1b[12~"}, code(0, Key::kF2, 0)},
      {"13~", {"\x1b[13~"}, code(0, Key::kF3, 0)},
      {"14~", {"\x1b[14~"}, code(0, Key::kF4, 0)},
      {"15~", {"\x1b[15~"}, code(0, Key::kF5, 0)},
      {"17~", {"\x1b[17~"}, code(0, Key::kF6, 0)},
      {"18~", {"\x1b[18~"}, code(0, Key::kF7, 0)},
      {"19~", {"\x1b[19~"}, code(0, Key::kF8, 0)},
      {"20~", {"\x1b[20~"}, code(0, Key::kF9, 0)},
      {"21~", {"\x1b[21~"}, code(0, Key::kF10, 0)},
      {"23~", {"\x1b[23~"}, code(0, Key::kF11, 0)},
      {"24~", {"\x1b[24~"}, code(0, Key::kF12, 0)},
      {"Ctrl+Shift+F12", {"\x1b[24;6~"}, code(0, Key::kF12, kCtrl | kShift)},
      {"console Shift+F3 25~", {"\x1b[25~"}, code(0, Key::kF3, kShift)},
      {"console Shift+F5 28~", {"\x1b[28~"}, code(0, Key::kF5, kShift)},
      {"console Shift+F4 26~", {"\x1b[26~"}, code(0, Key::kF4, kShift)},
      {"console Shift+F6 29~", {"\x1b[29~"}, code(0, Key::kF6, kShift)},
      {"console Shift+F7 31~", {"\x1b[31~"}, code(0, Key::kF7, kShift)},
      {"console Shift+F9 33~", {"\x1b[33~"}, code(0, Key::kF9, kShift)},
      {"console Shift+F8 32~", {"\x1b[32~"}, code(0, Key::kF8, kShift)},
      {"console Shift+F10 34~", {"\x1b[34~"}, code(0, Key::kF10, kShift)},
      {"rxvt Ctrl+F1", {"\x1b[11^"}, code(0, Key::kF1, kCtrl)},
      {"console F1", {"\x1b[[A"}, code(0, Key::kF1)},
      {"console F2", {"\x1b[[B"}, code(0, Key::kF2, 0)},
      {"console F3", {"\x1b[[C"}, code(0, Key::kF3)},
      {"console F5", {"\x1b[[E"}, code(0, Key::kF5)},
  });
}

TEST(KeyDecode, ApplicationKeypadCarriesCharacters) {
  expect_rows({
      {"keypad 0", {"\x1bOp"}, code('0', Key::kPad0)},
      {"keypad 9", {"\x1bOy"}, code('9', Key::kPad9, 0)},
      {"keypad *", {"\x1bOj"}, code('*', Key::kPadMultiply, 0)},
      {"keypad +", {"\x1bOk"}, code('+')},
      {"keypad -", {"\x1bOm"}, code('-')},
      {"keypad .", {"\x1bOn"}, code('.')},
      {"keypad /", {"\x1bOo"}, code('/')},
      {"keypad Enter", {"\x1bOM"}, code(13)},
      {"keypad comma", {"\x1bOl"}, code(',')},
      {"keypad =", {"\x1bOX"}, code('=')},
      {"keypad 5", {"\x1bOu"}, code('5', Key::kPad5)},
  });
}

// A complete sequence that is no reply is a key: the code of the key where
// the decoder has a row for it, 0 (a key without a character) otherwise.
TEST(KeyDecode, EveryOtherSequenceIsAKey) {
  const std::string long_number = "\x1b[" + std::string(100000, '1') + "~";
  expect_rows({
      {"unknown number", {"\x1b[99~"}, code(0, Key::kUnlisted)},
      {"unknown number with Ctrl", {"\x1b[99;5~"}, code(0, Key::kUnlisted, kCtrl)},
      {"very long parameter", {long_number}, code(0, Key::kUnlisted)},
      {"unknown SS3", {"\x1bOz"}, code(0, Key::kUnlisted)},
      {"SS3 with a modifier and an unknown final", {"\x1bO5z"}, code(0, Key::kUnlisted, kCtrl)},
      {"SS3 with a marker before a keypad final", {"\x1bO?p"}, code(0, Key::kUnlisted)},
      {"SS3 with an intermediate before a keypad final", {"\x1bO p"}, code(0, Key::kUnlisted)},
      {"a number after an intermediate", {"\x1b[$1y"}, code(0, Key::kUnlisted)},
      {"unknown console final", {"\x1b[[Z"}, code(0, Key::kUnlisted)},
      {"no code point", {"\x1b[u"}, code(0, Key::kUnlisted)},
      {"code point 0", {"\x1b[0u"}, code(0, Key::kUnlisted)},
      {"beyond Unicode", {"\x1b[1114112u"}, code(0, Key::kUnlisted)},
      {"xterm without the code", {"\x1b[27;5~"}, code(0, Key::kUnlisted, kCtrl)},
      {"private marker", {"\x1b[?5i"}, code(0, Key::kUnlisted)},
      {"marker before modifiers", {"\x1b[>1;2A"}, code(0, Key::kUnlisted, kShift)},
      {"intermediate space", {"\x1b[ @"}, code(0, Key::kUnlisted)},
      {"marker after a digit", {"\x1b[1?~"}, code(0, Key::kUnlisted)},
      {"status request form", {"\x1b[n"}, code(0)},
      {"window form without a parameter", {"\x1b[t"}, code(0)},
      {"window form with 0", {"\x1b[0t"}, code(0)},
      {"mode form without $", {"\x1b[y"}, code(0)},
      {"rxvt Shift+Right, not device attributes", {"\x1b[c"}, code(0, Key::kRight, kShift)},
      {"F3 alone, not a cursor position", {"\x1b[R"}, code(0, Key::kF3)},
      {"one number before R", {"\x1b[2R"}, code(0, Key::kF3)},
      {"End of a terminal that sends ESC [ O F", {"\x1b[OF"}, code(0, Key::kUnlisted)},
      {"ESC [ O and the last final byte", {"\x1b[O~"}, code(0, Key::kUnlisted)},
      {"F6 of a terminal that sends ESC [ O P", {"\x1b[OP"}, code(0, Key::kUnlisted)},
      {"terminology Alt+F1", {"\x1b[O3P"}, code(0, Key::kUnlisted, kAlt)},
      {"terminology Alt+F4", {"\x1b[O3S"}, code(0, Key::kUnlisted, kAlt)},
      {"ESC [ O with a first parameter and Ctrl", {"\x1b[O1;5P"}, code(0, Key::kUnlisted, kCtrl)},
      {"ESC [ O, an intermediate and a final", {"\x1b[O p"}, code(0, Key::kUnlisted)},
      {"row 1 with a page: F3 with Ctrl", {"\x1b[1;5;1R"}, code(0, Key::kF3, kCtrl)},
      // st
      {"st Insert", {"\x1b[4h"}, code(0)},
      {"st Shift+Delete", {"\x1b[2K"}, code(0)},
      {"st Shift+Home", {"\x1b[2J"}, code(0)},
      {"st Shift+End", {"\x1b[K"}, code(0)},
      // The FreeBSD console
      {"cons25 F1", {"\x1b[M"}, code(0, Key::kUnlisted, 0)},
      {"cons25 F1, pause, x", {"\x1b[M", kPause, "x"}, code(0), 1},
      {"cons25 F2", {"\x1b[N"}, code(0)},
      {"cons25 F5", {"\x1b[Q"}, code(0, Key::kF2)},
      {"cons25 F12", {"\x1b[X"}, code(0)},
      {"cons25 Shift+F1", {"\x1b[Y"}, code(0)},
      {"cons25 Shift+F3", {"\x1b[a"}, code(0)},
      {"cons25 Ctrl+F12", {"\x1b[{"}, code(0)},
      {"cons25 Shift+Ctrl+F1", {"\x1b[@"}, code(0)},
      {"cons25 Shift+Ctrl+F2", {"\x1b[["}, code(0, Key::kUnlisted)},
      {"cons25 Shift+Ctrl+F3", {"\x1b[\\"}, code(0)},
      {"cons25 Insert", {"\x1b[L"}, code(0)},
      // OpenBSD's console and xterm without PC-style function keys
      {"pccon F21", {"\x1b[35~"}, code(0)},
      {"pccon F24", {"\x1b[38~"}, code(0)},
      {"42~", {"\x1b[42~"}, code(0)},
      {"63~", {"\x1b[63~"}, code(0)},
      // aixterm and the Sun keyboard
      {"aixterm F1", {"\x1b[001q"}, code(0)},
      {"aixterm F36", {"\x1b[036q"}, code(0)},
      {"Sun F1", {"\x1b[192z"}, code(0)},
      {"Sun last key", {"\x1b[247z"}, code(0)},
  });
}

// rxvt's Shift keys end in '$', as a mode report's CSI mode ; state $ y
// goes on: the key is complete at the '$' unless the 'y' comes with it.
TEST(KeyDecode, DollarKeysEndAtTheDollar) {
  // Reading on for the 'y' can fetch a byte of the next press, which must then be carried. After
  // ESC [ 3 $ a following ESC [ A leaves all 3 bytes, its ESC being the carried one. Only an
  // immediate 'y' turns the key into a skipped report.
  expect_rows({
      {"Shift+Delete, pause, x", {"\x1b[3$", kPause, "x"}, code(0, Key::kDelete, kShift), 1},
      {"Shift+Home, pause, x", {"\x1b[7$", kPause, "x"}, code(0, Key::kHome, kShift), 1},
      {"Shift+End, pause, x", {"\x1b[8$", kPause, "x"}, code(0, Key::kEnd, kShift), 1},
      {"Shift+F11, pause, x", {"\x1b[23$", kPause, "x"}, code(0, Key::kF11, kShift), 1},
      {"Shift+Delete, then x at once", {"\x1b[3$x"}, code(0, Key::kDelete, kShift), 1},
      {"Shift+Delete, then ESC [ A", {"\x1b[3$\x1b[A"}, code(0, Key::kDelete, kShift), 3},
      {"Shift+Insert twice", {"\x1b[2$\x1b[2$"}, code(0, Key::kInsert, kShift), 4},
      {"two dollars", {"\x1b[2$$"}, code(0, Key::kInsert, kShift), 1},
      {"mode report of one number", {"\x1b[3$y"}, skip()},
      {"mode report, then q", {"\x1b[3$yq"}, skip(), 1},
  });
}

// The C1 controls, as one byte and as a UTF-8 character. A piece of its
// own keeps a hex escape from running into the text after it.
constexpr const char* kCsi8 = "\x9b";
// The two-byte forms are the code points U+0080 to U+009F in UTF-8, where the second byte equals
// the one-byte form and C2 goes before it.
constexpr const char* kCsiUtf8 = "\xc2\x9b";
constexpr const char* kSs38 = "\x8f";
constexpr const char* kSs3Utf8 = "\xc2\x8f";
constexpr const char* kDcs8 = "\x90";
constexpr const char* kDcsUtf8 = "\xc2\x90";
constexpr const char* kSos8 = "\x98";
constexpr const char* kOsc8 = "\x9d";
constexpr const char* kOscUtf8 = "\xc2\x9d";
constexpr const char* kPm8 = "\x9e";
constexpr const char* kApc8 = "\x9f";
constexpr const char* kApcUtf8 = "\xc2\x9f";
// Ends a control string rather than beginning a sequence, so it appears only as the last piece of
// a row.
constexpr const char* kSt8 = "\x9c";
constexpr const char* kStUtf8 = "\xc2\x9c";
// A C1 control that opens nothing, used to show that the decoder does not wait for or swallow the
// byte after such a control.
constexpr const char* kNel8 = "\x85";
constexpr const char* kNelUtf8 = "\xc2\x85";

// A C1 control, as one byte or as its UTF-8 character, begins what its ESC
// form begins; alone it is the byte's own key.
TEST(KeyDecode, C1ControlsBeginTheirSequences) {
  expect_rows({
      {"CSI cursor position", {kCsi8, "12;40R"}, skip()},
      {"UTF-8 CSI cursor position", {kCsiUtf8, "12;40R"}, skip()},
      {"CSI cursor position, then q", {kCsi8, "12;40Rq"}, skip(), 1},
      {"OSC to ST", {kOsc8, "11;rgb:0000/0000/0000", kSt8}, skip()},
      {"UTF-8 OSC to UTF-8 ST", {kOscUtf8, "11;rgb:0000/0000/0000", kStUtf8}, skip()},
      {"OSC to BEL", {kOsc8, "0;t\x07"}, skip()},
      {"OSC to ESC \\", {kOsc8, "0;t\x1b\\"}, skip()},
      {"ESC ] to the byte ST", {"\x1b]0;t", kSt8}, skip()},
      {"an empty string to the byte ST, then q", {"\x1b]", kSt8, "q"}, skip(), 1},
      {"a quotation mark in a title is no ST", {"\x1b]0;\xe2\x80\x9cx\xe2\x80\x9d\x07"}, skip()},
      {"DCS", {kDcs8, "1$r0m", kSt8}, skip()},
      {"APC", {kApc8, "Gi=1;OK", kSt8}, skip()},
      {"PM", {kPm8, "private", kSt8}, skip()},
      {"SOS", {kSos8, "string", kSt8}, skip()},
      {"UTF-8 DCS", {kDcsUtf8, "1$r0m", kStUtf8}, skip()},
      {"CSI Up", {kCsi8, "A"}, code(0, Key::kUp)},
      {"UTF-8 CSI Up", {kCsiUtf8, "A"}, code(0, Key::kUp)},
      {"CSI Ctrl+Delete", {kCsi8, "3;5~"}, code(0, Key::kDelete, kCtrl)},
      {"SS3 F1", {kSs38, "P"}, code(0, Key::kF1)},
      {"UTF-8 SS3 F1", {kSs3Utf8, "P"}, code(0, Key::kF1)},
      {"SS3 keypad 7", {kSs38, "w"}, code('7')},
      {"CSI mouse", {kCsi8, "M !!"}, skip()},
      {"CSI SGR mouse", {kCsi8, "<0;10;5M"}, skip()},
      {"CSI alone", {kCsi8}, code(-101, Key::kUnknown, 0)},
      {"UTF-8 CSI alone", {kCsiUtf8}, code(-101)},
      {"SS3 alone", {kSs38}, code(-113, Key::kUnknown, 0)},
      {"OSC alone", {kOsc8}, code(-99)},
      {"UTF-8 APC alone", {kApcUtf8}, code(-97)},
      {"CSI, pause, A", {kCsi8, kPause, "A"}, code(-101), 1},
      {"CSI, then Enter", {kCsi8, "\r"}, code(-101), 1},
      {"CSI, then e acute", {kCsi8, "\xc3\xa9"}, code(-101), 2},
      {"Alt+CSI Up", {"\x1b", kCsi8, "A"}, code(0, Key::kUp, kAlt)},
      {"other C1 bytes stay bytes", {kNel8, "A"}, code(-123), 1},
      {"UTF-8 NEL stays a byte", {kNelUtf8, "A"}, code(-123), 1},
  });
}

TEST(KeyDecode, SequencesThatNameNoKeyAreSkippedWhole) {
  const std::string many_params = "\x1b[" + std::string(50000, ';') + "1A";
  expect_rows({
      {"keypad 5 CSI E", {"\x1b[E"}, skip(Key::kPadClear)},
      {"keypad 5 CSI G", {"\x1b[G"}, skip(Key::kPadClear)},
      {"keypad 5 SS3 E", {"\x1bOE"}, skip(Key::kPadClear)},
      {"Sun keypad centre", {"\x1b[218z"}, skip(Key::kPadClear)},
      {"paste start", {"\x1b[200~"}, skip()},
      {"focus in, also PgUp on the FreeBSD console", {"\x1b[I"}, skip()},
      {"a number before I is no focus report", {"\x1b[2I"}, code(0, Key::kUnlisted)},
      {"private marker", {"\x1b[?1;2c"}, skip()},
      {"intermediate and final", {"\x1b[1;2$y"}, skip()},
      {"subparameters ignored", {"\x1b[1;5:1A"}, code(0, Key::kUp, kCtrl)},
      {"very many parameters", {many_params}, code(0, Key::kUp)},
      {"nothing after the final", {"\x1b[1;5Ax"}, code(0, Key::kUp), 1},
  });
}

TEST(KeyDecode, KeysReportedByCodePoint) {
  expect_rows({
      {"a", {"\x1b[97u"}, code(97, Key::kA, 0)},
      {"Shift+a", {"\x1b[97;2u"}, code(65, Key::kA, kShift)},
      {"Ctrl+a", {"\x1b[97;5u"}, code(1, Key::kA, kCtrl)},
      {"Ctrl+Shift+a", {"\x1b[97;6u"}, code(1, Key::kA, kCtrl | kShift)},
      {"Alt+a", {"\x1b[97;3u"}, code(97, Key::kA, kAlt)},
      {"Alt+z, the last letter", {"\x1b[122;3u"}, code(122, Key::kZ, kAlt)},
      {"Ctrl+Alt+a", {"\x1b[97;7u"}, code(1, Key::kA, kCtrl | kAlt)},
      {"A reported shifted", {"\x1b[65;2u"}, code(65, Key::kA, kShift)},
      {"Caps Lock and Num Lock bits ignored", {"\x1b[99;197u"}, code(3, Key::kC, kCtrl)},
      {"1", {"\x1b[49u"}, code('1', Key::k1, 0)},
      {"Shift+1", {"\x1b[49;2u"}, code('!', Key::k1, kShift)},
      {"Alt+0", {"\x1b[48;3u"}, code(48, Key::k0, kAlt)},
      {"Ctrl+1 gives nothing", {"\x1b[49;5u"}, skip(Key::k1)},
      {"Ctrl+2", {"\x1b[50;5u"}, code(0, Key::k2, kCtrl)},
      {"Ctrl+6", {"\x1b[54;5u"}, code(30, Key::k6, kCtrl)},
      {"Ctrl+[", {"\x1b[91;5u"}, code(27, Key::kLeftBracket, kCtrl)},
      {"Ctrl+minus", {"\x1b[45;5u"}, code(31, Key::kMinus, kCtrl)},
      {"Ctrl+Space", {"\x1b[32;5u"}, code(0, Key::kSpace, kCtrl)},
      {"Alt+Space", {"\x1b[32;3u"}, code(32, Key::kSpace, kAlt)},
      {"Enter", {"\x1b[13u"}, code(13, Key::kEnter, 0)},
      {"Ctrl+Enter", {"\x1b[13;5u"}, code(10, Key::kEnter, kCtrl)},
      {"Shift+Enter", {"\x1b[13;2u"}, code(13, Key::kEnter, kShift)},
      {"Alt+Enter as ESC Enter", {"\x1b[13;3u"}, code(13, Key::kEnter, kAlt)},
      {"Esc", {"\x1b[27u"}, code(27, Key::kEscape, 0)},
      {"Ctrl+Esc", {"\x1b[27;5u"}, code(27, Key::kEscape, kCtrl)},
      {"Tab", {"\x1b[9u"}, code(9, Key::kTab, 0)},
      {"Shift+Tab", {"\x1b[9;2u"}, code(0, Key::kTab, kShift)},
      {"Ctrl+Tab", {"\x1b[9;5u"}, code(0, Key::kTab, kCtrl)},
      {"Backspace", {"\x1b[127u"}, code(8, Key::kBackspace, 0)},
      {"Ctrl+Backspace", {"\x1b[127;5u"}, code(127, Key::kBackspace, kCtrl)},
      {"e acute", {"\x1b[233u"}, code(-23)},
      {"euro sign", {"\x1b[8364u"}, code('?')},
      {"a code point without a byte", {"\x1b[50000u"}, code('?')},
      {"the last code point", {"\x1b[1114111u"}, code('?')},
      {"the last private-use code point skipped", {"\x1b[63743u"}, skip()},
      {"Ctrl+backslash", {"\x1b[28u"}, code(28, Key::kBackslash, kCtrl)},
      {"alternate keys and text ignored", {"\x1b[97:65;2;65u"}, code(65, Key::kA, kShift)},
      {"press event", {"\x1b[97;1:1u"}, code(97)},
      {"repeat counts as a press", {"\x1b[97;1:2u"}, code(97)},
      {"release skipped", {"\x1b[97;1:3u"}, skip()},
      {"an event of two digits ending in 3 is no release", {"\x1b[97;1:13u"}, code(97)},
      {"release with a fourth parameter skipped", {"\x1b[97;1:3;1;5u"}, skip()},
      {"release with alternate keys skipped", {"\x1b[97:65;2:3u"}, skip()},
      {"Up release skipped", {"\x1b[1;1:3A"}, skip()},
      {"keypad 0", {"\x1b[57399u"}, code('0', Key::kPad0)},
      {"keypad 9", {"\x1b[57408u"}, code('9', Key::kPad9)},
      {"Shift+keypad 9", {"\x1b[57408;2u"}, code(0, Key::kPad9, kShift)},
      {"Alt+keypad 9 gives nothing", {"\x1b[57408;3u"}, skip(Key::kPad9)},
      {"keypad .", {"\x1b[57409u"}, code('.')},
      {"keypad /", {"\x1b[57410u"}, code('/', Key::kPadDivide)},
      {"keypad -", {"\x1b[57412u"}, code('-')},
      {"keypad Enter", {"\x1b[57414u"}, code(13, Key::kEnter)},
      {"keypad Up", {"\x1b[57419u"}, code(0)},
      {"keypad Left", {"\x1b[57417u"}, code(0, Key::kLeft)},
      {"keypad Right", {"\x1b[57418u"}, code(0)},
      {"keypad Insert", {"\x1b[57425u"}, code(0, Key::kInsert)},
      {"keypad 5 without Num Lock", {"\x1b[57427u"}, skip(Key::kPadClear)},
      {"Left Shift alone", {"\x1b[57441;2u"}, skip()},
      {"Caps Lock alone", {"\x1b[57358u"}, skip()},
      {"F13", {"\x1b[57376u"}, skip()},
      {"private marker", {"\x1b[?1u"}, skip()},
      {"xterm Ctrl+Enter", {"\x1b[27;5;13~"}, code(10, Key::kEnter, kCtrl)},
      {"xterm Ctrl+a", {"\x1b[27;5;97~"}, code(1, Key::kA, kCtrl)},
      {"xterm Shift+Tab", {"\x1b[27;2;9~"}, code(0, Key::kTab, kShift)},
      {"xterm Ctrl+1", {"\x1b[27;5;49~"}, skip(Key::k1)},
      {"xterm Alt+Space", {"\x1b[27;3;32~"}, code(32, Key::kSpace, kAlt)},
      {"xterm Alt+0", {"\x1b[27;3;48~"}, code(48, Key::k0, kAlt)},
  });
}

TEST(KeyDecode, TerminalReportsAreSkippedWhole) {
  expect_rows({
      {"X10 mouse press", {"\x1b[M !!"}, skip()},
      {"X10 mouse with high bytes", {"\x1b[M\x20\xff\x1b"}, skip()},
      {"X10 mouse, then a key", {"\x1b[M#!!x"}, skip(), 1},
      {"X10 mouse cut off", {"\x1b[M !"}, skip()},
      {"UTF-8 mouse", {"\x1b[M \xc3\xa8!"}, skip()},
      {"UTF-8 mouse, then q", {"\x1b[M \xc3\xa8!q"}, skip(), 1},
      {"UTF-8 mouse, every value two bytes", {"\x1b[M\xc3\xa8\xc3\xa8\xc3\xa8"}, skip()},
      {"UTF-8 mouse, a value led by C2", {"\x1b[M\xc2\x80!!"}, skip()},
      {"UTF-8 mouse, a value led by DF", {"\x1b[M\xdf\xbf!!"}, skip()},
      {"UTF-8 mouse, then a continuation byte", {"\x1b[M!!\xc3\xa8\x80"}, skip(), 1},
      {"mouse ending in a lone lead byte, then q", {"\x1b[M !\xc3q"}, skip(), 1},
      {"SGR mouse press", {"\x1b[<0;10;5M"}, skip()},
      {"SGR mouse release", {"\x1b[<0;10;5m"}, skip()},
      {"urxvt mouse", {"\x1b[32;10;5M"}, skip()},
      {"OSC ended by BEL", {"\x1b]11;rgb:0000/0000/0000\x07"}, skip()},
      {"OSC ended by ESC \\", {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\"}, skip()},
      {"OSC, then a key", {"\x1b]0;title\x07q"}, skip(), 1},
      {"DCS", {"\x1bP1$r0m\x1b\\"}, skip()},
      {"DCS holding control bytes", {"\x1bP\r\n\x03\x1b\\"}, skip()},
      {"APC", {"\x1b_Gi=1;OK\x1b\\"}, skip()},
      {"PM", {"\x1b^private\x1b\\"}, skip()},
      {"SOS", {"\x1bXstring\x1b\\"}, skip()},
      {"string cut off by a pause", {"\x1b]11;rgb"}, skip()},
      {"ESC breaks a string off", {"\x1b]11;rgb\x1b[A"}, code(0, Key::kUp)},
      {"ESC and pause end a string", {"\x1b]11;rgb\x1b"}, code(27, Key::kEscape)},
      {"ESC ESC breaks a string off", {"\x1b]0\x1b\x1b"}, code(27, Key::kEscape, kAlt)},
      {"Alt+]", {"\x1b]"}, code(']', Key::kRightBracket, kAlt)},
      {"Alt+P", {"\x1bP"}, code('P', Key::kP, kAlt | kShift)},
      {"Alt+_", {"\x1b_"}, code('_', Key::kMinus, kAlt | kShift)},
      {"cursor position", {"\x1b[12;40R"}, skip()},
      {"cursor position at row 2 column 5", {"\x1b[2;5R"}, skip()},
      {"cursor position, then a key", {"\x1b[24;80Rq"}, skip(), 1},
      {"cursor position with the page", {"\x1b[?12;40;1R"}, skip()},
      {"extended cursor position, without the marker", {"\x1b[12;40;1R"}, skip()},
      {"extended cursor position at row 2, then q", {"\x1b[2;1;1Rq"}, skip(), 1},
      {"focus out", {"\x1b[O"}, skip()},
      {"focus out, then focus in", {"\x1b[O\x1b[I"}, skip(), 3},
      {"focus out, then a byte", {"\x1b[O\r"}, skip(), 1},
      {"focus out, pause, 3 P", {"\x1b[O", kPause, "3P"}, skip(), 2},
      {"secondary device attributes", {"\x1b[>41;354;0c"}, skip()},
      {"tertiary device attributes", {"\x1b[=1c"}, skip()},
      {"status ready", {"\x1b[0n"}, skip()},
      {"status report with its number after a colon", {"\x1b[:1n"}, skip()},
      {"status report with its number in a fourth parameter", {"\x1b[;;;1n"}, skip()},
      {"printer status", {"\x1b[?10n"}, skip()},
      {"window size", {"\x1b[8;24;80t"}, skip()},
      {"window iconified", {"\x1b[2t"}, skip()},
      {"private mode report", {"\x1b[?1;2$y"}, skip()},
      {"keyboard flags", {"\x1b[?1u"}, skip()},
      {"paste end", {"\x1b[201~"}, skip()},
  });
}

TEST(KeyDecode, OnlyTheByteAfterEscIsWaitedForBriefly) {
  // Short wait in ms after an ESC, where a person may simply have pressed Escape, and long wait
  // once a sequence is under way and a slow link may delay the rest.
  constexpr int kB = 50, kG = 300;
  EXPECT_EQ(timeouts_for("\x1b"), (std::vector<int>{-1, kB}));
  EXPECT_EQ(timeouts_for("\x1b"
                         "a"),
            (std::vector<int>{-1, kB}));
  EXPECT_EQ(timeouts_for("\xc3\xa9"), (std::vector<int>{-1, kB}));
  EXPECT_EQ(timeouts_for("\x1b[A"), (std::vector<int>{-1, kB, kG}));
  // One entry per read: ESC without limit, '[' within 50 ms, then '1', ';', '5' and 'A' within 300
  // ms each. There is no further read, as the final byte completes the key.
  EXPECT_EQ(timeouts_for("\x1b[1;5A"), (std::vector<int>{-1, kB, kG, kG, kG, kG}));
  EXPECT_EQ(timeouts_for("\x1bOP"), (std::vector<int>{-1, kB, kG}));
  EXPECT_EQ(timeouts_for("\x1b[[A"), (std::vector<int>{-1, kB, kG, kG}));
  // The second ESC may still be the start of a sequence, so the byte after it gets the short wait
  // again.
  EXPECT_EQ(timeouts_for("\x1b\x1b[A"), (std::vector<int>{-1, kB, kB, kG}));
  EXPECT_EQ(timeouts_for("\x1b]0\x07"), (std::vector<int>{-1, kB, kG, kG}));
  // A pause longer than the short one does not break a sequence that has begun.
  expect_rows({{"CSI, long pause, A", {"\x1b[", kPause, "A"}, code('['), 1}});
}

// What comes in one write with its sequence is waited for only briefly:
// the bytes of a mouse report after CSI M, the 'y' of a mode report after
// rxvt's CSI number $, a key's final byte after CSI O (focus out alone), and
// the byte after a C1 control, as after an ESC.
TEST(KeyDecode, BytesOfTheSameWriteAreWaitedForBriefly) {
  constexpr int kB = 50, kG = 300;
  // The wait drops back to 50 ms after the 'M', because from there on the bytes either come at
  // once or the input was a key ending in 'M'.
  EXPECT_EQ(timeouts_for("\x1b[M !!"), (std::vector<int>{-1, kB, kG, kB, kB, kB}));
  EXPECT_EQ(timeouts_for("\x1b[M"), (std::vector<int>{-1, kB, kG, kB}));
  // Digit and '$' are read with the long wait; the last entry is the search for a 'y', which times
  // out here and leaves rxvt's Shift+Delete.
  EXPECT_EQ(timeouts_for("\x1b[3$"), (std::vector<int>{-1, kB, kG, kG, kB}));
  EXPECT_EQ(timeouts_for("\x1b[O"), (std::vector<int>{-1, kB, kG, kB}));
  // The '3' after the 'O' gets the short wait, since a bare CSI O is focus out. Once it has come,
  // a longer sequence is certain and the 'P' may take 300 ms.
  EXPECT_EQ(timeouts_for("\x1b[O3P"), (std::vector<int>{-1, kB, kG, kB, kG}));
  EXPECT_EQ(timeouts_for("\x9b"), (std::vector<int>{-1, kB}));
  EXPECT_EQ(timeouts_for("\x9b"
                         "A"),
            (std::vector<int>{-1, kB}));
  // The control byte replaces ESC and '[' together, so the list is one entry shorter than for ESC
  // [ 1;5A. The literal is split because '1' would otherwise be read as part of the hex escape.
  EXPECT_EQ(timeouts_for("\x9b"
                         "1;5A"),
            (std::vector<int>{-1, kB, kG, kG, kG}));
}

// A sequence stopped by a pause gives a skipped press, so the bytes already read do not turn up as
// typed characters. One interrupted by a byte that cannot belong to it is dropped, and that byte
// begins the press returned by the same call: ESC [ 1 and then Enter gives just Enter, with
// nothing left over.
TEST(KeyDecode, BrokenSequences) {
  expect_rows({
      {"cut off in parameters", {"\x1b[1;5"}, skip()},
      {"cut off, then a key", {"\x1b[1;5", kPause, "A"}, skip(), 1},
      {"cut off SS3", {"\x1bO5"}, skip()},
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
      {"U+40000, led by F1", {"\xf1\x80\x80\x80"}, code('?')},
      {"U+FFFFF, led by F3", {"\xf3\xbf\xbf\xbf"}, code('?')},
      {"U+10FFFF", {"\xf4\x8f\xbf\xbf"}, code('?')},
      {"two characters", {"\xc3\xa9\xc3\xa8"}, code(-23), 2},
      {"U+0FC0, the highest second byte after E0", {"\xe0\xbf\x80"}, code(63)},
  });
}

// Invalid input gives the first byte as its own signed code, 0xE2 as 226 - 256 = -30. C0, C1 and
// F5 begin no valid character, so the bytes after them are left alone. E0, ED, F0 and F4 restrict
// their second byte, so it has to be read before the sequence can be refused.
TEST(KeyDecode, BytesThatBeginNoCharacterStandAlone) {
  // The left_over numbers show how far reading went: F0 8F BF BF takes the lead and the refused 8F
  // and leaves 2, whereas C0 80 takes only the lead and leaves 1. After a pause the continuation
  // byte has not been read and remains.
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
      {"after the C1 CSI byte", {"\x9b", kFail}, kFails},
      {"after C1 CSI in UTF-8", {"\xc2\x9b", kFail}, kFails},
      {"after a focus-out report", {"\x1b[O", kFail}, kFails},
      {"after the introducer of a control string", {"\x1b]", kFail}, kFails},
      {"after SS3", {"\x1bO", kFail}, kFails},
      {"in parameters", {"\x1b[1;", kFail}, kFails},
      {"after console prefix", {"\x1b[[", kFail}, kFails},
      {"after an rxvt dollar", {"\x1b[3$", kFail}, kFails},
      {"in a mouse report", {"\x1b[M ", kFail}, kFails},
      {"in a control string", {"\x1b]0;t", kFail}, kFails},
      {"after ESC in a control string", {"\x1b]0;t\x1b", kFail}, kFails},
      {"after ESC ESC", {"\x1b\x1b", kFail}, kFails},
      {"in UTF-8", {"\xe2\x82", kFail}, kFails},
      {"after Alt prefix in UTF-8", {"\x1b\xc3", kFail}, kFails},
  });
}

}  // namespace
