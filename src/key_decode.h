// Decoding the bytes a terminal sends into key presses. The decoder touches
// no device: it pulls bytes through a ByteFeed, so it can be fed from a
// terminal or from a test table alike.
#pragma once

#include <optional>

#include "key_result.h"

// next() returns the next byte (0..255), kFeedTimedOut when none arrived
// within timeout_ms, or kFeedFailed on end of file, error or hangup. A
// timeout of -1 waits as long as it takes.
struct ByteFeed {
  int (*next)(void* context, int timeout_ms);
  void* context;
};

inline constexpr int kFeedTimedOut = -1;
inline constexpr int kFeedFailed = -2;

// How long the decoder waits for each further byte of a sequence. A lone ESC
// is the Esc key once this much time passes without a byte after it.
inline constexpr int kSequencePauseMs = 50;

// How long the decoder waits for each further byte once a sequence has begun
// (after ESC [, ESC O or the start of a control string): a slow link may
// hold back the rest of it, and a sequence given up on too early turns into
// stray keys.
inline constexpr int kSequenceGapMs = 300;

// Reads exactly one key press: blocks for its first byte, then consumes the
// whole sequence that byte begins. A sequence that means no key (a mouse
// report, a control string, a key release) decodes to a press that
// key_result() skips. Empty when the feed fails.
std::optional<KeyPress> decode_key(const ByteFeed& feed);
