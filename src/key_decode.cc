#include "key_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "key_result.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr KeyPress kSkipped{Key::kUnknown, 0, 0};       // a sequence that names no key
constexpr KeyPress kUnlistedKey{Key::kUnlisted, 0, 0};  // a key without a row of its own

constexpr int kNoFollower = -100;  // not a feed result

// What decoding from one first byte came to. kRestart: a byte that cannot
// belong to a sequence broke it off; the broken sequence is dropped and that
// byte begins the next press. An ESC that broke off a control string comes
// with the feed result read after it, its follower. A press may come with a
// byte read past its end, carried to the next press.
struct Step {
  enum Kind : uint8_t { kPress, kFailed, kRestart } kind = kFailed;
  KeyPress press;
  uint8_t restart = 0;
  int follower = kNoFollower;
  int carried = kNoCarriedByte;
};

constexpr Step pressed(KeyPress press) {
  return {Step::kPress, press};
}
constexpr Step pressed_before(KeyPress press, uint8_t next) {
  return {Step::kPress, press, 0, kNoFollower, next};
}
constexpr Step failed() {
  return {Step::kFailed, {}};
}
constexpr Step restart_with(uint8_t byte, int follower = kNoFollower) {
  return {Step::kRestart, {}, byte, follower};
}

Step with_alt(Step step) {
  step.press.modifiers |= kModAlt;
  return step;
}

// A byte that its sender writes with the bytes before it, if any: it comes
// at once or not at all.
int next_in_same_write(const ByteFeed& feed) {
  return feed.next(feed.context, kSameWriteWaitMs);
}

// A further byte of a sequence that has begun: its sender has already
// committed to the rest, which a slow link may hold back for a while.
int next_in_sequence(const ByteFeed& feed) {
  return feed.next(feed.context, kInSequenceWaitMs);
}

// ---- single bytes -----------------------------------------------------------

struct AsciiKey {
  Key key;
  uint8_t modifiers;
};

// The key and modifiers behind each ASCII byte. Only the character decides the
// result, but a sensible key keeps NUL (which carries none) meaningful.
consteval std::array<AsciiKey, 128> make_ascii_keys() {
  std::array<AsciiKey, 128> keys{};
  for (AsciiKey& k : keys) k = {Key::kUnknown, 0};
  for (int i = 0; i < 26; ++i) {
    keys['a' + i] = {key_after(Key::kA, i), 0};
    keys['A' + i] = {key_after(Key::kA, i), kModShift};
    keys[1 + i] = {key_after(Key::kA, i), kModCtrl};
  }
  // Digits then punctuation, in the order of Key::k0 .. Key::kSlash.
  constexpr char kPlain[] = "0123456789`-=[]\\;',./";
  constexpr char kShifted[] = ")!@#$%^&*(~_+{}|:\"<>?";
  for (int i = 0; kPlain[i] != '\0'; ++i) {
    keys[uint8_t(kPlain[i])] = {key_after(Key::k0, i), 0};
    keys[uint8_t(kShifted[i])] = {key_after(Key::k0, i), kModShift};
  }
  keys[' '] = {Key::kSpace, 0};
  keys[0] = {Key::kSpace, kModCtrl};  // NUL: Ctrl+Space or Ctrl+2
  keys[8] = {Key::kBackspace, 0};
  keys[9] = {Key::kTab, 0};
  keys[13] = {Key::kEnter, 0};
  keys[kEsc] = {Key::kEscape, 0};
  keys[28] = {Key::kBackslash, kModCtrl};
  keys[29] = {Key::kRightBracket, kModCtrl};
  keys[30] = {Key::k6, kModCtrl};
  keys[31] = {Key::kMinus, kModCtrl};
  keys[127] = {Key::kBackspace, 0};
  return keys;
}

constexpr std::array<AsciiKey, 128> kAsciiKeys = make_ascii_keys();

KeyPress ascii_press(uint8_t byte) {
  const AsciiKey k = kAsciiKeys[byte];
  // Terminals send DEL for Backspace; the key's character is BS.
  return {k.key, k.modifiers, byte == 127 ? uint8_t(8) : byte};
}

// ---- UTF-8 lead bytes ------------------------------------------------------------

