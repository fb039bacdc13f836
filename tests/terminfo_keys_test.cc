// Every key that a terminal of the terminfo database sends as a CSI or SS3
// sequence, decoded from memory: it ends the wait with the key's code. The
// database is Debian's ncurses-term (with the entries of ncurses-base).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "terminfo_keys.h"

namespace {

using namespace std::string_view_literals;

// The only sequences that give another result than their capability's: each
// is also a reply, or another key's sequence, and the decoder takes it as
// that.
struct Exception {
  std::string_view bytes;
  std::string_view result;  // what the decoder gives
  std::string_view reason;
};

constexpr Exception kExceptions[] = {
    {"\x1b[I", "skip",
     "focus in; the FreeBSD console's old keyboard sends it for PgUp, a few terminals for Insert "
     "or F14"},
    {"\x1b[O", "skip", "focus out; the FreeBSD console's old keyboard sends it for F3"},
    {"\x1b[M", "0",
     "the start of a mouse report (kmous); alone, without the report's bytes, F1 of the FreeBSD "
     "console, and on an old terminal the keypad's Enter"},
    {"\x9b"
     "M",
     "0", "the start of a mouse report (kmous) in 8-bit form; alone a key"},
    {"\x1b[>M", "0", "the start of a mouse report (kmous) of xterm's SCO keys; alone a key"},
    {"\x1b[E", "skip",
     "keypad 5 without Num Lock, which ends no wait; the same bytes are F20 or the keypad's "
     "centre on older terminals"},
    {"\x1bOE", "skip", "keypad 5 without Num Lock in application mode; F5 on older terminals"},
    {"\x8f"
     "E",
     "skip", "keypad 5 without Num Lock in application mode, in 8-bit form"},
    {"\x1b[1;2E", "skip", "Shift and keypad 5 without Num Lock"},
    {"\x1b[G", "skip",
     "keypad 5 without Num Lock on the Linux console; the FreeBSD console's PgDn"},
    {"\x1b[D", "0", "Left, which one terminal sends for Backspace"},
    {"\x1b[8~", "0", "End, which one terminal sends for the keypad's Enter"},
    {"\x9b"
     "8~",
     "0", "End in 8-bit form, the same terminal's Enter"},
    {"\x1b[250z", "0", "a key of the Sun keyboard's numbering, one terminal's keypad Enter"},
};

TEST(TerminfoKeys, EveryCsiAndSs3KeyGivesItsCode) {
  // The exceptions are those of this database; another system's differs.
  if (terminfo::command_output("dpkg-query -W -f='${db:Status-Status}' ncurses-term 2>/dev/null") !=
      "installed") {
    GTEST_SKIP() << "Debian's ncurses-term is not installed (apt-get install ncurses-term): the "
                    "terminals' keys are not checked";
  }
  const std::vector<terminfo::Entry> entries = terminfo::read_entries(terminfo::entry_names());
  std::map<std::string_view, int> used;
  int checked = 0;
  for (const terminfo::Entry& entry : entries) {
    for (const terminfo::Capability& key : entry.keys) {
      if (!terminfo::is_single_sequence(key.bytes)) continue;
      ++checked;
      const auto exception =
          std::ranges::find(kExceptions, std::string_view(key.bytes), &Exception::bytes);
      std::string want = terminfo::expected_result(key.name, key.bytes);
      if (exception != std::end(kExceptions) && want != exception->result) {
        want = exception->result;
        ++used[exception->bytes];
      }
      const terminfo::Decoded got = terminfo::decode_alone(key.bytes);
      EXPECT_EQ(got.result, want) << entry.name << " " << key.name << "="
                                  << terminfo::printable(key.bytes);
      EXPECT_EQ(got.taken, key.bytes.size())
          << entry.name << " " << key.name << "=" << terminfo::printable(key.bytes);
    }
  }
  EXPECT_GT(checked, 0) << "no key capability is a CSI or SS3 sequence";
  for (const Exception& e : kExceptions) {
    EXPECT_GT(used[e.bytes], 0) << terminfo::printable(e.bytes) << " is no exception any more";
  }
}

}  // namespace
