/*
 * Runs key_result on presses made by hand and compares the number, or "skip" for an empty result,
 * with the expected one. The cases pin down an order of precedence: a non-zero character byte
 * decides first; without one, the key decides together with the first held modifier in the order
 * Alt, Ctrl, Shift. Single cases go through expect_cases, while rules that hold whatever is held
 * loop over keys and all eight modifier sets.
 */
#include "key_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kAlt = kModAlt, kCtrl = kModCtrl, kShift = kModShift;
// Stands for no result at all. 0 is a result of its own, so the two are not interchangeable in the
// tables.
constexpr std::optional<int32_t> kSkips = std::nullopt;

struct Case {
  const char* name;
  // Key, held modifiers, character byte; a byte of 0 means no character. {Key::kA, kShift, 'A'}
  // tests the character, {Key::kA, kShift, 0} the key with Shift.
  KeyPress press;
  std::optional<int32_t> want;
};

// Gives the empty result a text that no number has, so a skipped key cannot pass for 0.
std::string describe(const std::optional<int32_t>& r) {
  return r ? std::to_string(*r) : std::string("skip");
}

void expect_cases(const std::vector<Case>& cases) {
  // A mismatch is recorded and the loop goes on; the name in the message is what identifies the
  // failed case.
  for (const Case& c : cases) {
    EXPECT_EQ(describe(key_result(c.press)), describe(c.want)) << c.name;
  }
}

TEST(KeyResult, CarriedCharacterIsASignedByte) {
  // Bytes up to 127 keep their value, and from 0x80 on 256 is taken off: 0x80 is 128 and gives
  // -128, 0xE9 is 233 and gives -23. The kUnknown rows show that the key does not matter, since
  // that key without a character is skipped.
  expect_cases({
      {"Esc carrying ESC", {Key::kEscape, 0, 27}, 27},
      {"Space carrying space", {Key::kSpace, 0, 32}, 32},
      {"Ctrl+C carrying ETX", {Key::kC, kCtrl, 3}, 3},
      {"a", {Key::kA, 0, 'a'}, 97},
      {"Shift+A carrying 'A'", {Key::kA, kShift, 'A'}, 65},
      {"Alt+a carrying 'a'", {Key::kA, kAlt, 'a'}, 97},
      {"DEL", {Key::kBackspace, 0, 127}, 127},
      {"byte 0x80", {Key::kUnknown, 0, 0x80}, -128},
      {"e acute 0xE9", {Key::kUnknown, 0, 0xE9}, -23},
      {"byte 0xFF", {Key::kUnknown, 0, 0xFF}, -1},
      // The character decides even for keys that are otherwise skipped or 0.
      {"Shift alone carrying 'x'", {Key::kShift, kShift, 'x'}, 'x'},
      {"F1 carrying 'q'", {Key::kF1, kCtrl, 'q'}, 'q'},
      {"Alt+keypad 1 carrying '1'", {Key::kPad1, kAlt, '1'}, '1'},
  });
}

TEST(KeyResult, ACharacterWinsOverEveryKeyAndModifier) {
  // Running up to kCount takes in a key added before it without a change here.
  for (int key = 0; key < int(Key::kCount); ++key) {
    for (uint8_t mods = 0; mods < 8; ++mods) {
      // The tables without a character expect nothing below 0, so -23 can only come from the byte
      // 0xE9 and not from the key or its modifiers.
      EXPECT_EQ(describe(key_result({Key(key), mods, 0xE9})), "-23")
          << "key " << key << " modifiers " << int(mods);
    }
  }
}

