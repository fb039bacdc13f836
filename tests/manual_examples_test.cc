// Every example of both manual pages, replayed at an interactive shell in a
// pseudo-terminal, with the built program as `rettangolo` on the PATH: what
// the terminal shows must be the example's text, byte for byte.
//
// An example is a no-fill block (.nf to .fi) of the page's examples section.
// Its bold text (\fB...\fP) at the end of a line is what is typed there,
// followed by Enter, once the text before it is on the screen. A comment
// line `.\" example-key BYTES` stands for a key that shows nothing: BYTES
// (with \r, \n, \t, \e, \\ and \xHH) are typed once the program's key wait
// has taken the terminal out of line mode.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_command.h"
#include "pty_session.h"

namespace {

// One line of an example: what the screen shows before the typed part, and
// what is typed (with Enter) or pressed (a key that shows nothing).
struct Step {
  std::string shown;  // the line's text up to what is typed
  std::string typed;  // typed at the end of the line, then Enter
  bool has_typed = false;
  std::optional<std::string> key;  // an example-key line
};

struct Example {
  int first_line = 0;  // in the page source, for messages
  std::vector<Step> steps;
};

// The bytes of an example-key comment, C escapes taken.
std::optional<std::string> key_bytes(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'e':
        bytes += '\x1b';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        const std::string hex(text.substr(i + 1, 2));
        char* end = nullptr;
        const long value = std::strtol(hex.c_str(), &end, 16);
        if (*end != '\0') return std::nullopt;
        bytes += char(value);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return bytes;
}

// The roff escapes an example may hold, and the text each one shows.
struct Escape {
  std::string_view name;  // after the backslash
  std::string_view shown;
};

constexpr Escape kEscapes[] = {
    {"(aq", "'"}, {"(dq", "\""}, {"e", "\\"}, {"-", "-"}, {"&", ""},
};

// A line of a no-fill block as the terminal shows it, the typed part apart:
// bold (\fB to \fP or \fR) at the end of the line. Only the escapes above
// are known; any other is an error, so that the test never compares against
// text the page does not show.
std::optional<Step> example_line(std::string_view line, std::string& error) {
  Step step;
  std::string* text = &step.shown;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      *text += line[i];
      continue;
    }
    const std::string_view rest = line.substr(i + 1);
    const auto known = std::ranges::find_if(
        kEscapes, [rest](const Escape& e) { return rest.starts_with(e.name); });
    if (known != std::end(kEscapes)) {
      *text += known->shown;
      i += known->name.size();
    } else if (rest.starts_with("fB") && !step.has_typed) {
      step.has_typed = true;
      text = &step.typed;
      i += 2;
    } else if ((rest.starts_with("fP") || rest.starts_with("fR")) && text == &step.typed &&
               rest.size() == 2) {
      text = &step.shown;
      i += 2;
    } else {
      error = "an escape out of place or unknown: \\" + std::string(rest.substr(0, 3));
      return std::nullopt;
    }
  }
  if (text == &step.typed) {
    error = "bold text left open";
    return std::nullopt;
  }
  return step;
}

struct Page {
  std::vector<Example> examples;
  std::string error;
};

// The heading of a .SH line, without its quotes.
std::string heading_of(std::string_view line) {
  std::string name(line.substr(3));
  while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.erase(0, 1);
  while (!name.empty() && name.back() == '"') name.pop_back();
  return name;
}

// One line inside a no-fill block, added to it as a step; an error message
// when the line is none the test can replay.
std::string add_step(Example& block, const std::string& line) {
  constexpr std::string_view kKey = ".\\\" example-key ";
  Step step;
  if (line.starts_with(kKey)) {
    step.key = key_bytes(std::string_view(line).substr(kKey.size()));
    if (!step.key) return "an example-key the test cannot read";
  } else if (line.starts_with('.') || line.starts_with('\'')) {
    return "a request inside an example: " + line;
  } else {
    std::string error;
    const std::optional<Step> shown = example_line(line, error);
    if (!shown) return error;
    step = *shown;
  }
  block.steps.push_back(step);
  return "";
}

// The no-fill blocks of the section `heading` (as on its .SH line).
Page read_examples(const std::string& path, const std::string& heading) {
  Page page;
  std::ifstream in(path);
  if (!in) page.error = "cannot read " + path;
  bool in_section = false;
  std::optional<Example> block;
  std::string line;
  for (int number = 1; page.error.empty() && std::getline(in, line); ++number) {
    std::string error;
    if (line.starts_with(".SH")) {
      if (block) error = "a block without .fi";
      in_section = heading_of(line) == heading;
    } else if (in_section && line == ".nf") {
      block = Example{number + 1, {}};
    } else if (in_section && line == ".fi") {
      if (!block) error = ".fi without .nf";
      if (block) page.examples.push_back(*block);
      block.reset();
    } else if (block) {
      error = add_step(*block, line);
    }
    if (!error.empty()) page.error = path + ":" + std::to_string(number) + ": " + error;
  }
  if (page.error.empty() && block) page.error = path + ": a block without .fi";
  return page;
}