// A lead byte: how many continuation bytes follow and the range the first of
// them must fall in, which rules out overlong forms, surrogates and code
// points above U+10FFFF. The later continuation bytes are always 80..BF.
struct Utf8Lead {
  uint8_t first, last, follow, low, high;
};

constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// The byte a typed code point carries: one byte holds it only up to U+00FF.
uint8_t character_byte(uint32_t code) {
  return code <= 0xFF ? uint8_t(code) : uint8_t('?');
}

// The form a lead byte begins; nullptr for a byte that leads nothing.
const Utf8Lead* utf8_lead(int byte) {
  const auto form = std::ranges::find_if(
      kUtf8Leads, [byte](const Utf8Lead& f) { return f.first <= byte && byte <= f.last; });
  return form == std::end(kUtf8Leads) ? nullptr : &*form;
}

// ---- CSI and SS3 sequences ----------------------------------------------------

// Parameters beyond this are no key's; it still holds every code point.
constexpr uint32_t kParameterCap = 9'999'999;

// What a sequence held, in a fixed size however long it runs: only the first
// three numeric parameters matter, and of the subparameters only the event
// type after the modifiers; the rest is counted away.
struct Sequence {
  uint32_t params[3] = {0, 0, 0};  // 0 also stands for an empty parameter
  uint8_t count = 1;               // parameters seen, saturating at 4
  uint8_t subparam = 0;            // ':' seen in this parameter, saturating at 2
  uint8_t event = 0;               // after the modifiers: 1 press, 2 repeat, 3 release
  uint8_t marker = 0;              // a private marker (< = > ?) before the parameters
  uint8_t intermediate = 0;        // the intermediate byte, if any
  bool digits = false;             // a digit was seen
  bool odd = false;                // two intermediates, or a parameter byte out of place
  uint8_t final = 0;
};

constexpr uint8_t kReleaseEvent = 3;

bool nothing_absorbed(const Sequence& seq) {
  return seq.count == 1 && seq.subparam == 0 && !seq.digits && seq.marker == 0 &&
         seq.intermediate == 0 && !seq.odd;
}

void absorb(Sequence& seq, uint8_t byte) {
  if (byte < 0x30) {  // intermediate
    seq.odd = seq.odd || seq.intermediate != 0;
    seq.intermediate = byte;
  } else if (seq.intermediate != 0) {  // a parameter byte after an intermediate
    seq.odd = true;
  } else if (byte > ';') {  // < = > ?: a marker only before everything else
    if (nothing_absorbed(seq)) {
      seq.marker = byte;
    } else {
      seq.odd = true;
    }
  } else if (byte == ';') {
    seq.count = uint8_t(std::min(seq.count + 1, 4));
    seq.subparam = 0;
  } else if (byte == ':') {
    seq.subparam = uint8_t(std::min(seq.subparam + 1, 2));
  } else if (seq.subparam == 0 && seq.count <= 3) {
    uint32_t& param = seq.params[seq.count - 1];
    param = std::min(param * 10 + uint32_t(byte - '0'), kParameterCap);
    seq.digits = true;
  } else {
    seq.digits = true;
    if (seq.subparam == 1 && seq.count == 2) {
      seq.event = uint8_t(std::min(seq.event * 10 + (byte - '0'), 99));
    }
  }
}

// ---- replies --------------------------------------------------------------------

// What a CSI sequence must hold to be a reply. The other replies have forms
// of their own: the oldest mouse report (CSI M and three bytes that may take
// any value, read_mouse_report) and the control strings (an introducer of
// that form, up to ST or BEL, read_string).
bool any_parameters(const Sequence&) {
  return true;
}
bool no_parameters(const Sequence& seq) {
  return nothing_absorbed(seq);
}
bool some_parameter(const Sequence& seq) {
  return seq.digits;
}
// Row 1 cannot be told from F3 with modifiers (CSI 1 ; m R): that is read as
// the key, and an empty row is row 1.
bool row_beyond_one_and_column(const Sequence& seq) {
  return seq.count == 2 && seq.params[0] > 1;
}
bool row_beyond_one_column_and_page(const Sequence& seq) {
  return seq.count == 3 && seq.params[0] > 1;
}
bool nonzero_first(const Sequence& seq) {
  return seq.params[0] != 0;
}
bool three_parameters(const Sequence& seq) {
  return seq.count == 3;
}
bool paste_marker(const Sequence& seq) {
  return seq.count == 1 && (seq.params[0] == 200 || seq.params[0] == 201);
}

