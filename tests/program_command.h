// The program that the end-to-end tests run, as a command: the program built
// beside them by default, or whatever follows "--" on the test's command
// line, so that one host build of the tests can drive any build of the
// program through a launcher:
//
//   program_test -- qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm/rettangolo
//   pty_test -- wine build-win32/rettangolo.exe
#pragma once

#include <string>
#include <vector>

// The launcher words (if any) and the program's path, in order.
const std::vector<std::string>& program_command();

// Replaces the calling process with the program, as execvp does; returns
// only when that fails.
void exec_program();

// Whether the program runs under qemu-user: the first word of its command,
// a launcher, names it. qemu passes some signals on otherwise than a
// processor's own kernel would.
bool runs_under_qemu_user();

// Whether the command is the program built beside the tests, alone.
bool runs_the_built_program();

// Makes `words` the program command from now on; returns the one before.
std::vector<std::string> swap_program_command(std::vector<std::string> words);
