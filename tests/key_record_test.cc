#include "key_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "key_result.h"

namespace {

namespace ck = console_key;

constexpr std::optional<int32_t> kSkips = std::nullopt;

std::string describe(const std::optional<int32_t>& r) {
  return r ? std::to_string(*r) : std::string("skip");
}

// What a record ends the wait with, through the same key_result as the
// terminal's presses.
std::string result_of(const KeyRecord& record) {
  const std::optional<KeyPress> press = press_of_record(record);
  if (!press) return "no press";
  return describe(key_result(*press));
}

// A key and the codes its records give without a character, by the
// modifier that decides: none, Shift, Ctrl, Alt.
struct KeyRow {
  const char* name;
  uint16_t virtual_key;
  std::optional<int32_t> none, shift, ctrl, alt;
  uint32_t extra_state = 0;  // e.g. the enhanced-key bit the console adds
};

// Every way the console reports each modifier: either Alt, either Ctrl, and
// with or without the lock keys' state bits, which must not matter.
struct ModifierState {
  const char* name;
  uint32_t bits;
};
const ModifierState kNone[] = {
    {"", 0}, {"NumLock ", ck::kNumLockOn}, {"CapsLock ", ck::kCapsLockOn}};
const ModifierState kShiftStates[] = {{"Shift+", ck::kShift},
                                      {"CapsLock Shift+", ck::kShift | ck::kCapsLockOn}};
const ModifierState kCtrlStates[] = {{"LeftCtrl+", ck::kLeftCtrl},
                                     {"RightCtrl+", ck::kRightCtrl},
                                     {"ScrollLock LeftCtrl+", ck::kLeftCtrl | ck::kScrollLockOn}};
const ModifierState kAltStates[] = {{"LeftAlt+", ck::kLeftAlt},
                                    {"RightAlt+", ck::kRightAlt},
                                    {"NumLock LeftAlt+", ck::kLeftAlt | ck::kNumLockOn}};

template <size_t N>
void expect_under(const KeyRow& row, const ModifierState (&states)[N],
                  const std::optional<int32_t>& want) {
  for (const ModifierState& state : states) {
    const KeyRecord record{true, row.virtual_key, state.bits | row.extra_state, 0};
    EXPECT_EQ(result_of(record), describe(want)) << state.name << row.name;
  }
}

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
    const std::string name(1, char('A' + i));
    expect_rows({{name.c_str(), uint16_t('A' + i), 0, 'A' + i, 1 + i, 0}});
  }
}

TEST(KeyRecord, DigitsAndPunctuationWithoutCharacterUnderEachModifier) {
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
      {"backtick", ck::kBacktick, '`', '~', kSkips, 0},
      {"backtick by its code", 0xC0, '`', '~', kSkips, 0},
      {"minus", ck::kMinus, '-', '_', 31, 0},
      {"equals", ck::kEquals, '=', '+', kSkips, 0},
      {"[", ck::kLeftBracket, '[', '{', 27, 0},
      {"]", ck::kRightBracket, ']', '}', 29, 0},
      {"backslash", ck::kBackslash, '\\', '|', 28, 0},
      {";", ck::kSemicolon, ';', ':', kSkips, 0},
      {"quote", ck::kQuote, '\'', '"', kSkips, 0},
      {",", ck::kComma, ',', '<', kSkips, 0},
      {".", ck::kPeriod, '.', '>', kSkips, 0},
      {"/", ck::kSlash, '/', '?', kSkips, 0},
  });
}

TEST(KeyRecord, WhitespaceAndControlKeysWithoutCharacterUnderEachModifier) {
  expect_rows({
      {"Space", ck::kSpace, 32, 32, 0, 32},
      {"Backspace", ck::kBackspace, 8, 8, 127, 0},
      {"Tab", ck::kTab, 9, 0, 0, 0},
      {"Enter", ck::kEnter, 13, 13, 10, 0},
      {"keypad Enter", ck::kEnter, 13, 13, 10, 0, ck::kEnhanced},
      {"Esc", ck::kEscape, 27, 27, 27, 0},
  });
}

