// A scripted terminal for the key decoder, shared by its unit test, its
// fuzzer and the terminfo database test: bytes, pauses, bytes that come
// some milliseconds late, and a failure, in order. After the last event the
// terminal stays quiet: a timed read times out and a blocking read fails.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "key_decode.h"

namespace scripted {

// The events besides bytes (0..255).
inline constexpr int kPause = -1000;    // no byte within any timeout
inline constexpr int kFailure = -1001;  // the terminal fails: this read and every later one
inline constexpr int kLateBase = -2000;

// The next byte comes `ms` milliseconds after the read that waits for it
// begins: a read with a shorter timeout times out, and the byte is that much
// nearer for the next read.
constexpr int late(int ms) {
  return kLateBase - ms;
}
constexpr bool is_late(int event) {
  return event <= kLateBase;
}

struct Feed {
  std::vector<int> events;
  std::size_t at = 0;
  bool failed = false;  // a read has failed, and so does every later one
  std::size_t bytes_read = 0;
  std::vector<int> timeouts;  // the timeout of every read, in order
};

inline std::vector<int> events_of(std::string_view bytes) {
  std::vector<int> events;
  for (const char c : bytes) events.push_back(static_cast<unsigned char>(c));
  return events;
}

// ByteFeed::next over a Feed.
inline int next(void* context, int timeout_ms) {
  Feed& feed = *static_cast<Feed*>(context);
  feed.timeouts.push_back(timeout_ms);
  if (feed.failed) return kFeedFailed;
  while (feed.at < feed.events.size()) {
    int& event = feed.events[feed.at];
    if (is_late(event)) {
      const int ms = kLateBase - event;
      if (timeout_ms >= 0 && timeout_ms < ms) {
        event = late(ms - timeout_ms);
        return kFeedTimedOut;
      }
      ++feed.at;
      continue;
    }
    ++feed.at;
    if (event == kPause) {
      if (timeout_ms < 0) continue;  // a blocking read outlasts a pause
      return kFeedTimedOut;
    }
    if (event == kFailure) {
      feed.failed = true;
      return kFeedFailed;
    }
    ++feed.bytes_read;
    return event;
  }
  if (timeout_ms >= 0) return kFeedTimedOut;
  feed.failed = true;
  return kFeedFailed;
}

inline ByteFeed byte_feed(Feed& feed) {
  return {next, &feed};
}

}  // namespace scripted