struct Reply {
  uint8_t marker;        // the private marker the reply has, 0 for none
  uint8_t intermediate;  // its intermediate byte, 0 for none
  uint8_t final;         // its final byte
  bool (*parameters)(const Sequence&);
};

// After CSI, the final byte that begins the oldest mouse report at once.
constexpr uint8_t kX10Mouse = 'M';

// Everything a terminal sends as a CSI sequence that is no key: answers to
// queries and reports it makes of its own accord. The list is closed: every
// other complete sequence is a key press.
constexpr Reply kReplies[] = {
    // Cursor position, the answer to CSI 6 n: CSI row ; column R.
    {0, 0, 'R', row_beyond_one_and_column},
    // Cursor position with the page, the answer to CSI ? 6 n: with the
    // marker, or (the VT510 family) without it, where row 1 is F3 again.
    {'?', 0, 'R', any_parameters},
    {0, 0, 'R', row_beyond_one_column_and_page},
    // Device attributes, primary (CSI ? 62 ; ... c), secondary (CSI > ...c)
    // and tertiary in the CSI form some terminals use.
    {'?', 0, 'c', any_parameters},
    {'>', 0, 'c', any_parameters},
    {'=', 0, 'c', any_parameters},
    // Status reports: CSI 0 n (ready), CSI 3 n (a fault), and the DEC
    // printer, keyboard and locator reports CSI ? ... n. CSI n without a
    // parameter is a key on some terminals.
    {0, 0, 'n', some_parameter},
    {'?', 0, 'n', any_parameters},
    // Window reports, the answers to CSI 11/13/14/18/19 t: CSI 1 t, CSI 2 t,
    // CSI 3 ; x ; y t, CSI 4 ; height ; width t and so on. A first parameter
    // of 0 or none is a key on some terminals.
    {0, 0, 't', nonzero_first},
    // Mode reports, the answers to CSI mode $ p: CSI mode ; state $ y, for
    // the ANSI and the DEC private modes.
    {0, '$', 'y', any_parameters},
    {'?', '$', 'y', any_parameters},
    // The keyboard protocol's flags, the answer to CSI ? u.
    {'?', 0, 'u', any_parameters},
    // Focus in and out (mode 1004). The FreeBSD console's old keyboard sends
    // the same two for PgUp and F3: they cannot be told apart. (Focus out
    // with more bytes at once is a key: read_focus_out.)
    {0, 0, 'I', no_parameters},
    {0, 0, 'O', no_parameters},
    // Mouse reports: CSI button ; x ; y M (urxvt, mode 1015), CSI < button ;
    // x ; y M or m (SGR, mode 1006).
    {0, 0, 'M', three_parameters},
    {'<', 0, 'M', any_parameters},
    {'<', 0, 'm', any_parameters},
    // Bracketed paste: CSI 200 ~ before pasted text, CSI 201 ~ after it.
    {0, 0, '~', paste_marker},
};

bool is_reply(const Sequence& seq) {
  return std::ranges::any_of(kReplies, [&](const Reply& r) {
    return r.final == seq.final && r.marker == seq.marker && r.intermediate == seq.intermediate &&
           !seq.odd && r.parameters(seq);
  });
}

// ---- keys ---------------------------------------------------------------------

// The xterm modifier parameter: bits of m-1 are 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (Super in the keyboard protocol; taken as Alt either way). The
// higher bits of that protocol (Hyper, Meta, Caps Lock, Num Lock) change no
// code and are dropped.
uint8_t modifiers_of(uint32_t m) {
  if (m < 2) return 0;
  const unsigned bits = (m - 1u) & 0x0F;
  return uint8_t((bits & 7) | ((bits & 8) ? kModAlt : 0));
}

struct Final {
  char final;
  Key key;
  uint8_t modifiers;
  uint8_t character;
};