TEST(KeyRecord, FunctionCursorAndEditingKeysGiveZero) {
  std::vector<KeyRow> rows;
  const std::string names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                               "F7", "F8", "F9", "F10", "F11", "F12"};
  for (int i = 0; i < 12; ++i)
    rows.push_back({names[i].c_str(), uint16_t(ck::kF1 + i), 0, 0, 0, 0});
  const KeyRow editing[] = {
      {"Up", ck::kUp, 0, 0, 0, 0},         {"Down", ck::kDown, 0, 0, 0, 0},
      {"Left", ck::kLeft, 0, 0, 0, 0},     {"Right", ck::kRight, 0, 0, 0, 0},
      {"Home", ck::kHome, 0, 0, 0, 0},     {"End", ck::kEnd, 0, 0, 0, 0},
      {"PageUp", ck::kPageUp, 0, 0, 0, 0}, {"PageDown", ck::kPageDown, 0, 0, 0, 0},
      {"Insert", ck::kInsert, 0, 0, 0, 0}, {"Delete", ck::kDelete, 0, 0, 0, 0},
  };
  for (KeyRow row : editing) {
    rows.push_back(row);  // the keypad's, with Num Lock off
    row.extra_state = ck::kEnhanced;
    rows.push_back(row);  // the separate cursor block's
  }
  expect_rows(rows);
}

TEST(KeyRecord, KeypadWithoutCharacterUnderEachModifier) {
  std::vector<KeyRow> rows;
  const std::string names[] = {"keypad 0", "keypad 1", "keypad 2", "keypad 3", "keypad 4",
                               "keypad 5", "keypad 6", "keypad 7", "keypad 8", "keypad 9"};
  for (int i = 0; i < 10; ++i) {
    rows.push_back({names[i].c_str(), uint16_t(ck::kPad0 + i), '0' + i, 0, 0, kSkips});
  }
  rows.push_back({"keypad *", ck::kPadMultiply, '*', '*', 0, 0});
  rows.push_back({"keypad +", ck::kPadAdd, '+', '+', 0, 0});
  rows.push_back({"keypad -", ck::kPadSubtract, '-', '-', 0, 0});
  rows.push_back({"keypad .", ck::kPadDecimal, '.', '.', 0, 0});
  rows.push_back({"keypad /", ck::kPadDivide, '/', '/', 0, 0, ck::kEnhanced});
  expect_rows(rows);
}

TEST(KeyRecord, KeysWithoutAMeaningAreSkippedUnderEachModifier) {
  expect_rows({
      {"Shift", ck::kShiftKey, kSkips, kSkips, kSkips, kSkips},
      {"left Shift", ck::kLeftShiftKey, kSkips, kSkips, kSkips, kSkips},
      {"right Shift", ck::kRightShiftKey, kSkips, kSkips, kSkips, kSkips},
      {"Ctrl", ck::kCtrlKey, kSkips, kSkips, kSkips, kSkips},
      {"left Ctrl", ck::kLeftCtrlKey, kSkips, kSkips, kSkips, kSkips},
      {"right Ctrl", ck::kRightCtrlKey, kSkips, kSkips, kSkips, kSkips, ck::kEnhanced},
      {"Alt", ck::kAltKey, kSkips, kSkips, kSkips, kSkips},
      {"left Alt", ck::kLeftAltKey, kSkips, kSkips, kSkips, kSkips},
      {"right Alt", ck::kRightAltKey, kSkips, kSkips, kSkips, kSkips, ck::kEnhanced},
      {"Caps Lock", ck::kCapsLock, kSkips, kSkips, kSkips, kSkips},
      {"Num Lock", ck::kNumLock, kSkips, kSkips, kSkips, kSkips},
      {"Scroll Lock", ck::kScrollLock, kSkips, kSkips, kSkips, kSkips},
      {"Pause", ck::kPause, kSkips, kSkips, kSkips, kSkips},
      {"left logo", ck::kLeftLogo, kSkips, kSkips, kSkips, kSkips, ck::kEnhanced},
      {"right logo", ck::kRightLogo, kSkips, kSkips, kSkips, kSkips, ck::kEnhanced},
      {"menu", ck::kMenu, kSkips, kSkips, kSkips, kSkips, ck::kEnhanced},
      {"keypad 5, Num Lock off", ck::kClear, kSkips, kSkips, kSkips, kSkips},
      {"code 0", 0x00, kSkips, kSkips, kSkips, kSkips},
      {"the key beside left Shift", 0xE2, kSkips, kSkips, kSkips, kSkips},
      {"a media key", 0xB3, kSkips, kSkips, kSkips, kSkips},
      {"beyond the codes", 0x1FF, kSkips, kSkips, kSkips, kSkips},
  });
}

