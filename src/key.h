// A key press as the program sees it: the key, the modifiers held and the
// character it carries, whichever way the press was read.
#pragma once

#include <cstdint>

// The keys of a US PC keyboard. The order matters: letters, digits, function
// keys and keypad digits are contiguous so that they can be computed from an
// offset, and kCount closes the list.
enum class Key : uint8_t {
  // clang-format off
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
  k0, k1, k2, k3, k4, k5, k6, k7, k8, k9,
  kBacktick, kMinus, kEquals, kLeftBracket, kRightBracket, kBackslash,
  kSemicolon, kQuote, kComma, kPeriod, kSlash,
  kSpace, kBackspace, kTab, kEnter, kEscape,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kPad0, kPad1, kPad2, kPad3, kPad4, kPad5, kPad6, kPad7, kPad8, kPad9,
  kPadMultiply, kPadAdd, kPadSubtract, kPadDecimal, kPadDivide,
  kPadClear,  // keypad 5 with Num Lock off
  kUnlisted,  // a key a terminal has a sequence for and this list lacks (F13, Help, Do...)
  kShift, kCtrl, kAlt, kCapsLock, kNumLock, kScrollLock, kPause,
  kLeftLogo, kRightLogo, kMenu,
  kUnknown,
  kCount,
  // clang-format on
};

// The key `offset` places after `first`, for the contiguous runs above.
constexpr Key key_after(Key first, int offset) {
  return static_cast<Key>(static_cast<int>(first) + offset);
}

// Modifier bits of KeyPress::modifiers. They match the bits of the xterm
// modifier parameter minus one, which keeps decoding a plain mask.
inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModAlt = 2;
inline constexpr uint8_t kModCtrl = 4;

struct KeyPress {
  Key key = Key::kUnknown;
  uint8_t modifiers = 0;  // kModShift | kModAlt | kModCtrl
  uint8_t character = 0;  // the character byte the press carries; 0 = none
};
