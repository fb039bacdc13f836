#include "key_record.h"

#include <array>

namespace {

namespace ck = console_key;

// The key behind each virtual-key code; codes not set stay kUnknown, which
// key_result skips (other layouts' extra keys, media and browser keys).
consteval std::array<Key, 256> make_keys() {
  std::array<Key, 256> keys{};
  for (Key& key : keys) key = Key::kUnknown;
  for (int i = 0; i < 26; ++i) keys[ck::kLetterA + i] = key_after(Key::kA, i);
  for (int i = 0; i < 10; ++i) keys[ck::kDigit0 + i] = key_after(Key::k0, i);
  for (int i = 0; i < 10; ++i) keys[ck::kPad0 + i] = key_after(Key::kPad0, i);
  for (int i = 0; i < 12; ++i) keys[ck::kF1 + i] = key_after(Key::kF1, i);
  keys[ck::kBacktick] = Key::kBacktick;
  keys[ck::kMinus] = Key::kMinus;
  keys[ck::kEquals] = Key::kEquals;
  keys[ck::kLeftBracket] = Key::kLeftBracket;
  keys[ck::kRightBracket] = Key::kRightBracket;
  keys[ck::kBackslash] = Key::kBackslash;
  keys[ck::kSemicolon] = Key::kSemicolon;
  keys[ck::kQuote] = Key::kQuote;
  keys[ck::kComma] = Key::kComma;
  keys[ck::kPeriod] = Key::kPeriod;
  keys[ck::kSlash] = Key::kSlash;
  keys[ck::kSpace] = Key::kSpace;
  keys[ck::kBackspace] = Key::kBackspace;
  keys[ck::kTab] = Key::kTab;
  keys[ck::kEnter] = Key::kEnter;  // the keypad's Enter too
  keys[ck::kEscape] = Key::kEscape;
  // With Num Lock off the keypad sends these same codes, so its keys count
  // as the cursor and editing keys they stand for.
  keys[ck::kUp] = Key::kUp;
  keys[ck::kDown] = Key::kDown;
  keys[ck::kLeft] = Key::kLeft;
  keys[ck::kRight] = Key::kRight;
  keys[ck::kHome] = Key::kHome;
  keys[ck::kEnd] = Key::kEnd;
  keys[ck::kPageUp] = Key::kPageUp;
  keys[ck::kPageDown] = Key::kPageDown;
  keys[ck::kInsert] = Key::kInsert;
  keys[ck::kDelete] = Key::kDelete;
  keys[ck::kPadMultiply] = Key::kPadMultiply;
  keys[ck::kPadAdd] = Key::kPadAdd;
  keys[ck::kPadSubtract] = Key::kPadSubtract;
  keys[ck::kPadDecimal] = Key::kPadDecimal;
  keys[ck::kPadDivide] = Key::kPadDivide;
  keys[ck::kClear] = Key::kPadClear;
  for (uint16_t code : {ck::kShiftKey, ck::kLeftShiftKey, ck::kRightShiftKey})
    keys[code] = Key::kShift;
  for (uint16_t code : {ck::kCtrlKey, ck::kLeftCtrlKey, ck::kRightCtrlKey}) keys[code] = Key::kCtrl;
  for (uint16_t code : {ck::kAltKey, ck::kLeftAltKey, ck::kRightAltKey}) keys[code] = Key::kAlt;
  keys[ck::kCapsLock] = Key::kCapsLock;
  keys[ck::kNumLock] = Key::kNumLock;
  keys[ck::kScrollLock] = Key::kScrollLock;
  keys[ck::kPause] = Key::kPause;
  keys[ck::kLeftLogo] = Key::kLeftLogo;
  keys[ck::kRightLogo] = Key::kRightLogo;
  keys[ck::kMenu] = Key::kMenu;
  return keys;
}

constexpr std::array<Key, 256> kKeys = make_keys();

constexpr uint8_t modifiers_of(std::uint32_t state) {
  uint8_t modifiers = 0;
  if (state & (ck::kLeftAlt | ck::kRightAlt)) modifiers |= kModAlt;
  if (state & (ck::kLeftCtrl | ck::kRightCtrl)) modifiers |= kModCtrl;
  if (state & ck::kShift) modifiers |= kModShift;
  return modifiers;
}

}  // namespace

std::optional<KeyPress> press_of_record(const KeyRecord& record) {
  if (!record.key_down) return std::nullopt;
  const Key key = record.virtual_key < kKeys.size() ? kKeys[record.virtual_key] : Key::kUnknown;
  return KeyPress{key, modifiers_of(record.control_state), record.character};
}