// Finals shared by CSI and SS3, then those of each alone.
constexpr Final kCommonFinals[] = {
    {'A', Key::kUp, 0, 0},   {'B', Key::kDown, 0, 0},     {'C', Key::kRight, 0, 0},
    {'D', Key::kLeft, 0, 0}, {'H', Key::kHome, 0, 0},     {'F', Key::kEnd, 0, 0},
    {'P', Key::kF1, 0, 0},   {'Q', Key::kF2, 0, 0},       {'R', Key::kF3, 0, 0},
    {'S', Key::kF4, 0, 0},   {'E', Key::kPadClear, 0, 0},
};
constexpr Final kCsiFinals[] = {
    {'G', Key::kPadClear, 0, 0},      {'Z', Key::kTab, kModShift, 0},   // Shift+Tab
    {'a', Key::kUp, kModShift, 0},    {'b', Key::kDown, kModShift, 0},  // rxvt
    {'c', Key::kRight, kModShift, 0}, {'d', Key::kLeft, kModShift, 0},
};
// The keypad in application mode gives its characters, as it does in
// numeric mode.
constexpr Final kSs3Finals[] = {
    {'a', Key::kUp, kModCtrl, 0},     {'b', Key::kDown, kModCtrl, 0},  // rxvt
    {'c', Key::kRight, kModCtrl, 0},  {'d', Key::kLeft, kModCtrl, 0},
    {'p', Key::kPad0, 0, '0'},        {'q', Key::kPad1, 0, '1'},
    {'r', Key::kPad2, 0, '2'},        {'s', Key::kPad3, 0, '3'},
    {'t', Key::kPad4, 0, '4'},        {'u', Key::kPad5, 0, '5'},
    {'v', Key::kPad6, 0, '6'},        {'w', Key::kPad7, 0, '7'},
    {'x', Key::kPad8, 0, '8'},        {'y', Key::kPad9, 0, '9'},
    {'j', Key::kPadMultiply, 0, '*'}, {'k', Key::kPadAdd, 0, '+'},
    {'l', Key::kComma, 0, ','},       {'m', Key::kPadSubtract, 0, '-'},
    {'n', Key::kPadDecimal, 0, '.'},  {'o', Key::kPadDivide, 0, '/'},
    {'X', Key::kEquals, 0, '='},      {'M', Key::kEnter, 0, 13},
};
// The finals of numbered keys: '~', and rxvt's '$' Shift, '^' Ctrl, '@' both.
constexpr Final kNumberFinals[] = {
    {'~', Key::kUnknown, 0, 0},
    {'$', Key::kUnknown, kModShift, 0},
    {'^', Key::kUnknown, kModCtrl, 0},
    {'@', Key::kUnknown, kModCtrl | kModShift, 0},
};
// Linux console F1..F5: ESC [ [ A .. ESC [ [ E.
constexpr Final kConsoleFinals[] = {
    {'A', Key::kF1, 0, 0}, {'B', Key::kF2, 0, 0}, {'C', Key::kF3, 0, 0},
    {'D', Key::kF4, 0, 0}, {'E', Key::kF5, 0, 0},
};

struct Numbered {
  uint32_t number;
  Key key;
  uint8_t modifiers;
};

// 25..34 are F3..F10 with Shift on the Linux console and rxvt.
constexpr Numbered kNumberedKeys[] = {
    {1, Key::kHome, 0},         {2, Key::kInsert, 0},      {3, Key::kDelete, 0},
    {4, Key::kEnd, 0},          {5, Key::kPageUp, 0},      {6, Key::kPageDown, 0},
    {7, Key::kHome, 0},         {8, Key::kEnd, 0},         {11, Key::kF1, 0},
    {12, Key::kF2, 0},          {13, Key::kF3, 0},         {14, Key::kF4, 0},
    {15, Key::kF5, 0},          {17, Key::kF6, 0},         {18, Key::kF7, 0},
    {19, Key::kF8, 0},          {20, Key::kF9, 0},         {21, Key::kF10, 0},
    {23, Key::kF11, 0},         {24, Key::kF12, 0},        {25, Key::kF3, kModShift},
    {26, Key::kF4, kModShift},  {28, Key::kF5, kModShift}, {29, Key::kF6, kModShift},
    {31, Key::kF7, kModShift},  {32, Key::kF8, kModShift}, {33, Key::kF9, kModShift},
    {34, Key::kF10, kModShift},
};

const Final* find_final(std::span<const Final> table, uint8_t final) {
  const auto it = std::ranges::find(table, char(final), &Final::final);
  return it == table.end() ? nullptr : &*it;
}

KeyPress final_press(const Final& f, uint32_t modifier_param) {
  return {f.key, uint8_t(f.modifiers | modifiers_of(modifier_param)), f.character};
}

