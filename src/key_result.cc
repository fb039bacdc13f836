#include "key_result.h"

#include <array>

namespace {

constexpr int8_t kSkip = -1;  // the press does not end the wait
constexpr int8_t S = kSkip;   // short form for the rows below

// The code of a key without a character, for the first modifier held when
// looked at in the order Alt, Ctrl, Shift (or none).
struct Row {
  int8_t alt, ctrl, shift, none;
};

constexpr size_t kKeys = static_cast<size_t>(Key::kCount);

consteval std::array<Row, kKeys> make_rows() {
  std::array<Row, kKeys> rows{};
  // Keys not listed below (modifier and lock keys alone, Pause, logo and menu
  // keys, keypad Clear, unknown keys) are skipped under every modifier.
  for (Row& row : rows) row = {S, S, S, S};
  auto set = [&rows](Key key, Row row) { rows[static_cast<size_t>(key)] = row; };

  for (int i = 0; i < 26; ++i) set(key_after(Key::kA, i), {0, int8_t(1 + i), int8_t('A' + i), 0});
  // Digits: Ctrl+2 is NUL and Ctrl+6 is RS; the other Ctrl digits mean nothing.
  constexpr char kShiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) {
    const int8_t ctrl = i == 2 ? 0 : i == 6 ? 30 : S;
    set(key_after(Key::k0, i), {0, ctrl, int8_t(kShiftedDigits[i]), int8_t('0' + i)});
  }
  // clang-format off
  set(Key::kBacktick,     {0, S,  '~',  '`'});
  set(Key::kMinus,        {0, 31, '_',  '-'});
  set(Key::kEquals,       {0, S,  '+',  '='});
  set(Key::kLeftBracket,  {0, 27, '{',  '['});
  set(Key::kRightBracket, {0, 29, '}',  ']'});
  set(Key::kBackslash,    {0, 28, '|',  '\\'});
  set(Key::kSemicolon,    {0, S,  ':',  ';'});
  set(Key::kQuote,        {0, S,  '"',  '\''});
  set(Key::kComma,        {0, S,  '<',  ','});
  set(Key::kPeriod,       {0, S,  '>',  '.'});
  set(Key::kSlash,        {0, S,  '?',  '/'});
  set(Key::kSpace,        {32, 0, 32,   32});
  set(Key::kBackspace,    {0, 127, 8,   8});
  set(Key::kTab,          {0, 0,   0,   9});
  set(Key::kEnter,        {0, 10,  13,  13});
  set(Key::kEscape,       {0, 27,  27,  27});
  set(Key::kPadMultiply,  {0, 0,  '*',  '*'});
  set(Key::kPadAdd,       {0, 0,  '+',  '+'});
  set(Key::kPadSubtract,  {0, 0,  '-',  '-'});
  set(Key::kPadDecimal,   {0, 0,  '.',  '.'});
  set(Key::kPadDivide,    {0, 0,  '/',  '/'});
  // clang-format on
  // Function, cursor and editing keys give 0 whatever is held.
  for (int i = 0; i < 12; ++i) set(key_after(Key::kF1, i), {0, 0, 0, 0});
  for (int i = 0; i < 10; ++i) set(key_after(Key::kUp, i), {0, 0, 0, 0});
  // So do the keys a terminal names that a PC keyboard lacks.
  set(Key::kUnlisted, {0, 0, 0, 0});
  for (int i = 0; i < 10; ++i) set(key_after(Key::kPad0, i), {S, 0, 0, int8_t('0' + i)});
  return rows;
}

constexpr std::array<Row, kKeys> kRows = make_rows();

constexpr int8_t pick(const Row& row, uint8_t modifiers) {
  if (modifiers & kModAlt) return row.alt;
  if (modifiers & kModCtrl) return row.ctrl;
  if (modifiers & kModShift) return row.shift;
  return row.none;
}

}  // namespace

std::optional<int32_t> key_result(const KeyPress& press) {
  // A character wins over the key: bytes 128..255 come back negative, as a
  // signed char widened to int would.
  if (press.character != 0) return static_cast<int8_t>(press.character);
  const size_t index = static_cast<size_t>(press.key);
  if (index >= kKeys) return std::nullopt;
  const int8_t code = pick(kRows[index], press.modifiers);
  if (code == kSkip) return std::nullopt;
  return code;
}
