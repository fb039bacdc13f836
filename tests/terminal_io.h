// Reading what a program writes to a pseudo-terminal, for the tests that
// type at one, each run under one overall deadline, and comparing the
// terminal's modes.
#pragma once

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`; 0 once it has passed.
inline int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Appends to `output` what the terminal's master side `master` gives within
// timeout_ms; false when nothing came.
inline bool read_terminal(int master, std::string& output, int timeout_ms) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
  char buffer[512];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;
  output.append(buffer, size_t(n));
  return true;
}

// Every flag and control character of two terminal modes is the same.
inline void expect_same_mode(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
}