TEST(KeyResult, KeysWithoutCharacterByModifier) {
  // The character is 0 in every row, so only key and modifier count. A letter alone gives 0, so q
  // is not 113; with Shift it gives its capital, and with Ctrl the capital minus 64: Z is 90 and
  // gives 26. Under Ctrl, 0 and skip both occur: 2 gives 0 while 1 is skipped. Under Alt it is the
  // keypad digits that are skipped, where the digit 5 of the main row gives 0.
  expect_cases({
      // No modifier: the unshifted character, letters 0.
      {"Esc", {Key::kEscape, 0, 0}, 27},
      {"Space", {Key::kSpace, 0, 0}, 32},
      {"Enter", {Key::kEnter, 0, 0}, 13},
      {"Tab", {Key::kTab, 0, 0}, 9},
      {"Backspace", {Key::kBackspace, 0, 0}, 8},
      {"letter q", {Key::kQ, 0, 0}, 0},
      {"digit 0", {Key::k0, 0, 0}, '0'},
      {"digit 9", {Key::k9, 0, 0}, '9'},
      {"backtick", {Key::kBacktick, 0, 0}, '`'},
      {"quote", {Key::kQuote, 0, 0}, '\''},
      {"backslash", {Key::kBackslash, 0, 0}, '\\'},
      {"slash", {Key::kSlash, 0, 0}, '/'},
      {"keypad 0", {Key::kPad0, 0, 0}, '0'},
      {"keypad 7", {Key::kPad7, 0, 0}, '7'},
      {"keypad *", {Key::kPadMultiply, 0, 0}, 42},
      {"keypad +", {Key::kPadAdd, 0, 0}, 43},
      {"keypad -", {Key::kPadSubtract, 0, 0}, 45},
      {"keypad .", {Key::kPadDecimal, 0, 0}, 46},
      {"keypad /", {Key::kPadDivide, 0, 0}, 47},
      // Shift: the US shifted character; Tab and keypad digits 0.
      {"Shift+A", {Key::kA, kShift, 0}, 65},
      {"Shift+Z", {Key::kZ, kShift, 0}, 90},
      {"Shift+1", {Key::k1, kShift, 0}, '!'},
      {"Shift+2", {Key::k2, kShift, 0}, '@'},
      {"Shift+6", {Key::k6, kShift, 0}, '^'},
      {"Shift+9", {Key::k9, kShift, 0}, '('},
      {"Shift+0", {Key::k0, kShift, 0}, ')'},
      {"Shift+backtick", {Key::kBacktick, kShift, 0}, '~'},
      {"Shift+minus", {Key::kMinus, kShift, 0}, '_'},
      {"Shift+equals", {Key::kEquals, kShift, 0}, '+'},
      {"Shift+[", {Key::kLeftBracket, kShift, 0}, '{'},
      {"Shift+]", {Key::kRightBracket, kShift, 0}, '}'},
      {"Shift+backslash", {Key::kBackslash, kShift, 0}, '|'},
      {"Shift+;", {Key::kSemicolon, kShift, 0}, ':'},
      {"Shift+quote", {Key::kQuote, kShift, 0}, '"'},
      {"Shift+,", {Key::kComma, kShift, 0}, '<'},
      {"Shift+.", {Key::kPeriod, kShift, 0}, '>'},
      {"Shift+/", {Key::kSlash, kShift, 0}, '?'},
      {"Shift+Space", {Key::kSpace, kShift, 0}, 32},
      {"Shift+Backspace", {Key::kBackspace, kShift, 0}, 8},
      {"Shift+Enter", {Key::kEnter, kShift, 0}, 13},
      {"Shift+Esc", {Key::kEscape, kShift, 0}, 27},
      {"Shift+Tab", {Key::kTab, kShift, 0}, 0},
      {"Shift+keypad 3", {Key::kPad3, kShift, 0}, 0},
      {"Shift+keypad *", {Key::kPadMultiply, kShift, 0}, 42},
      {"Shift+keypad /", {Key::kPadDivide, kShift, 0}, 47},
      // Ctrl: control codes where there is one.
      {"Ctrl+A", {Key::kA, kCtrl, 0}, 1},
      {"Ctrl+Z", {Key::kZ, kCtrl, 0}, 26},
      {"Ctrl+Backspace", {Key::kBackspace, kCtrl, 0}, 127},
      {"Ctrl+Enter", {Key::kEnter, kCtrl, 0}, 10},
      {"Ctrl+Esc", {Key::kEscape, kCtrl, 0}, 27},
      {"Ctrl+6", {Key::k6, kCtrl, 0}, 30},
      {"Ctrl+2", {Key::k2, kCtrl, 0}, 0},
      {"Ctrl+1", {Key::k1, kCtrl, 0}, kSkips},
      {"Ctrl+0", {Key::k0, kCtrl, 0}, kSkips},
      {"Ctrl+backslash", {Key::kBackslash, kCtrl, 0}, 28},
      {"Ctrl+minus", {Key::kMinus, kCtrl, 0}, 31},
      {"Ctrl+[", {Key::kLeftBracket, kCtrl, 0}, 27},
      {"Ctrl+]", {Key::kRightBracket, kCtrl, 0}, 29},
      {"Ctrl+equals", {Key::kEquals, kCtrl, 0}, kSkips},
      {"Ctrl+;", {Key::kSemicolon, kCtrl, 0}, kSkips},
      {"Ctrl+backtick", {Key::kBacktick, kCtrl, 0}, kSkips},
      {"Ctrl+Tab", {Key::kTab, kCtrl, 0}, 0},
      {"Ctrl+Space", {Key::kSpace, kCtrl, 0}, 0},
      {"Ctrl+keypad 4", {Key::kPad4, kCtrl, 0}, 0},
      {"Ctrl+keypad +", {Key::kPadAdd, kCtrl, 0}, 0},
      // Alt: 0, except Space and the keypad digits.
      {"Alt+Space", {Key::kSpace, kAlt, 0}, 32},
      {"Alt+A", {Key::kA, kAlt, 0}, 0},
      {"Alt+5", {Key::k5, kAlt, 0}, 0},
      {"Alt+Enter", {Key::kEnter, kAlt, 0}, 0},
      {"Alt+Esc", {Key::kEscape, kAlt, 0}, 0},
      {"Alt+slash", {Key::kSlash, kAlt, 0}, 0},
      {"Alt+keypad -", {Key::kPadSubtract, kAlt, 0}, 0},
      {"Alt+keypad 0", {Key::kPad0, kAlt, 0}, kSkips},
      {"Alt+keypad 9", {Key::kPad9, kAlt, 0}, kSkips},
  });
}