TEST(KeyRecord, ModifiersAreLookedAtInTheOrderAltCtrlShift) {
  struct Case {
    const char* name;
    uint16_t virtual_key;
    uint32_t state;
    std::optional<int32_t> want;
  };
  const Case cases[] = {
      {"AltGr (right Alt and left Ctrl)+A: Alt decides", 'A', ck::kRightAlt | ck::kLeftCtrl, 0},
      {"Alt+Ctrl+Space: Alt decides", ck::kSpace, ck::kLeftAlt | ck::kLeftCtrl, 32},
      {"Alt+Shift+keypad 1: Alt decides", ck::kPad0 + 1, ck::kLeftAlt | ck::kShift, kSkips},
      {"Ctrl+Shift+A: Ctrl decides", 'A', ck::kRightCtrl | ck::kShift, 1},
      {"Ctrl+Shift+1: Ctrl decides", '1', ck::kLeftCtrl | ck::kShift, kSkips},
      {"Ctrl+Shift+Tab: Ctrl decides", ck::kTab, ck::kLeftCtrl | ck::kShift, 0},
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
    int32_t want;
  };
  const Case cases[] = {
      {"a", {true, 'A', 0, 'a'}, 'a'},
      {"Shift+A", {true, 'A', ck::kShift, 'A'}, 'A'},
      {"Caps Lock a", {true, 'A', ck::kCapsLockOn, 'A'}, 'A'},
      {"Ctrl+C", {true, 'C', ck::kLeftCtrl, 3}, 3},
      {"Ctrl+Z", {true, 'Z', ck::kLeftCtrl, 26}, 26},
      {"Alt+a", {true, 'A', ck::kLeftAlt, 'a'}, 'a'},
      {"Alt+Space", {true, ck::kSpace, ck::kLeftAlt, ' '}, ' '},
      {"Esc", {true, ck::kEscape, 0, 27}, 27},
      {"Enter", {true, ck::kEnter, 0, 13}, 13},
      {"Ctrl+Enter", {true, ck::kEnter, ck::kLeftCtrl, 10}, 10},
      {"Ctrl+Backspace", {true, ck::kBackspace, ck::kLeftCtrl, 127}, 127},
      // The terminal decoder finds no character for Shift+Tab; the console
      // carries the tab character, which gives 9, not 0.
      {"Shift+Tab", {true, ck::kTab, ck::kShift, 9}, 9},
      {"keypad 1", {true, ck::kPad0 + 1, ck::kNumLockOn, '1'}, '1'},
      {"Shift+2", {true, '2', ck::kShift, '@'}, '@'},
      {"e acute, 0x82 in the code page", {true, 'E', 0, 0x82}, -126},
      {"a character outside the code page", {true, 0, 0, '?'}, '?'},
      {"AltGr+E as the euro sign, 0xD5 in code page 858",
       {true, 'E', ck::kRightAlt | ck::kLeftCtrl, 0xD5},
       -43},
      {"byte 0xFF", {true, 0, 0, 0xFF}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_of(c.record), std::to_string(c.want)) << c.name;
  }
}

TEST(KeyRecord, ReleasesAreNoPresses) {
  const KeyRecord releases[] = {
      {false, ck::kEnter, 0, 13},  // the Enter that ended the height line
      {false, 'A', 0, 'a'},       {false, ck::kEscape, 0, 27},
      {false, ck::kF1, 0, 0},     {false, ck::kShiftKey, ck::kShift, 0},
  };
  for (const KeyRecord& record : releases) {
    EXPECT_FALSE(press_of_record(record).has_value()) << "virtual key " << record.virtual_key;
  }
}

TEST(KeyRecord, PressCarriesKeyModifiersAndCharacter) {
  const std::optional<KeyPress> press = press_of_record(
      {true, ck::kPad0 + 7,
       ck::kRightAlt | ck::kRightCtrl | ck::kShift | ck::kNumLockOn | ck::kEnhanced, 0x37});
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(int(press->key), int(Key::kPad7));
  EXPECT_EQ(int(press->modifiers), kModAlt | kModCtrl | kModShift);
  EXPECT_EQ(int(press->character), 0x37);
}

}  // namespace
