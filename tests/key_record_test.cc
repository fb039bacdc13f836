#include "key_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "key_result.h"

namespace {

// The console's control-state bits and virtual-key codes are written as
// the numbers Windows defines (RIGHT_ALT_PRESSED is 0x0001, VK_ADD 0x6B),
// never through the program's own names for them.
constexpr uint32_t kRightAlt = 0x0001;
constexpr uint32_t kLeftAlt = 0x0002;
constexpr uint32_t kRightCtrl = 0x0004;
constexpr uint32_t kLeftCtrl = 0x0008;
constexpr uint32_t kShift = 0x0010;
constexpr uint32_t kNumLockOn = 0x0020;
constexpr uint32_t kScrollLockOn = 0x0040;
constexpr uint32_t kCapsLockOn = 0x0080;
// Tells apart keys that share a virtual-key code: 0x0D with this bit is the keypad's Enter, 0x26
// without it is the keypad's Up.
constexpr uint32_t kEnhanced = 0x0100;

// An ignored key is not the same as one that gives 0: 0 is a result and ends the wait.
constexpr std::optional<int32_t> kSkips = std::nullopt;

std::string describe(const std::optional<int32_t>& r) {
  return r ? std::to_string(*r) : std::string("skip");
}

// What a record ends the wait with, through the same key_result as the
// terminal's presses.
std::string result_of(const KeyRecord& record) {
  const std::optional<KeyPress> press = press_of_record(record);
  // No row expects this text, so a press that press_of_record drops fails its row even where the
  // key should be skipped.
  if (!press) return "no press";
  return describe(key_result(*press));
}

// A key and the codes its records give without a character, by the
// modifier that decides: none, Shift, Ctrl, Alt.
struct KeyRow {
  // Not owned: the text has to outlive the row, so tests that build names keep them in a local
  // string or array.
  const char* name;
  uint16_t virtual_key;
  // The row for 6 reads '6', '^', 30, 0: 54 with no modifier, 94 with Shift, 30 with Ctrl and 0
  // with Alt.
  std::optional<int32_t> none, shift, ctrl, alt;
  uint32_t extra_state = 0;  // e.g. the enhanced-key bit the console adds
};

// Every way the console reports each modifier: either Alt, either Ctrl, and
// with or without the lock keys' state bits, which must not matter.
struct ModifierState {
  const char* name;
  uint32_t bits;
};
// Caps Lock must not act as Shift here: A without a character stays 0 and does not become 65.
const ModifierState kNone[] = {{"", 0}, {"NumLock ", kNumLockOn}, {"CapsLock ", kCapsLockOn}};
const ModifierState kShiftStates[] = {{"Shift+", kShift},
                                      {"CapsLock Shift+", kShift | kCapsLockOn}};
// Either Ctrl bit has to give the same code: A gives 1 for the states 0x0008, 0x0004 and 0x0048.
const ModifierState kCtrlStates[] = {{"LeftCtrl+", kLeftCtrl},
                                     {"RightCtrl+", kRightCtrl},
                                     {"ScrollLock LeftCtrl+", kLeftCtrl | kScrollLockOn}};
const ModifierState kAltStates[] = {
    {"LeftAlt+", kLeftAlt}, {"RightAlt+", kRightAlt}, {"NumLock LeftAlt+", kLeftAlt | kNumLockOn}};

// Taking the array by reference lets N be deduced, so a state added to a table is tried without
// further change.
template <size_t N>
void expect_under(const KeyRow& row, const ModifierState (&states)[N],
                  const std::optional<int32_t>& want) {
  for (const ModifierState& state : states) {
    // The last field, the character, is 0 for none, so key and modifiers decide. Keypad / under
    // "NumLock LeftAlt+" gets the state 0x0002 | 0x0020 | 0x0100 = 0x0122.
    const KeyRecord record{true, row.virtual_key, state.bits | row.extra_state, 0};
    EXPECT_EQ(result_of(record), describe(want)) << state.name << row.name;
  }
}

// Tries 3 + 2 + 3 + 3 = 11 records for each row. A failed expectation does not stop the loop, so
// one run shows every mismatch.
void expect_rows(const std::vector<KeyRow>& rows) {
  for (const KeyRow& row : rows) {
    expect_under(row, kNone, row.none);
    expect_under(row, kShiftStates, row.shift);
    expect_under(row, kCtrlStates, row.ctrl);
    expect_under(row, kAltStates, row.alt);
  }
}

TEST(KeyRecord, LettersWithoutCharacterUnderEachModifier) {
  for (int i = 0; i < 26; ++i) {
    // Must live until expect_rows returns, because the row keeps only the pointer.
    const std::string name(1, char('A' + i));
    // Letter keys have the code of their capital. For C, i is 2: key 0x43 gives 0 alone, 67 with
    // Shift, 3 with Ctrl and 0 with Alt.
    expect_rows({{name.c_str(), uint16_t('A' + i), 0, 'A' + i, 1 + i, 0}});
  }
}

TEST(KeyRecord, DigitsAndPunctuationWithoutCharacterUnderEachModifier) {
  // Where Ctrl gives a code, it is the ASCII code of a character on the key minus 64: '@' is 64
  // and gives 0, '^' is 94 and gives 30, '[' is 91 and gives 27. The other keys are skipped under
  // Ctrl, not given 0.
  expect_rows({
      {"0", '0', '0', ')', kSkips, 0},
      {"1", '1', '1', '!', kSkips, 0},
      {"2", '2', '2', '@', 0, 0},
      {"3", '3', '3', '#', kSkips, 0},
      {"4", '4', '4', '$', kSkips, 0},
      {"5", '5', '5', '%', kSkips, 0},
      {"6", '6', '6', '^', 30, 0},
      {"7", '7', '7', '&', kSkips, 0},
      {"8", '8', '8', '*', kSkips, 0},
      {"9", '9', '9', '(', kSkips, 0},
      {"backtick", 0xC0, '`', '~', kSkips, 0},
      {"backtick by its code", 0xC0, '`', '~', kSkips, 0},
      {"minus", 0xBD, '-', '_', 31, 0},
      {"equals", 0xBB, '=', '+', kSkips, 0},
      {"[", 0xDB, '[', '{', 27, 0},
      {"]", 0xDD, ']', '}', 29, 0},
      {"backslash", 0xDC, '\\', '|', 28, 0},
      {";", 0xBA, ';', ':', kSkips, 0},
      {"quote", 0xDE, '\'', '"', kSkips, 0},
      {",", 0xBC, ',', '<', kSkips, 0},
      {".", 0xBE, '.', '>', kSkips, 0},
      {"/", 0xBF, '/', '?', kSkips, 0},
  });
}

TEST(KeyRecord, WhitespaceAndControlKeysWithoutCharacterUnderEachModifier) {
  // Ctrl changes Backspace from 8 to 127 and Enter from 13 to 10 but leaves Esc at 27. Space is
  // the one key here that keeps its character under Alt.
  expect_rows({
      {"Space", 0x20, 32, 32, 0, 32},
      {"Backspace", 0x08, 8, 8, 127, 0},
      {"Tab", 0x09, 9, 0, 0, 0},
      {"Enter", 0x0D, 13, 13, 10, 0},
      {"keypad Enter", 0x0D, 13, 13, 10, 0, kEnhanced},
      {"Esc", 0x1B, 27, 27, 27, 0},
  });
}

TEST(KeyRecord, FunctionCursorAndEditingKeysGiveZero) {
  std::vector<KeyRow> rows;
  const std::string names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                               "F7", "F8", "F9", "F10", "F11", "F12"};
  // F1 to F12 are 0x70 to 0x7B in one run. The rows point into names, which outlives them.
  for (int i = 0; i < 12; ++i) rows.push_back({names[i].c_str(), uint16_t(0x70 + i), 0, 0, 0, 0});
  const KeyRow editing[] = {
      {"Up", 0x26, 0, 0, 0, 0},     {"Down", 0x28, 0, 0, 0, 0},     {"Left", 0x25, 0, 0, 0, 0},
      {"Right", 0x27, 0, 0, 0, 0},  {"Home", 0x24, 0, 0, 0, 0},     {"End", 0x23, 0, 0, 0, 0},
      {"PageUp", 0x21, 0, 0, 0, 0}, {"PageDown", 0x22, 0, 0, 0, 0}, {"Insert", 0x2D, 0, 0, 0, 0},
      {"Delete", 0x2E, 0, 0, 0, 0},
  };
  // Each row is a copy, so setting the bit for the second entry changes neither the table nor the
  // entry already added.
  for (KeyRow row : editing) {
    rows.push_back(row);  // the keypad's, with Num Lock off
    row.extra_state = kEnhanced;
    rows.push_back(row);  // the separate cursor block's
  }
  expect_rows(rows);
}