// A key with a sequence but no row: its code is that of every key without a
// character, whatever the modifiers.
KeyPress unlisted_press(uint32_t modifier_param) {
  return {Key::kUnlisted, modifiers_of(modifier_param), 0};
}

// The Sun keyboard numbers its keys before a 'z' (F1 is 192). Only its
// keypad centre has a row: keypad 5 without Num Lock, which ends no wait
// here as everywhere else.
constexpr Numbered kSunKeys[] = {{218, Key::kPadClear, 0}};

KeyPress numbered_press(const Sequence& seq) {
  if (seq.final == 'z') {
    const auto sun = std::ranges::find(kSunKeys, seq.params[0], &Numbered::number);
    if (sun != std::end(kSunKeys)) return {sun->key, modifiers_of(seq.params[1]), 0};
  }
  const Final* f = find_final(kNumberFinals, seq.final);
  const auto it = std::ranges::find(kNumberedKeys, seq.params[0], &Numbered::number);
  if (f == nullptr || it == std::end(kNumberedKeys)) return unlisted_press(seq.params[1]);
  return {it->key, uint8_t(it->modifiers | f->modifiers | modifiers_of(seq.params[1])), 0};
}

// ---- keys reported by code point ------------------------------------------------

// The keyboard protocol that reports keys as CSI code ; modifiers u gives the
// keypad keys codes of the private use area, the digits from 57399 on. The
// other private codes (lock and modifier keys alone, F13 and up, media keys)
// name keys that end no wait.
constexpr uint32_t kKeypadZero = 57399;

struct CodedKey {
  uint32_t code;
  Key key;
};

constexpr CodedKey kKeypadCodes[] = {
    {57409, Key::kPadDecimal},  {57410, Key::kPadDivide}, {57411, Key::kPadMultiply},
    {57412, Key::kPadSubtract}, {57413, Key::kPadAdd},    {57414, Key::kEnter},
    {57417, Key::kLeft},        {57418, Key::kRight},     {57419, Key::kUp},
    {57420, Key::kDown},        {57421, Key::kPageUp},    {57422, Key::kPageDown},
    {57423, Key::kHome},        {57424, Key::kEnd},       {57425, Key::kInsert},
    {57426, Key::kDelete},      {57427, Key::kPadClear},
};

bool is_private_use(uint32_t code) {
  return code >= 0xE000 && code <= 0xF8FF;
}

// The character a console gives with a key under these modifiers (Alt
// aside): a letter alone is itself, anything else what key_result() gives
// for the key without a character, where that is a character at all.
// The table is asked, not copied: the character must be the code it gives.
uint8_t console_character(Key key, uint8_t modifiers) {
  const int letter = int(key) - int(Key::kA);
  if (letter >= 0 && letter < 26 && (modifiers & (kModShift | kModCtrl)) == 0) {
    return uint8_t('a' + letter);
  }
  const std::optional<int32_t> code = key_result({key, modifiers, 0});
  return code && *code > 0 ? uint8_t(*code) : 0;
}

// A key reported by its code point and modifiers, as the press a console
// would give for it. Alt leaves the character as it is, just as ESC before
// a key does, so a key gives the same code whichever way it is reported.
// No code point, or one beyond Unicode, names no key of ours.
KeyPress coded_press(uint32_t code, uint8_t modifiers) {
  if (code == 0 || code > 0x10FFFF) return {Key::kUnlisted, modifiers, 0};
  if (code >= 0x80) {
    if (code >= kKeypadZero && code < kKeypadZero + 10) {
      return {key_after(Key::kPad0, int(code - kKeypadZero)), modifiers, 0};
    }
    const auto it = std::ranges::find(kKeypadCodes, code, &CodedKey::code);
    if (it != std::end(kKeypadCodes)) return {it->key, modifiers, 0};
    if (is_private_use(code)) return kSkipped;
    return {Key::kUnknown, modifiers, character_byte(code)};  // text beyond ASCII, as typed
  }
  const AsciiKey k = kAsciiKeys[code];
  if (k.key == Key::kUnknown) return {Key::kUnknown, modifiers, uint8_t(code)};
  const uint8_t all = k.modifiers | modifiers;
  return {k.key, all, console_character(k.key, all & ~kModAlt)};
}

// ---- sequences as a whole -------------------------------------------------------

