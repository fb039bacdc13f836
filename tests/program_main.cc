// The entry point of the end-to-end tests: GoogleTest takes its own flags,
// and everything after "--" names the program to run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "program_command.h"

namespace {

// Keeps the command as one shared list of words: main fills it before any test runs, with at least
// one word, and the functions below read, execute or swap it.
std::vector<std::string>& command() {
  static std::vector<std::string> words;
  return words;
}

}  // namespace

const std::vector<std::string>& program_command() {
  return command();
}

void exec_program() {
  std::vector<char*> argv;
  for (const std::string& word : command()) argv.push_back(const_cast<char*>(word.c_str()));
  // execvp finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
}

bool runs_under_qemu_user() {
  const std::string& first = command().front();
  // Without a slash, npos + 1 wraps to 0 and the whole word is kept; "/usr/bin/qemu-arm" gives
  // "qemu-arm".
  const std::string name = first.substr(first.find_last_of('/') + 1);
  return command().size() > 1 && name.rfind("qemu-", 0) == 0;
}

bool runs_the_built_program() {
  return command().size() == 1 && command().front() == RETTANGOLO_EXE;
}

std::vector<std::string> swap_program_command(std::vector<std::string> words) {
  // After the swap the parameter holds the former words, ready to return.
  command().swap(words);
  return words;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Without "--" this stays argc, so the loop below adds nothing and the default applies.
  int first = argc;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      first = i + 1;
      break;
    }
  }
  for (int i = first; i < argc; ++i) command().emplace_back(argv[i]);
  if (command().empty()) command().emplace_back(RETTANGOLO_EXE);
  return RUN_ALL_TESTS();
}