TEST(KeyRecord, KeypadWithoutCharacterUnderEachModifier) {
  std::vector<KeyRow> rows;
  const std::string names[] = {"keypad 0", "keypad 1", "keypad 2", "keypad 3", "keypad 4",
                               "keypad 5", "keypad 6", "keypad 7", "keypad 8", "keypad 9"};
  for (int i = 0; i < 10; ++i) {
    // Windows composes a character from keypad digits typed while Alt is held, so these presses
    // are skipped and do not end the wait halfway. Keypad 7 is 0x67 and gives 55 with no modifier.
    rows.push_back({names[i].c_str(), uint16_t(0x60 + i), '0' + i, 0, 0, kSkips});
  }
  // Unlike the digits, these keys keep their character under Shift and give 0 under Alt.
  rows.push_back({"keypad *", 0x6A, '*', '*', 0, 0});
  rows.push_back({"keypad +", 0x6B, '+', '+', 0, 0});
  rows.push_back({"keypad -", 0x6D, '-', '-', 0, 0});
  rows.push_back({"keypad .", 0x6E, '.', '.', 0, 0});
  rows.push_back({"keypad /", 0x6F, '/', '/', 0, 0, kEnhanced});
  expect_rows(rows);
}

TEST(KeyRecord, KeysWithoutAMeaningAreSkippedUnderEachModifier) {
  expect_rows({
      {"Shift", 0x10, kSkips, kSkips, kSkips, kSkips},
      {"left Shift", 0xA0, kSkips, kSkips, kSkips, kSkips},
      {"right Shift", 0xA1, kSkips, kSkips, kSkips, kSkips},
      {"Ctrl", 0x11, kSkips, kSkips, kSkips, kSkips},
      {"left Ctrl", 0xA2, kSkips, kSkips, kSkips, kSkips},
      {"right Ctrl", 0xA3, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      {"Alt", 0x12, kSkips, kSkips, kSkips, kSkips},
      {"left Alt", 0xA4, kSkips, kSkips, kSkips, kSkips},
      {"right Alt", 0xA5, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      {"Caps Lock", 0x14, kSkips, kSkips, kSkips, kSkips},
      {"Num Lock", 0x90, kSkips, kSkips, kSkips, kSkips},
      {"Scroll Lock", 0x91, kSkips, kSkips, kSkips, kSkips},
      {"Pause", 0x13, kSkips, kSkips, kSkips, kSkips},
      {"left logo", 0x5B, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      {"right logo", 0x5C, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      {"menu", 0x5D, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      // Between the menu key and the keypad's digits.
      {"Sleep", 0x5F, kSkips, kSkips, kSkips, kSkips, kEnhanced},
      {"keypad 5, Num Lock off", 0x0C, kSkips, kSkips, kSkips, kSkips},
      {"code 0", 0x00, kSkips, kSkips, kSkips, kSkips},
      {"the key beside left Shift", 0xE2, kSkips, kSkips, kSkips, kSkips},
      {"a media key", 0xB3, kSkips, kSkips, kSkips, kSkips},
      {"beyond the codes", 0x1FF, kSkips, kSkips, kSkips, kSkips},
      {"the first code beyond a byte", 0x100, kSkips, kSkips, kSkips, kSkips},
      {"a code Windows leaves unassigned", 0x3A, kSkips, kSkips, kSkips, kSkips},
  });
}

TEST(KeyRecord, ModifiersAreLookedAtInTheOrderAltCtrlShift) {
  struct Case {
    const char* name;
    uint16_t virtual_key;
    uint32_t state;
    std::optional<int32_t> want;
  };
  // Windows reports AltGr as right Alt plus left Ctrl, so both bits are set: A gives Alt's 0, not
  // Ctrl's 1. In the same way Ctrl+Shift+A gives 1, not 65.
  const Case cases[] = {
      {"AltGr (right Alt and left Ctrl)+A: Alt decides", 'A', kRightAlt | kLeftCtrl, 0},
      {"Alt+Ctrl+Space: Alt decides", 0x20, kLeftAlt | kLeftCtrl, 32},
      {"Alt+Shift+keypad 1: Alt decides", 0x60 + 1, kLeftAlt | kShift, kSkips},
      {"Ctrl+Shift+A: Ctrl decides", 'A', kRightCtrl | kShift, 1},
      {"Ctrl+Shift+1: Ctrl decides", '1', kLeftCtrl | kShift, kSkips},
      {"Ctrl+Shift+Tab: Ctrl decides", 0x09, kLeftCtrl | kShift, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_of({true, c.virtual_key, c.state, 0}), describe(c.want)) << c.name;
  }
}

// Records as the console delivers them on a US layout with the OEM code
// page 437 or 850, the character byte included: whenever there is one, it
// decides, as a signed byte.
TEST(KeyRecord, ACarriedCharacterDecides) {
  struct Case {
    const char* name;
    KeyRecord record;
    // A plain number, since a record that carries a character is never skipped.
    int32_t want;
  };
  // Bytes from 0x80 up come out negative: 0x82 is 130, and 130 - 256 = -126; 0xD5 is 213 and gives
  // -43. Alt+a gives 97 here, while the same key and modifier without a character give 0.
  const Case cases[] = {
      {"a", {true, 'A', 0, 'a'}, 'a'},
      {"Shift+A", {true, 'A', kShift, 'A'}, 'A'},
      {"Caps Lock a", {true, 'A', kCapsLockOn, 'A'}, 'A'},
      {"Ctrl+C", {true, 'C', kLeftCtrl, 3}, 3},
      {"Ctrl+Z", {true, 'Z', kLeftCtrl, 26}, 26},
      {"Alt+a", {true, 'A', kLeftAlt, 'a'}, 'a'},
      {"Alt+Space", {true, 0x20, kLeftAlt, ' '}, ' '},
      {"Esc", {true, 0x1B, 0, 27}, 27},
      {"Enter", {true, 0x0D, 0, 13}, 13},
      {"Ctrl+Enter", {true, 0x0D, kLeftCtrl, 10}, 10},
      {"Ctrl+Backspace", {true, 0x08, kLeftCtrl, 127}, 127},
      // The terminal decoder finds no character for Shift+Tab; the console
      // carries the tab character, which gives 9, not 0.
      {"Shift+Tab", {true, 0x09, kShift, 9}, 9},
      {"keypad 1", {true, 0x60 + 1, kNumLockOn, '1'}, '1'},
      {"Shift+2", {true, '2', kShift, '@'}, '@'},
      {"e acute, 0x82 in the code page", {true, 'E', 0, 0x82}, -126},
      {"a character outside the code page", {true, 0, 0, '?'}, '?'},
      {"AltGr+E as the euro sign, 0xD5 in code page 858",
       {true, 'E', kRightAlt | kLeftCtrl, 0xD5},
       -43},
      {"byte 0xFF", {true, 0, 0, 0xFF}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_of(c.record), std::to_string(c.want)) << c.name;
  }
}

TEST(KeyRecord, ReleasesAreNoPresses) {
  // A release can carry the same character as its press, so the character alone must not make a
  // press: the 13 in the first record would otherwise end the next wait at once.
  const KeyRecord releases[] = {
      {false, 0x0D, 0, 13},  // the Enter that ended the height line
      {false, 'A', 0, 'a'}, {false, 0x1B, 0, 27}, {false, 0x70, 0, 0}, {false, 0x10, kShift, 0},
  };
  for (const KeyRecord& record : releases) {
    EXPECT_FALSE(press_of_record(record).has_value()) << "virtual key " << record.virtual_key;
  }
}

TEST(KeyRecord, PressCarriesKeyModifiersAndCharacter) {
  // The state is 0x0135. Right Alt and right Ctrl become the side-neutral modifier bits, and the
  // Num Lock and enhanced bits leave no trace in the press.
  const std::optional<KeyPress> press = press_of_record(
      {true, 0x60 + 7, kRightAlt | kRightCtrl | kShift | kNumLockOn | kEnhanced, 0x37});
  // Stops the test here on an empty result, because the lines below dereference it.
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(int(press->key), int(Key::kPad7));
  EXPECT_EQ(int(press->modifiers), kModAlt | kModCtrl | kModShift);
  EXPECT_EQ(int(press->character), 0x37);
}

}  // namespace