// Any CSI sequence that is no reply is a key; one with a marker or an
// intermediate is none of the listed ones.
KeyPress csi_press(const Sequence& seq) {
  if (is_reply(seq) || seq.event == kReleaseEvent) return kSkipped;
  if (seq.odd || seq.marker != 0 || seq.intermediate != 0) return unlisted_press(seq.params[1]);
  if (seq.final == 'u') return coded_press(seq.params[0], modifiers_of(seq.params[1]));
  // xterm's form for keys its plain encoding cannot tell apart.
  if (seq.final == '~' && seq.params[0] == 27 && seq.count == 3) {
    return coded_press(seq.params[2], modifiers_of(seq.params[1]));
  }
  const Final* f = find_final(kCommonFinals, seq.final);
  if (f == nullptr) f = find_final(kCsiFinals, seq.final);
  return f != nullptr ? final_press(*f, seq.params[1]) : numbered_press(seq);
}

KeyPress ss3_press(const Sequence& seq) {
  // Older terminals put the modifier as the only parameter: ESC O 5 A.
  const uint32_t modifier = seq.count >= 2 ? seq.params[1] : seq.params[0];
  if (seq.odd || seq.marker != 0 || seq.intermediate != 0) return unlisted_press(modifier);
  const Final* f = find_final(kCommonFinals, seq.final);
  if (f == nullptr) f = find_final(kSs3Finals, seq.final);
  return f != nullptr ? final_press(*f, modifier) : unlisted_press(modifier);
}

KeyPress console_press(const Sequence& seq) {
  const Final* f = find_final(kConsoleFinals, seq.final);
  const bool plain = !seq.odd && nothing_absorbed(seq);
  return plain && f != nullptr ? final_press(*f, 0) : unlisted_press(0);
}

using SequencePress = KeyPress (*)(const Sequence&);

// rxvt's Shift keys end in '$', CSI number $, which a mode report
// CSI number ; state $ y begins with: the key is complete at the '$' unless
// the 'y' comes with it.
bool is_dollar_key(const Sequence& seq, uint8_t byte) {
  return byte == '$' && seq.digits && seq.count == 1 && seq.subparam == 0 && seq.marker == 0 &&
         seq.intermediate == 0 && !seq.odd;
}

Step finish_dollar_key(const ByteFeed& feed, Sequence& seq, SequencePress to_press) {
  const int byte = next_in_same_write(feed);
  if (byte == kFeedFailed) return failed();
  if (byte == 'y') {
    seq.intermediate = '$';
    seq.final = 'y';
    return pressed(to_press(seq));
  }
  seq.final = '$';
  const KeyPress press = to_press(seq);
  return byte == kFeedTimedOut ? pressed(press) : pressed_before(press, uint8_t(byte));
}

// Reads a sequence from its first byte after the introducer to its final,
// keeping only what Sequence holds. A sequence cut off by a pause is skipped
// whole: what came of it cannot be told.
Step read_sequence(const ByteFeed& feed, int byte, SequencePress to_press) {
  Sequence seq;
  for (;; byte = next_in_sequence(feed)) {
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut) return pressed(kSkipped);
    if (byte >= 0x40 && byte <= 0x7E) {
      seq.final = uint8_t(byte);
      return pressed(to_press(seq));
    }
    if (byte < 0x20 || byte > 0x7E) return restart_with(uint8_t(byte));
    if (is_dollar_key(seq, uint8_t(byte))) return finish_dollar_key(feed, seq, to_press);
    absorb(seq, uint8_t(byte));
  }
}

bool is_continuation(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// After CSI M: the three bytes of a mouse report, which come in one write
// with it; in the UTF-8 form a value beyond 95 takes two bytes. Without a
// byte in that write, CSI M is a key (F1 on the FreeBSD console).
Step read_mouse_report(const ByteFeed& feed) {
  int values = 0;
  bool in_character = false;  // the last value began with a UTF-8 lead byte
  for (;;) {
    const int byte = next_in_same_write(feed);
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut) return pressed(values == 0 ? kUnlistedKey : kSkipped);
    if (in_character && is_continuation(byte)) {
      in_character = false;
    } else if (values == 3) {
      return pressed_before(kSkipped, uint8_t(byte));  // the report ended with a lone lead byte
    } else {
      ++values;
      in_character = byte >= 0xC2 && byte <= 0xDF;
    }
    if (values == 3 && !in_character) return pressed(kSkipped);
  }
}