bool on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A folder of its own for one example: the program as `rettangolo` (a
// script that runs the program's command, launcher included), and room for
// the files the example writes.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/rettangolo-examples-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir_ = name;
    std::ofstream script(dir_ + "/rettangolo");
    script << "#!/bin/sh\nexec";
    for (const std::string& word : program_command()) script << ' ' << shell_word(word);
    script << " \"$@\"\n";
    script.close();
    if (!script || chmod((dir_ + "/rettangolo").c_str(), 0755) != 0) dir_.clear();
  }
  ~Scratch() {
    if (!dir_.empty()) {
      const std::string command = "rm -rf " + shell_word(dir_);
      if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// An interactive dash in a pseudo-terminal set up as a terminal is by
// default (echo, line editing, output processing), started in `dir` with
// `dir` first on the PATH, so that what the test reads from it, carriage
// returns aside, is what a screen shows.
class Terminal {
 public:
  explicit Terminal(const std::string& dir) {
    const char* path = getenv("PATH");
    const PtyLaunch launch{
        .leader = Leader::kInteractiveDash,
        .deadline = std::chrono::seconds(30),
        .output_processing = true,
        .directory = dir,
        .environment = {{"PATH", dir + ":" + (path != nullptr ? path : "/usr/bin:/bin")}}};
    started_ = session_.start(launch);
  }

  bool started() const { return started_; }

  // Waits until the screen shows exactly `text`; false (the screen so far
  // kept) when it shows anything else or the deadline passes.
  bool wait_for_screen(const std::string& text) {
    const bool settled = session_.wait_until([&text](const std::string& output) {
      const std::string shown = screen_of(output);
      return shown.size() >= text.size() || text.compare(0, shown.size(), shown) != 0;
    });
    if (!settled) return false;
    if (screen() == text) return true;
    // Something else came: give it a moment to show whole, for the message.
    while (session_.read_output(100)) {
    }
    return screen() == text;
  }

  // Waits until the terminal has left line mode: the program's key wait.
  bool wait_for_key_wait() { return session_.wait_for_key_mode(); }

  bool type(const std::string& bytes) { return session_.type(bytes); }

  std::string screen() const { return screen_of(session_.output()); }

 private:
  // What the terminal's bytes show: all but the carriage returns.
  static std::string screen_of(const std::string& output) {
    std::string shown;
    for (const char c : output) {
      if (c != '\r') shown += c;
    }
    return shown;
  }

  PtySession session_;
  bool started_ = false;
};

// Replays one example; the screen must end as the example shows it, with
// the shell's next prompt after it.
void replay(const Example& example, const std::string& where) {
  SCOPED_TRACE(where + ":" + std::to_string(example.first_line));
  Scratch scratch;
  ASSERT_FALSE(scratch.dir().empty());
  Terminal terminal(scratch.dir());
  ASSERT_TRUE(terminal.started());
  std::string expected;
  for (const Step& step : example.steps) {
    if (step.key) {
      ASSERT_TRUE(terminal.wait_for_screen(expected)) << terminal.screen();
      ASSERT_TRUE(terminal.wait_for_key_wait()) << terminal.screen();
      ASSERT_TRUE(terminal.type(*step.key));
      continue;
    }
    if (step.has_typed) {
      ASSERT_TRUE(terminal.wait_for_screen(expected + step.shown))
          << "expected:\n"
          << expected + step.shown << "\nshown:\n"
          << terminal.screen();
      ASSERT_TRUE(terminal.type(step.typed + "\r"));
    }
    expected += step.shown + step.typed + "\n";
  }
  expected += "$ ";
  EXPECT_TRUE(terminal.wait_for_screen(expected)) << "expected:\n"
                                                  << expected << "\nshown:\n"
                                                  << terminal.screen();
}

struct PageCase {
  const char* file;
  const char* heading;
};

void PrintTo(const PageCase& page, std::ostream* out) {
  *out << page.file;
}

class ManualExamples : public testing::TestWithParam<PageCase> {};

TEST_P(ManualExamples, ShowWhatTheProgramDoes) {
  for (const char* tool : {"dash", "setsid", "cat"}) {
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not on the PATH: the examples cannot run";
  }
  const std::string path = std::string(RETTANGOLO_SOURCE_DIR) + "/" + GetParam().file;
  const Page page = read_examples(path, GetParam().heading);
  ASSERT_EQ("", page.error);
  // A page whose examples the test cannot find would pass unchecked.
  ASSERT_FALSE(page.examples.empty()) << path << " has no example under " << GetParam().heading;
  for (const Example& example : page.examples) {
    bool types = false;
    for (const Step& step : example.steps) types = types || step.has_typed || step.key;
    EXPECT_TRUE(types) << path << ":" << example.first_line << ": an example that types nothing";
    replay(example, path);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualExamples,
                         testing::Values(PageCase{"doc/rettangolo.1.in", "EXAMPLES"},
                                         PageCase{"doc/rettangolo.it.1.in", "ESEMPI"}),
                         [](const testing::TestParamInfo<PageCase>& info) {
                           return std::string(info.index == 0 ? "English" : "Italian");
                         });

}  // namespace
