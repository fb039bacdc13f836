// Counts the distinct key sequences of the terminfo database that begin with
// CSI or SS3 (ESC [ or ESC O; the 8-bit forms apart) and how many of them
// the key decoder reads as their key's code, the whole sequence as one
// press: over every entry, and over the terminals in use today. A sequence
// counts when it gives the code of every capability that has it; the
// capabilities of reports (mouse, focus) are left out. Of the others, it
// counts how many each rule of terminfo_keys.h accounts for, and how many
// no rule does.
//
//   build/tests/terminfo_key_count
//
// It takes the decoder with or without carried bytes, so the same file
// counts for the decoder of an earlier commit too:
//
//   g++ -std=c++20 -O1 -I OTHER/src -I tests tests/terminfo_key_count.cc
//     OTHER/src/key_decode.cc OTHER/src/key_result.cc -o count && ./count
//
// (one line), where OTHER holds that commit's tree.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "terminfo_keys.h"

namespace {

// Terminals in use or emulated today, by an entry name each.
const std::vector<std::string> kCurrentTerminals = {
    "xterm",
    "xterm-256color",
    "rxvt-unicode",
    "rxvt-unicode-256color",
    "st",
    "st-256color",
    "linux",
    "cons25",
    "pccon",
    "wsvt25",
    "screen",
    "screen-256color",
    "tmux",
    "tmux-256color",
    "vte",
    "vte-256color",
    "gnome",
    "konsole",
    "konsole-256color",
    "kitty",
    "alacritty",
    "mlterm",
    "putty",
    "putty-256color",
    "mintty",
    "nsterm",
    "mosh",
    "iTerm2.app",
    "ms-terminal",
    "vscode",
    "xfce",
    "terminator",
    "termite",
    "hterm",
    "Eterm",
    "mrxvt",
    "teraterm",
    "terminology",
    "vt220",
};

struct Count {
  size_t entries = 0;
  size_t sequences = 0;
  size_t right = 0;
  std::map<const terminfo::Rule*, size_t> by_rule;  // sequences a rule explains
  size_t unexplained = 0;  // complete sequences neither right nor under a rule
  size_t incomplete = 0;   // the others, no complete sequence alone
};

// What one distinct sequence came to over every capability that has it.
struct Verdict {
  bool right = true;        // every capability got its code
  bool explained = true;    // every capability got its code or its rule's result
  bool incomplete = false;  // a prefix of a sequence, or one with bytes after it
  std::set<const terminfo::Rule*> rules;
};

// Per distinct sequence: whether every capability that has it got its code,
// and otherwise the rules that account for it.
Count count(const std::vector<terminfo::Entry>& entries, bool eight_bit) {
  std::map<std::string, Verdict> verdicts;
  for (const terminfo::Entry& entry : entries) {
    for (const terminfo::Capability& key : entry.keys) {
      if (terminfo::is_report_capability(key.name)) continue;
      const bool seven = key.bytes.rfind("\x1b[", 0) == 0 || key.bytes.rfind("\x1bO", 0) == 0;
      const bool eight = !key.bytes.empty() && (key.bytes[0] == '\x9b' || key.bytes[0] == '\x8f');
      if (!(eight_bit ? eight : seven)) continue;
      const terminfo::Decoded got = terminfo::decode_alone(key.bytes);
      const bool whole = got.taken == key.bytes.size();
      const bool ok = whole && got.result == terminfo::expected_result(key.name, key.bytes);
      Verdict& v = verdicts[key.bytes];
      v.right = v.right && ok;
      if (ok) continue;
      const terminfo::Rule* rule = terminfo::rule_for(key.name, key.bytes);
      if (rule != nullptr && whole && got.result == rule->result) {
        v.rules.insert(rule);
      } else if (!terminfo::is_single_sequence(key.bytes)) {
        v.incomplete = true;
      } else {
        v.explained = false;
      }
    }
  }
  Count c;
  c.entries = entries.size();
  c.sequences = verdicts.size();
  for (const auto& [bytes, v] : verdicts) {
    if (v.right) {
      ++c.right;
    } else if (v.incomplete) {
      ++c.incomplete;
    } else if (!v.explained) {
      ++c.unexplained;
    } else {
      for (const terminfo::Rule* rule : v.rules) ++c.by_rule[rule];
    }
  }
  return c;
}

void report(const char* scope, const std::vector<terminfo::Entry>& entries) {
  const Count seven = count(entries, false);
  const Count eight = count(entries, true);
  std::printf(
      "%s: %zu entries, %zu distinct CSI/SS3 key sequences, %zu decode to their key's "
      "code; in 8-bit form %zu, %zu of them\n",
      scope, seven.entries, seven.sequences, seven.right, eight.sequences, eight.right);
  for (const terminfo::Rule& rule : terminfo::kRules) {
    const auto in = [&rule](const Count& c) {
      const auto it = c.by_rule.find(&rule);
      return it == c.by_rule.end() ? size_t(0) : it->second;
    };
    std::printf("  %zu (8-bit %zu) under the rule: %.*s\n", in(seven), in(eight),
                int(rule.reason.size()), rule.reason.data());
  }
  std::printf("  %zu (8-bit %zu) not one complete sequence alone (a prefix, or bytes after one)\n",
              seven.incomplete, eight.incomplete);
  std::printf("  %zu (8-bit %zu) complete, and neither their key's code nor under a rule\n",
              seven.unexplained, eight.unexplained);
}

}  // namespace

int main() {
  const std::vector<std::string> names = terminfo::entry_names();
  if (names.empty()) {
    std::fprintf(stderr, "no terminfo database found (toe lists nothing)\n");
    return 1;
  }
  report("the whole database", terminfo::read_entries(names));
  report("terminals in use today", terminfo::read_entries(kCurrentTerminals));
  return 0;
}
