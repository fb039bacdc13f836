// A console key record, reduced to its plain fields, and the key press it
// stands for. Pure: the console code reads the records and hands the fields
// over, so the mapping can be checked on any machine.
#pragma once

#include <cstdint>
#include <optional>

#include "key.h"

// The fields of a console key record that decide a press.
struct KeyRecord {
  bool key_down = false;          // false for a key release
  std::uint16_t virtual_key = 0;  // the console's virtual-key code
  std::uint32_t control_state = 0;
  std::uint8_t character = 0;  // the character byte in the console's code page; 0 = none
};

// The console's values for the fields above, as it reports them.
namespace console_key {

// Bits of KeyRecord::control_state.
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLockOn = 0x0020;
inline constexpr std::uint32_t kScrollLockOn = 0x0040;
inline constexpr std::uint32_t kCapsLockOn = 0x0080;
inline constexpr std::uint32_t kEnhanced = 0x0100;  // a key of the extended set

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
inline constexpr std::uint16_t kBackspace = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kClear = 0x0C;  // keypad 5 with Num Lock off
inline constexpr std::uint16_t kEnter = 0x0D;
inline constexpr std::uint16_t kShiftKey = 0x10;
inline constexpr std::uint16_t kCtrlKey = 0x11;
inline constexpr std::uint16_t kAltKey = 0x12;
inline constexpr std::uint16_t kPause = 0x13;
inline constexpr std::uint16_t kCapsLock = 0x14;
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kSpace = 0x20;
inline constexpr std::uint16_t kPageUp = 0x21;
inline constexpr std::uint16_t kPageDown = 0x22;
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kDigit0 = 0x30;   // .. 0x39
inline constexpr std::uint16_t kLetterA = 0x41;  // .. 0x5A
inline constexpr std::uint16_t kLeftLogo = 0x5B;
inline constexpr std::uint16_t kRightLogo = 0x5C;
inline constexpr std::uint16_t kMenu = 0x5D;
inline constexpr std::uint16_t kPad0 = 0x60;  // .. 0x69
inline constexpr std::uint16_t kPadMultiply = 0x6A;
inline constexpr std::uint16_t kPadAdd = 0x6B;
inline constexpr std::uint16_t kPadSubtract = 0x6D;
inline constexpr std::uint16_t kPadDecimal = 0x6E;
inline constexpr std::uint16_t kPadDivide = 0x6F;
inline constexpr std::uint16_t kF1 = 0x70;  // .. 0x7B for F12
inline constexpr std::uint16_t kNumLock = 0x90;
inline constexpr std::uint16_t kScrollLock = 0x91;
inline constexpr std::uint16_t kLeftShiftKey = 0xA0;
inline constexpr std::uint16_t kRightShiftKey = 0xA1;
inline constexpr std::uint16_t kLeftCtrlKey = 0xA2;
inline constexpr std::uint16_t kRightCtrlKey = 0xA3;
inline constexpr std::uint16_t kLeftAltKey = 0xA4;
inline constexpr std::uint16_t kRightAltKey = 0xA5;
// The punctuation keys by their US-layout characters.
inline constexpr std::uint16_t kSemicolon = 0xBA;
inline constexpr std::uint16_t kEquals = 0xBB;
inline constexpr std::uint16_t kComma = 0xBC;
inline constexpr std::uint16_t kMinus = 0xBD;
inline constexpr std::uint16_t kPeriod = 0xBE;
inline constexpr std::uint16_t kSlash = 0xBF;
inline constexpr std::uint16_t kBacktick = 0xC0;
inline constexpr std::uint16_t kLeftBracket = 0xDB;
inline constexpr std::uint16_t kBackslash = 0xDC;
inline constexpr std::uint16_t kRightBracket = 0xDD;
inline constexpr std::uint16_t kQuote = 0xDE;

}  // namespace console_key

// The press a record stands for: its key, the modifiers held (either Alt,
// either Ctrl, Shift) and its character. Empty for a key release.
std::optional<KeyPress> press_of_record(const KeyRecord& record);