// After ESC [ O and a parameter or an intermediate byte: a key of a
// terminal that puts its modifier there, as older ones do after SS3
// (terminology's Alt+F1, ESC [ O 3 P). No row of ours names it.
KeyPress after_focus_out_press(const Sequence& seq) {
  return unlisted_press(seq.count >= 2 ? seq.params[1] : seq.params[0]);
}

// After CSI O: focus out, which comes alone, since no key reaches a terminal
// without the focus. A final byte with it makes a key of a few terminals
// (ESC [ O F, End on one, ESC [ O P, F6 on another), and so does a
// parameter or an intermediate byte, which begins one sequence read whole;
// any other byte is the next press.
Step read_focus_out(const ByteFeed& feed) {
  const int byte = next_in_same_write(feed);
  if (byte == kFeedFailed) return failed();
  if (byte == kFeedTimedOut) return pressed(kSkipped);
  if (byte >= 0x40 && byte <= 0x7E) return pressed(kUnlistedKey);
  if (byte >= 0x20 && byte <= 0x3F) return read_sequence(feed, byte, after_focus_out_press);
  return pressed_before(kSkipped, uint8_t(byte));
}

// A CSI sequence from its first byte after the introducer.
Step read_csi(const ByteFeed& feed, int byte) {
  if (byte == '[') {
    // The Linux console's F1..F5, ESC [ [ A..E; alone, a key of the FreeBSD
    // console.
    const int next = next_in_sequence(feed);
    if (next == kFeedTimedOut) return pressed(kUnlistedKey);
    return read_sequence(feed, next, console_press);
  }
  if (byte == kX10Mouse) return read_mouse_report(feed);
  if (byte == 'O') return read_focus_out(feed);
  return read_sequence(feed, byte, csi_press);
}

constexpr uint8_t kC1StringTerminator = 0x9C;

// A control string from its first byte: skipped up to BEL or ST, as ESC \ ,
// the byte 9C or its UTF-8 form C2 9C (never a 9C inside another UTF-8
// character of a title). Any other byte after an ESC in it breaks the
// string off, and that ESC begins the next press.
Step read_string(const ByteFeed& feed, int byte) {
  int continuations = 0;  // bytes still due to the UTF-8 character begun
  bool after_c2 = false;
  for (;; byte = next_in_sequence(feed)) {
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut || byte == kBel) return pressed(kSkipped);
    if (byte == kC1StringTerminator && (continuations == 0 || after_c2)) return pressed(kSkipped);
    if (byte == kEsc) {
      const int after = next_in_sequence(feed);
      if (after == '\\') return pressed(kSkipped);
      if (after == kFeedFailed) return failed();
      return restart_with(kEsc, after);
    }
    after_c2 = byte == 0xC2;
    if (is_continuation(byte) && continuations > 0) {
      --continuations;
    } else {
      const Utf8Lead* form = utf8_lead(byte);
      continuations = form == nullptr ? 0 : form->follow;
    }
  }
}

// ---- introducers ------------------------------------------------------------------

// What an introducer begins: a CSI or an SS3 sequence, or a control string.
enum class Form : uint8_t { kCsi, kSs3, kString };

// The byte after ESC that introduces a sequence or a control string, and
// the C1 control that stands for both: CSI, SS3, and the control strings
// DCS (status strings, terminal identity, key definitions), SOS, OSC
// (colours, titles, clipboard), PM and APC (graphics answers). Every
// control string is a reply, skipped whole.
struct Introducer {
  uint8_t esc_form;
  uint8_t c1;
  Form form;
};

constexpr Introducer kIntroducers[] = {
    {'[', 0x9B, Form::kCsi},    {'O', 0x8F, Form::kSs3},    {'P', 0x90, Form::kString},
    {'X', 0x98, Form::kString}, {']', 0x9D, Form::kString}, {'^', 0x9E, Form::kString},
    {'_', 0x9F, Form::kString},
};

const Introducer* find_introducer(int byte, uint8_t Introducer::*form_of_byte) {
  const auto it = std::ranges::find(
      kIntroducers, byte, [form_of_byte](const Introducer& i) { return int(i.*form_of_byte); });
  return it == std::end(kIntroducers) ? nullptr : &*it;
}

