#include "key_record.h"

#include <array>

namespace {

namespace ck = console_key;

struct CodedKey {
  std::uint16_t code;
  Key key;
};

// The keys with a virtual-key code of their own. With Num Lock off the keypad
// sends the cursor and editing keys' codes, so its keys count as those keys;
// the keypad's Enter shares the main Enter's code.
constexpr CodedKey kCodedKeys[] = {
    {ck::kBacktick, Key::kBacktick},
    {ck::kMinus, Key::kMinus},
    {ck::kEquals, Key::kEquals},
    {ck::kLeftBracket, Key::kLeftBracket},
    {ck::kRightBracket, Key::kRightBracket},
    {ck::kBackslash, Key::kBackslash},
    {ck::kSemicolon, Key::kSemicolon},
    {ck::kQuote, Key::kQuote},
    {ck::kComma, Key::kComma},
    {ck::kPeriod, Key::kPeriod},
    {ck::kSlash, Key::kSlash},
    {ck::kSpace, Key::kSpace},
    {ck::kBackspace, Key::kBackspace},
    {ck::kTab, Key::kTab},
    {ck::kEnter, Key::kEnter},
    {ck::kEscape, Key::kEscape},
    {ck::kUp, Key::kUp},
    {ck::kDown, Key::kDown},
    {ck::kLeft, Key::kLeft},
    {ck::kRight, Key::kRight},
    {ck::kHome, Key::kHome},
    {ck::kEnd, Key::kEnd},
    {ck::kPageUp, Key::kPageUp},
    {ck::kPageDown, Key::kPageDown},
    {ck::kInsert, Key::kInsert},
    {ck::kDelete, Key::kDelete},
    {ck::kPadMultiply, Key::kPadMultiply},
    {ck::kPadAdd, Key::kPadAdd},
    {ck::kPadSubtract, Key::kPadSubtract},
    {ck::kPadDecimal, Key::kPadDecimal},
    {ck::kPadDivide, Key::kPadDivide},
    {ck::kClear, Key::kPadClear},
    {ck::kShiftKey, Key::kShift},
    {ck::kLeftShiftKey, Key::kShift},
    {ck::kRightShiftKey, Key::kShift},
    {ck::kCtrlKey, Key::kCtrl},
    {ck::kLeftCtrlKey, Key::kCtrl},
    {ck::kRightCtrlKey, Key::kCtrl},
    {ck::kAltKey, Key::kAlt},
    {ck::kLeftAltKey, Key::kAlt},
    {ck::kRightAltKey, Key::kAlt},
    {ck::kCapsLock, Key::kCapsLock},
    {ck::kNumLock, Key::kNumLock},
    {ck::kScrollLock, Key::kScrollLock},
    {ck::kPause, Key::kPause},
    {ck::kLeftLogo, Key::kLeftLogo},
    {ck::kRightLogo, Key::kRightLogo},
    {ck::kMenu, Key::kMenu},
};

// The key behind each virtual-key code; codes not set stay kUnknown, which
// key_result skips (other layouts' extra keys, media and browser keys).
consteval std::array<Key, 256> make_keys() {
  std::array<Key, 256> keys{};
  for (Key& key : keys) key = Key::kUnknown;
  for (int i = 0; i < 26; ++i) keys[ck::kLetterA + i] = key_after(Key::kA, i);
  for (int i = 0; i < 10; ++i) keys[ck::kDigit0 + i] = key_after(Key::k0, i);
  for (int i = 0; i < 10; ++i) keys[ck::kPad0 + i] = key_after(Key::kPad0, i);
  for (int i = 0; i < 12; ++i) keys[ck::kF1 + i] = key_after(Key::kF1, i);
  for (const CodedKey& k : kCodedKeys) keys[k.code] = k.key;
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
