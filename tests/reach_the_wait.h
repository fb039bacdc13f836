// A run in a pseudo-terminal brought to its key wait, for the tests that
// type at the wait or signal it, and the timing of a key against the wait's
// clock.
#pragma once

#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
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

// Sleeps until the monotonic clock, which the program's pauses are timed
// by, is `ms` milliseconds into a second.
inline void sleep_until_ms_into_a_second(int ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long into = now.tv_nsec / 1000000;
  const long wait = (ms - into + 1000) % 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait == 0 ? 1000 : wait));
}