// What an introducer begins, from the first byte after it.
Step read_introduced(const ByteFeed& feed, Form form, int byte) {
  if (form == Form::kSs3) return read_sequence(feed, byte, ss3_press);
  if (form == Form::kCsi) return read_csi(feed, byte);
  return read_string(feed, byte);
}

// After ESC and an introducer. The introducer alone is the key typed with
// Alt, as a console sends it.
Step decode_introduced(const ByteFeed& feed, const Introducer& introducer) {
  const int byte = next_in_sequence(feed);
  if (byte == kFeedTimedOut) return with_alt(pressed(ascii_press(introducer.esc_form)));
  if (byte == kFeedFailed) return failed();
  return read_introduced(feed, introducer.form, byte);
}

// A C1 control, as a byte or a UTF-8 character, begins what its ESC form
// begins. With nothing after it in the same write, or a byte no sequence
// goes on with, it is the byte's own key, as any byte above 127.
Step decode_c1(const ByteFeed& feed, uint8_t c1) {
  const KeyPress alone{Key::kUnknown, 0, c1};
  const Introducer* introducer = find_introducer(c1, &Introducer::c1);
  if (introducer == nullptr) return pressed(alone);
  const int byte = next_in_same_write(feed);
  if (byte == kFeedFailed) return failed();
  if (byte == kFeedTimedOut) return pressed(alone);
  if (introducer->form != Form::kString && (byte < 0x20 || byte > 0x7E)) {
    return pressed_before(alone, uint8_t(byte));
  }
  return read_introduced(feed, introducer->form, byte);
}

// ---- UTF-8 characters -------------------------------------------------------------

Step decode_utf8(const ByteFeed& feed, uint8_t lead) {
  const KeyPress alone{Key::kUnknown, 0, lead};  // a byte that begins no valid sequence
  const Utf8Lead* form = utf8_lead(lead);
  if (form == nullptr) return pressed(alone);
  uint32_t code = lead & (0x3F >> form->follow);
  int low = form->low, high = form->high;
  for (int i = 0; i < form->follow; ++i) {
    const int byte = next_in_same_write(feed);
    if (byte == kFeedFailed) return failed();
    if (byte < low || byte > high) return pressed(alone);  // also a timeout
    code = code << 6 | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return code <= 0xFF ? decode_c1(feed, uint8_t(code))
                      : pressed({Key::kUnknown, 0, character_byte(code)});
}

Step decode_plain(const ByteFeed& feed, uint8_t byte) {
  if (byte < 0x80) return pressed(ascii_press(byte));
  return byte <= 0x9F ? decode_c1(feed, byte) : decode_utf8(feed, byte);
}

// After an ESC, given the byte that followed it: the Esc key alone, a
// sequence, or the next key with Alt. `nested` stops at two ESCs: ESC ESC ESC
// is Alt+Esc with the third consumed.
Step decode_escape(const ByteFeed& feed, int byte, bool nested) {
  if (byte == kFeedFailed) return failed();
  if (byte == kFeedTimedOut) return pressed(ascii_press(kEsc));
  if (const Introducer* introducer = find_introducer(byte, &Introducer::esc_form)) {
    return decode_introduced(feed, *introducer);
  }
  if (byte == kEsc) {
    return nested ? with_alt(pressed(ascii_press(kEsc)))
                  : with_alt(decode_escape(feed, next_in_same_write(feed), true));
  }
  return with_alt(decode_plain(feed, uint8_t(byte)));
}

}  // namespace

std::optional<KeyPress> decode_key(const ByteFeed& feed, CarriedByte& carried) {
  int byte = carried.byte != kNoCarriedByte ? carried.byte : feed.next(feed.context, -1);
  carried.byte = kNoCarriedByte;
  int follower = kNoFollower;
  for (;;) {
    if (byte < 0) return std::nullopt;
    Step step;
    if (byte == kEsc) {
      step =
          decode_escape(feed, follower != kNoFollower ? follower : next_in_same_write(feed), false);
    } else {
      step = decode_plain(feed, uint8_t(byte));
    }
    if (step.kind == Step::kFailed) return std::nullopt;
    if (step.kind == Step::kPress) {
      carried.byte = step.carried;
      return step.press;
    }
    byte = step.restart;
    follower = step.follower;
  }
}
