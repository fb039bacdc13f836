// A run in a pseudo-terminal brought to its key wait, for the tests that
// type at the wait or signal it, and the timing of a key against the wait's
// clock.
#pragma once

#include <termios.h>
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "dialogue_text.h"
#include "pty_session.h"

// Answers both prompts, each once it has appeared.
inline bool answer(PtySession& s, std::string_view base_line, std::string_view height_line) {
  return s.wait_for(kBasePrompt) && s.type(base_line) && s.wait_for(kHeightPrompt) &&
         s.type(height_line);
}

// Starts a run and brings it to the key wait with the three lines written;
// a failure says which step did not come.
[[nodiscard]] inline testing::AssertionResult start_and_reach_the_wait(
    PtySession& s, const PtyLaunch& launch = {}) {
  if (!s.start(launch)) return testing::AssertionFailure() << "the program did not start";
  if (!answer(s, "3\n", "4\n")) {
    return testing::AssertionFailure() << "the prompts were not answered: " << s.output();
  }
  if (!s.wait_for(std::string(kDiagonalLabel) + "5\r\n")) {
    return testing::AssertionFailure() << "no diagonal of 5: " << s.output();
  }
  if (!s.wait_for_key_mode()) return testing::AssertionFailure() << "the wait took no mode";
  return testing::AssertionSuccess();
}

// The mode that whoever takes the foreground from the wait sets in the
// tests: line mode without echo.
inline termios foreground_owners_mode(const PtySession& s) {
  termios mode = s.mode_before();
  mode.c_lflag &= ~tcflag_t(ECHO);
  return mode;
}

// Gives the stopped program the foreground back and continues it: once its
// mode is in force again, q ends the wait with its code, 113.
[[nodiscard]] inline testing::AssertionResult resume_in_the_foreground_and_end_with_q(
    PtySession& s) {
  if (!s.foreground_to_program()) return testing::AssertionFailure() << "the foreground stayed";
  if (!s.signal_program(SIGCONT)) return testing::AssertionFailure() << "no continue was sent";
  if (!s.wait_for_key_mode()) {
    return testing::AssertionFailure() << "the wait took no mode again: " << s.output();
  }
  if (!s.type("q")) return testing::AssertionFailure() << "q was not typed";
  const std::optional<int> status = s.exit_status();
  if (status != 'q') {
    return testing::AssertionFailure() << "status " << (status ? std::to_string(*status) : "none")
                                       << " instead of 113: " << s.output();
  }
  return testing::AssertionSuccess();
}

// Sleeps until the monotonic clock, which the program's pauses are timed
// by, is `ms` milliseconds into a second.
inline void sleep_until_ms_into_a_second(int ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long into = now.tv_nsec / 1000000;
  const long wait = (ms - into + 1000) % 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait == 0 ? 1000 : wait));
}