TEST(KeyResult, ModifiersAreLookedAtInTheOrderAltCtrlShift) {
  // Compare with the single-modifier results: Space is 32 under Alt but 0 under Ctrl, keypad 1 is
  // skipped under Alt but 0 under Shift, and A is 1 under Ctrl but 65 under Shift. A changed order
  // would show up in these cases.
  expect_cases({
      {"Alt+Ctrl+Space: Alt decides", {Key::kSpace, kAlt | kCtrl, 0}, 32},
      {"Alt+Ctrl+A: Alt decides", {Key::kA, kAlt | kCtrl, 0}, 0},
      {"Alt+Shift+keypad 1: Alt decides", {Key::kPad1, kAlt | kShift, 0}, kSkips},
      {"Ctrl+Shift+A: Ctrl decides", {Key::kA, kCtrl | kShift, 0}, 1},
      {"Ctrl+Shift+1: Ctrl decides", {Key::k1, kCtrl | kShift, 0}, kSkips},
      {"Ctrl+Shift+Tab: Ctrl decides", {Key::kTab, kCtrl | kShift, 0}, 0},
      {"Ctrl+Shift+keypad 2: Ctrl decides", {Key::kPad2, kCtrl | kShift, 0}, 0},
  });
}

// Every combination of Alt, Ctrl and Shift, none included.
std::vector<uint8_t> all_modifier_sets() {
  std::vector<uint8_t> sets;
  // Counting from 0 to 7 reaches every combination only while the three modifiers are the bits 1,
  // 2 and 4; a modifier with a higher bit needs a higher limit.
  for (uint8_t m = 0; m < 8; ++m) sets.push_back(m);
  return sets;
}

TEST(KeyResult, FunctionAndCursorKeysGiveZeroWhateverIsHeld) {
  // kUnlisted belongs with these keys: it gives 0, whereas kUnknown is skipped. The 14 keys under
  // 8 sets make 112 checks, with Shift and Ctrl changing nothing.
  const Key keys[] = {Key::kF1,       Key::kF5,     Key::kF12,    Key::kUp,      Key::kDown,
                      Key::kLeft,     Key::kRight,  Key::kHome,   Key::kEnd,     Key::kPageUp,
                      Key::kPageDown, Key::kInsert, Key::kDelete, Key::kUnlisted};
  for (Key key : keys) {
    for (uint8_t mods : all_modifier_sets()) {
      // The modifiers are cast to int for the message, since a uint8_t would be printed as a
      // character.
      EXPECT_EQ(describe(key_result({key, mods, 0})), "0")
          << "key " << int(key) << " modifiers " << int(mods);
    }
  }
}

TEST(KeyResult, KeysWithoutAMeaningAreSkippedWhateverIsHeld) {
  // The modifier keys are in the list because pressing one usually comes with its own modifier
  // set. The skip has to win over Alt, which gives 0 for most other keys: kPause with Alt held is
  // still "skip", not "0".
  const Key keys[] = {Key::kShift,     Key::kCtrl,       Key::kAlt,      Key::kCapsLock,
                      Key::kNumLock,   Key::kScrollLock, Key::kPause,    Key::kLeftLogo,
                      Key::kRightLogo, Key::kMenu,       Key::kPadClear, Key::kUnknown};
  for (Key key : keys) {
    for (uint8_t mods : all_modifier_sets()) {
      EXPECT_EQ(describe(key_result({key, mods, 0})), "skip")
          << "key " << int(key) << " modifiers " << int(mods);
    }
  }
}

}  // namespace
