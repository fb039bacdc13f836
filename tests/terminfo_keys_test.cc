// Every key that a terminal of the terminfo database sends as a CSI or SS3
// sequence, decoded from memory: it ends the wait with the key's code, or
// gives what a rule of terminfo_keys.h says. The database is every entry toe
// lists: Debian's ncurses-term and ncurses-base, and whatever other packages
// put there (kitty-terminfo, foot-terminfo).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "terminfo_keys.h"

namespace {

using namespace std::string_view_literals;

TEST(TerminfoKeys, EveryCsiAndSs3KeyGivesItsCode) {
  // The rules must each cover a key: ncurses-term holds the terminals that
  // send them.
  if (terminfo::command_output("dpkg-query -W -f='${db:Status-Status}' ncurses-term 2>/dev/null") !=
      "installed") {
    GTEST_SKIP() << "Debian's ncurses-term is not installed (apt-get install ncurses-term): the "
                    "terminals' keys are not checked";
  }
  const std::vector<terminfo::Entry> entries = terminfo::read_entries(terminfo::entry_names());
  std::map<const terminfo::Rule*, int> used;
  int checked = 0;
  for (const terminfo::Entry& entry : entries) {
    for (const terminfo::Capability& key : entry.keys) {
      if (!terminfo::is_single_sequence(key.bytes)) continue;
      ++checked;
      std::string want = terminfo::expected_result(key.name, key.bytes);
      if (const terminfo::Rule* rule = terminfo::rule_for(key.name, key.bytes)) {
        want = rule->result;
        ++used[rule];
      }
      const terminfo::Decoded got = terminfo::decode_alone(key.bytes);
      EXPECT_EQ(got.result, want) << entry.name << " " << key.name << "="
                                  << terminfo::printable(key.bytes);
      EXPECT_EQ(got.taken, key.bytes.size())
          << entry.name << " " << key.name << "=" << terminfo::printable(key.bytes);
    }
  }
  EXPECT_GT(checked, 0) << "no key capability is a CSI or SS3 sequence";
  for (const terminfo::Rule& rule : terminfo::kRules) {
    EXPECT_GT(used[&rule], 0) << "no key falls under the rule any more: " << rule.reason;
  }
}

}  // namespace
