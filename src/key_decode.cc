#include "key_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr KeyPress kSkipped{Key::kUnknown, 0, 0};  // a sequence that names no key

constexpr int kNoFollower = -100;  // not a feed result

// What decoding from one first byte came to. kRestart: a byte that cannot
// belong to a sequence broke it off; the broken sequence is dropped and that
// byte begins the next press. An ESC that broke off a control string comes
// with the feed result read after it, its follower.
struct Step {
  enum Kind : uint8_t { kPress, kFailed, kRestart } kind = kFailed;
  KeyPress press;
  uint8_t restart = 0;
  int follower = kNoFollower;
};

constexpr Step pressed(KeyPress press) {
  return {Step::kPress, press};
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

int next_soon(const ByteFeed& feed) {
  return feed.next(feed.context, kSequencePauseMs);
}

// A further byte of a sequence that has begun: its sender has already
// committed to the rest, which a slow link may hold back for a while.
int next_in_sequence(const ByteFeed& feed) {
  return feed.next(feed.context, kSequenceGapMs);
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

// ---- UTF-8 --------------------------------------------------------------------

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

Step decode_utf8(const ByteFeed& feed, uint8_t lead) {
  const KeyPress alone{Key::kUnknown, 0, lead};  // a byte that begins no valid sequence
  const auto form = std::ranges::find_if(
      kUtf8Leads, [lead](const Utf8Lead& f) { return f.first <= lead && lead <= f.last; });
  if (form == std::end(kUtf8Leads)) return pressed(alone);
  uint32_t code = lead & (0x3F >> form->follow);
  int low = form->low, high = form->high;
  for (int i = 0; i < form->follow; ++i) {
    const int byte = next_soon(feed);
    if (byte == kFeedFailed) return failed();
    if (byte < low || byte > high) return pressed(alone);  // also a timeout
    code = code << 6 | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return pressed({Key::kUnknown, 0, character_byte(code)});
}

Step decode_plain(const ByteFeed& feed, uint8_t byte) {
  return byte < 0x80 ? pressed(ascii_press(byte)) : decode_utf8(feed, byte);
}

// ---- CSI and SS3 sequences ----------------------------------------------------

// Parameters beyond this are no key's; it still holds every code point.
constexpr uint32_t kParameterCap = 9'999'999;

// What a sequence held, in a fixed size however long it runs: only the first
// three numeric parameters matter for keys, and of the subparameters only the
// event type after the modifiers; the rest is counted away.
struct Sequence {
  uint32_t params[3] = {0, 0, 0};  // 0 also stands for an empty parameter
  uint8_t count = 1;               // parameters seen, saturating at 4
  uint8_t subparam = 0;            // ':' seen in this parameter, saturating at 2
  uint8_t event = 0;               // after the modifiers: 1 press, 2 repeat, 3 release
  bool intermediate = false;       // an intermediate byte was seen
  bool odd = false;                // something no key sequence uses
  uint8_t final = 0;
};

constexpr uint8_t kReleaseEvent = 3;

void absorb(Sequence& seq, uint8_t byte) {
  if (byte < 0x30) {  // intermediate; the only one keys use is rxvt's lone '$'
    seq.odd = seq.odd || seq.intermediate || byte != '$';
    seq.intermediate = true;
  } else if (seq.intermediate || byte > ';') {  // parameter after intermediate, or < = > ?
    seq.odd = true;
  } else if (byte == ';') {
    seq.count = uint8_t(std::min(seq.count + 1, 4));
    seq.subparam = 0;
  } else if (byte == ':') {
    seq.subparam = uint8_t(std::min(seq.subparam + 1, 2));
  } else if (seq.subparam == 0 && seq.count <= 3) {
    uint32_t& param = seq.params[seq.count - 1];
    param = std::min(param * 10 + uint32_t(byte - '0'), kParameterCap);
  } else if (seq.subparam == 1 && seq.count == 2) {
    seq.event = uint8_t(std::min(seq.event * 10 + (byte - '0'), 99));
  }
}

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
constexpr Final kSs3Finals[] = {
    {'a', Key::kUp, kModCtrl, 0},     {'b', Key::kDown, kModCtrl, 0},  // rxvt
    {'c', Key::kRight, kModCtrl, 0},  {'d', Key::kLeft, kModCtrl, 0},
    {'p', Key::kPad0, 0, '0'},        {'q', Key::kPad1, 0, '1'},  // application keypad
    {'r', Key::kPad2, 0, '2'},        {'s', Key::kPad3, 0, '3'},
    {'t', Key::kPad4, 0, '4'},        {'u', Key::kPad5, 0, '5'},
    {'v', Key::kPad6, 0, '6'},        {'w', Key::kPad7, 0, '7'},
    {'x', Key::kPad8, 0, '8'},        {'y', Key::kPad9, 0, '9'},
    {'j', Key::kPadMultiply, 0, '*'}, {'k', Key::kPadAdd, 0, '+'},
    {'m', Key::kPadSubtract, 0, '-'}, {'n', Key::kPadDecimal, 0, '.'},
    {'o', Key::kPadDivide, 0, '/'},   {'M', Key::kEnter, 0, 13},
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

KeyPress numbered_press(const Sequence& seq) {
  const Final* f = find_final(kNumberFinals, seq.final);
  if (f == nullptr) return kSkipped;
  const auto it = std::ranges::find(kNumberedKeys, seq.params[0], &Numbered::number);
  if (it == std::end(kNumberedKeys)) return kSkipped;
  return {it->key, uint8_t(it->modifiers | f->modifiers | modifiers_of(seq.params[1])), 0};
}

// ---- keys reported by code point ------------------------------------------------

// The keyboard protocol that reports keys as CSI code ; modifiers u gives the
// keypad keys codes of the private use area, the digits from 57399 on. The
// other private codes (lock and modifier keys alone, F13 and up, media keys)
// name no key that ends the wait.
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
KeyPress coded_press(uint32_t code, uint8_t modifiers) {
  if (code == 0 || code > 0x10FFFF) return kSkipped;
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

// A cursor-position report, CSI row ; column R, has the final of F3 with
// modifiers, CSI 1 ; m R. A first parameter beyond 1 is a row, never the
// key; row 1 cannot be told from the key, and an empty parameter is 1.
bool is_position_report(const Sequence& seq) {
  return seq.final == 'R' && seq.params[0] > 1;
}

KeyPress csi_press(const Sequence& seq) {
  if (seq.odd || seq.event == kReleaseEvent || is_position_report(seq)) return kSkipped;
  if (seq.final == 'u' && !seq.intermediate) {
    return coded_press(seq.params[0], modifiers_of(seq.params[1]));
  }
  // xterm's form for keys its plain encoding cannot tell apart.
  if (seq.final == '~' && seq.params[0] == 27 && seq.count == 3 && !seq.intermediate) {
    return coded_press(seq.params[2], modifiers_of(seq.params[1]));
  }
  const Final* f = find_final(kCommonFinals, seq.final);
  if (f == nullptr) f = find_final(kCsiFinals, seq.final);
  return f != nullptr ? final_press(*f, seq.params[1]) : numbered_press(seq);
}

KeyPress ss3_press(const Sequence& seq) {
  if (seq.odd) return kSkipped;
  // Older terminals put the modifier as the only parameter: ESC O 5 A.
  const uint32_t modifier = seq.count >= 2 ? seq.params[1] : seq.params[0];
  const Final* f = find_final(kCommonFinals, seq.final);
  if (f == nullptr) f = find_final(kSs3Finals, seq.final);
  return f != nullptr ? final_press(*f, modifier) : kSkipped;
}

KeyPress console_press(const Sequence& seq) {
  const Final* f = find_final(kConsoleFinals, seq.final);
  return seq.odd || seq.count > 1 || seq.params[0] != 0 || f == nullptr ? kSkipped
                                                                        : final_press(*f, 0);
}

using SequencePress = KeyPress (*)(const Sequence&);

// Reads a sequence from its first byte after the introducer to its final,
// keeping only what Sequence holds. A sequence cut off by a pause is skipped
// whole, except rxvt's Shift keys, whose '$' looks like an intermediate and so
// is only known to be the last byte when nothing follows it.
Step read_sequence(const ByteFeed& feed, int byte, SequencePress to_press) {
  Sequence seq;
  for (;; byte = next_in_sequence(feed)) {
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut) break;
    if (byte >= 0x40 && byte <= 0x7E) {
      seq.final = uint8_t(byte);
      return pressed(to_press(seq));
    }
    if (byte < 0x20 || byte > 0x7E) return restart_with(uint8_t(byte));
    absorb(seq, uint8_t(byte));
  }
  if (!seq.intermediate || seq.odd) return pressed(kSkipped);
  seq.intermediate = false;
  seq.final = '$';
  return pressed(to_press(seq));
}

// A mouse report in the oldest form, ESC [ M and three bytes of button and
// position that may take any value. Mouse records never count.
Step skip_mouse_report(const ByteFeed& feed) {
  for (int i = 0; i < 3; ++i) {
    const int byte = next_in_sequence(feed);
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut) break;
  }
  return pressed(kSkipped);
}

// After ESC and the introducer '[' or 'O'. The introducer alone is the key
// typed with Alt, as a console sends it.
Step decode_introduced(const ByteFeed& feed, uint8_t introducer) {
  const int byte = next_in_sequence(feed);
  if (byte == kFeedTimedOut) return with_alt(pressed(ascii_press(introducer)));
  if (introducer == 'O') return read_sequence(feed, byte, ss3_press);
  if (byte == '[') return read_sequence(feed, next_in_sequence(feed), console_press);
  if (byte == 'M') return skip_mouse_report(feed);
  return read_sequence(feed, byte, csi_press);
}

// The introducers of control strings: DCS, SOS, OSC, PM and APC.
bool is_string_introducer(int byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// After ESC and a string introducer: a report or a message from the terminal,
// never a key, skipped up to BEL or ESC \ (the string terminator). Any other
// byte after an ESC in it breaks the string off, and that ESC begins the next
// press. The introducer alone is the key typed with Alt.
Step decode_string(const ByteFeed& feed, uint8_t introducer) {
  int byte = next_in_sequence(feed);
  if (byte == kFeedTimedOut) return with_alt(pressed(ascii_press(introducer)));
  for (;; byte = next_in_sequence(feed)) {
    if (byte == kFeedFailed) return failed();
    if (byte == kFeedTimedOut || byte == kBel) return pressed(kSkipped);
    if (byte != kEsc) continue;
    const int after = next_in_sequence(feed);
    if (after == '\\') return pressed(kSkipped);
    if (after == kFeedFailed) return failed();
    return restart_with(kEsc, after);
  }
}

// After an ESC, given the byte that followed it: the Esc key alone, a
// sequence, or the next key with Alt. `nested` stops at two ESCs: ESC ESC ESC
// is Alt+Esc with the third consumed.
Step decode_escape(const ByteFeed& feed, int byte, bool nested) {
  if (byte == kFeedFailed) return failed();
  if (byte == kFeedTimedOut) return pressed(ascii_press(kEsc));
  if (byte == '[' || byte == 'O') return decode_introduced(feed, uint8_t(byte));
  if (is_string_introducer(byte)) return decode_string(feed, uint8_t(byte));
  if (byte == kEsc) {
    return nested ? with_alt(pressed(ascii_press(kEsc)))
                  : with_alt(decode_escape(feed, next_soon(feed), true));
  }
  return with_alt(decode_plain(feed, uint8_t(byte)));
}

}  // namespace

std::optional<KeyPress> decode_key(const ByteFeed& feed) {
  int byte = feed.next(feed.context, -1);
  int follower = kNoFollower;
  for (;;) {
    if (byte < 0) return std::nullopt;
    Step step;
    if (byte == kEsc) {
      step = decode_escape(feed, follower != kNoFollower ? follower : next_soon(feed), false);
    } else {
      step = decode_plain(feed, uint8_t(byte));
    }
    if (step.kind == Step::kFailed) return std::nullopt;
    if (step.kind == Step::kPress) return step.press;
    byte = step.restart;
    follower = step.follower;
  }
}
