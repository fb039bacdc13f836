// The key capabilities of the system's terminfo database, read through
// infocmp, and what the key decoder makes of each one that is a single CSI
// or SS3 sequence. Shared by the database test and the program that counts
// the keys the decoder reads right.
#pragma once

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "key_decode.h"
#include "key_result.h"
#include "scripted_feed.h"

namespace terminfo {

struct Capability {
  std::string name;   // kf1, kcuu1, kDC5...
  std::string bytes;  // what the terminal sends
};

struct Entry {
  std::string name;  // the entry's first name, as infocmp shows it
  std::vector<Capability> keys;
};

// The whole output of a command; empty when it cannot run.
inline std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The names of every entry in the database's directories, from toe.
inline std::vector<std::string> entry_names(const std::string& directories = "-a") {
  std::set<std::string> names;
  for (const std::string& line : lines_of(command_output("toe " + directories + " 2>/dev/null"))) {
    std::string name = line.substr(0, line.find('\t'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) names.insert(name);
  }
  return {names.begin(), names.end()};
}

// A string capability as infocmp writes it (\E, ^X, \, octal...) in bytes.
// A \0 stands for the byte 0x80, as terminfo has it.
inline std::string unescape(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const char d = text[++i];
      bytes += d == '?' ? char(127) : char(d & 0x1F);
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      bytes += text[++i];
    } else if (c == '\\' && i + 1 < text.size()) {
      const char d = text[++i];
      if (d >= '0' && d <= '7') {
        int value = 0;
        int digits = 0;
        for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
          value = value * 8 + (text[i] - '0');
        }
        --i;
        bytes += value == 0 ? char(0x80) : char(value);
      } else {
        constexpr std::string_view kFrom = "Eenlrtbfs", kTo = "\x1b\x1b\n\n\r\t\b\f ";
        const size_t at = kFrom.find(d);
        bytes += at != std::string_view::npos ? kTo[at] : d;
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// One entry's key capabilities: infocmp -1 -x lists one capability a line.
inline Entry read_entry(const std::string& name) {
  Entry entry;
  const std::string text = command_output("infocmp -1 -x '" + name + "' 2>/dev/null");
  for (const std::string& line : lines_of(text)) {
    if (entry.name.empty() && !line.empty() && line[0] != '#' && line[0] != '\t') {
      entry.name = line.substr(0, line.find_first_of("|,"));
    }
    if (line.size() < 4 || line[0] != '\t' || line[1] != 'k' || line.back() != ',') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entry.keys.push_back({line.substr(1, equals - 1), unescape(std::string_view(line).substr(
                                                          equals + 1, line.size() - equals - 2))});
  }
  return entry;
}

// Every named entry, read a few at a time; an entry's aliases give it once.
inline std::vector<Entry> read_entries(const std::vector<std::string>& names) {
  std::vector<Entry> entries(names.size());
  std::mutex lock;
  size_t next = 0;
  auto work = [&] {
    for (;;) {
      size_t i = 0;
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (next == names.size()) return;
        i = next++;
      }
      entries[i] = read_entry(names[i]);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
  std::set<std::string> seen;
  std::vector<Entry> unique;
  for (Entry& e : entries) {
    if (!e.name.empty() && seen.insert(e.name).second) unique.push_back(std::move(e));
  }
  return unique;
}

// The introducer a sequence begins with, as its 7-bit final character ('['
// or 'O'), and its length; 0 when it begins with neither.
inline std::pair<char, size_t> introducer_of(std::string_view s) {
  if (s.size() >= 2 && s[0] == '\x1b' && (s[1] == '[' || s[1] == 'O')) return {s[1], 2};
  if (!s.empty() && s[0] == '\x9b') return {'[', 1};
  if (!s.empty() && s[0] == '\x8f') return {'O', 1};
  return {0, 0};
}

inline bool in(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// Whether the bytes are exactly one complete CSI or SS3 sequence: parameter
// bytes, intermediate bytes and a final byte, the Linux console's CSI [ and
// a letter, or rxvt's CSI number $.
inline bool is_single_sequence(std::string_view s) {
  const auto [introducer, length] = introducer_of(s);
  if (introducer == 0) return false;
  std::string_view rest = s.substr(length);
  if (introducer == '[' && rest.size() == 2 && rest[0] == '[' && in(rest[1], 0x40, 0x7E)) {
    return true;
  }
  if (introducer == '[' && rest.size() >= 2 && rest.back() == '$' &&
      rest.find_first_not_of("0123456789") == rest.size() - 1) {
    return true;
  }
  size_t i = 0;
  while (i < rest.size() && in(rest[i], 0x30, 0x3F)) ++i;
  while (i < rest.size() && in(rest[i], 0x20, 0x2F)) ++i;
  return i + 1 == rest.size() && in(rest[i], 0x40, 0x7E);
}

// The capabilities that name what a terminal reports, not a key.
inline bool is_report_capability(std::string_view name) {
  return name == "kmous" || name == "kxIN" || name == "kxOUT";
}

// The result a key capability's sequence should give: the keypad's
// character for SS3 and a keypad letter, 8 for Backspace, 13 for the keypad's
// Enter, 0 for every other key (function, cursor and editing keys, which
// carry no character), and no result for what the terminal reports.
inline std::string expected_result(std::string_view name, std::string_view bytes) {
  constexpr std::string_view kLetters = "pqrstuvwxyjklmnoXM";
  constexpr std::string_view kCharacters = "0123456789*+,-./=\r";
  const auto [introducer, length] = introducer_of(bytes);
  if (introducer == 'O' && bytes.size() == length + 1) {
    const size_t at = kLetters.find(bytes.back());
    if (at != std::string_view::npos) return std::to_string(int(kCharacters[at]));
  }
  if (is_report_capability(name)) return "skip";
  if (name == "kbs") return "8";
  if (name == "kent") return "13";
  return "0";
}

// A sequence of parameter bytes and a final byte, in its parts.
struct Parts {
  char introducer = 0;  // '[' or 'O'
  std::string_view parameters;
  char final = 0;
};

inline std::optional<Parts> parts_of(std::string_view s) {
  const auto [introducer, length] = introducer_of(s);
  if (introducer == 0 || s.size() == length) return std::nullopt;
  const std::string_view parameters = s.substr(length, s.size() - length - 1);
  if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) return std::nullopt;
  return Parts{introducer, parameters, s.back()};
}

inline bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// No parameters, a modifier after 1 (1 ; m), or, after SS3, the modifier
// alone: the forms a key without a number takes.
inline bool plain_or_modified(const Parts& p) {
  const std::string_view q = p.parameters;
  if (q.empty()) return true;
  if (q.substr(0, 2) == "1;" && all_digits(q.substr(2))) return true;
  return p.introducer == 'O' && all_digits(q);
}

inline bool is_keypad_centre(std::string_view, std::string_view bytes) {
  const std::optional<Parts> p = parts_of(bytes);
  if (!p) return false;
  if (p->final == 'E' || (p->introducer == '[' && p->final == 'G')) return plain_or_modified(*p);
  return p->introducer == '[' && p->parameters == "218" && p->final == 'z';
}

inline bool is_focus_report(std::string_view, std::string_view bytes) {
  const std::optional<Parts> p = parts_of(bytes);
  return p && p->introducer == '[' && p->parameters.empty() && (p->final == 'I' || p->final == 'O');
}

inline bool is_mouse_report_start(std::string_view name, std::string_view) {
  return name == "kmous";
}

// The CSI forms of the cursor, editing and function keys, which carry no
// character: a final letter of theirs (CSI M alone is the FreeBSD console's
// F1), a number before '~', or the Sun keyboard's number before 'z'.
inline bool is_character_key_as_csi(std::string_view name, std::string_view bytes) {
  const std::optional<Parts> p = parts_of(bytes);
  constexpr std::string_view kFinalsWithoutCharacter = "ABCDFHMPQRS~z";
  return (name == "kbs" || name == "kent") && p && p->introducer == '[' &&
         kFinalsWithoutCharacter.find(p->final) != std::string_view::npos;
}

// Why a sequence gives another result than its capability's: it is also a
// reply, or its form is another key's, and the decoder takes it as that.
// Each rule covers every sequence of its form, whichever terminal sends it.
struct Rule {
  std::string_view reason;
  std::string_view result;  // what the decoder gives
  bool (*covers)(std::string_view name, std::string_view bytes);
};

inline constexpr Rule kRules[] = {
    {"keypad 5 without Num Lock, in any modifier form, ends no wait: CSI E, SS3 E, CSI G, "
     "CSI 1 ; m E, the Sun keyboard's CSI 218 z (also F5, F20 or PgDn on a few terminals)",
     "skip", is_keypad_centre},
    {"CSI I and CSI O are focus reports (also PgUp, F3, Insert or F14 on a few terminals)", "skip",
     is_focus_report},
    {"the start of a mouse report (kmous) alone, without the report's bytes, is a key", "0",
     is_mouse_report_start},
    {"Backspace or the keypad's Enter sent as the CSI sequence of a key that carries no "
     "character (Left, End, the FreeBSD console's F1, a Sun key): that key decides",
     "0", is_character_key_as_csi},
};

// The rule that changes what a capability's sequence gives, or nullptr.
inline const Rule* rule_for(std::string_view name, std::string_view bytes) {
  const std::string expected = expected_result(name, bytes);
  for (const Rule& rule : kRules) {
    if (rule.result != expected && rule.covers(name, bytes)) return &rule;
  }
  return nullptr;
}

// One press through the decoder, with a byte carried over when the decoder
// takes one (carried bytes are never negative); the decoder without carried
// bytes is called as it is, so that the count can be made of it as well.
template <typename Carried>
std::optional<KeyPress> decode_one(std::optional<KeyPress> (*decode)(const ByteFeed&, Carried&),
                                   const ByteFeed& feed, bool& carried_on) {
  Carried carried;
  const std::optional<KeyPress> press = decode(feed, carried);
  carried_on = carried.byte >= 0;
  return press;
}

inline std::optional<KeyPress> decode_one(std::optional<KeyPress> (*decode)(const ByteFeed&),
                                          const ByteFeed& feed, bool& carried_on) {
  carried_on = false;
  return decode(feed);
}

struct Decoded {
  std::string result;  // a code, "skip" or "fail"
  size_t taken = 0;    // bytes the press took
};

// What the decoder makes of one press sent alone: its result as key_result()
// gives it.
inline Decoded decode_alone(std::string_view bytes) {
  scripted::Feed sent;  // the bytes, then nothing more
  sent.events = scripted::events_of(bytes);
  bool carried_on = false;
  const std::optional<KeyPress> press =
      decode_one(&decode_key, scripted::byte_feed(sent), carried_on);
  Decoded d{"fail", sent.bytes_read - (carried_on ? 1 : 0)};
  if (press) {
    const std::optional<int32_t> code = key_result(*press);
    d.result = code ? std::to_string(*code) : "skip";
  }
  return d;
}

// The bytes as C escapes, for messages.
inline std::string printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      text += "\\E";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace terminfo
