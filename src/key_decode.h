// Decoding the bytes a terminal sends into key presses. The decoder touches
// no device: it pulls bytes through a ByteFeed, so it can be fed from a
// terminal or from a test table alike.
#pragma once

#include <optional>

#include "key.h"

// next() returns the next byte (0..255), kFeedTimedOut when none arrived
// within timeout_ms, or kFeedFailed on end of file, error or hangup. A
// timeout of -1 waits as long as it takes.
struct ByteFeed {
  int (*next)(void* context, int timeout_ms);
  void* context;
};

inline constexpr int kFeedTimedOut = -1;
inline constexpr int kFeedFailed = -2;

// How long the decoder waits for a byte that a terminal sends in one write
// with the bytes before it. A lone ESC (or C1 control) is the Esc key (or
// the byte's own) once this much time passes without a byte after it; the
// same goes for the rest of a UTF-8 character, a mouse report's bytes after
// ESC [ M, a mode report's 'y' after rxvt's ESC [ number $, and the byte
// after ESC [ O (focus out) that makes a key of it on a few terminals.
inline constexpr int kSameWriteWaitMs = 50;

// How long the decoder waits for each further byte once a sequence has begun
// (after ESC [, ESC O or the start of a control string): a slow link may
// hold back the rest of it, and a sequence given up on too early turns into
// stray keys.
inline constexpr int kInSequenceWaitMs = 300;

// A byte that one press read past its own end, which begins the next press:
// a key sequence is only known to be complete when the byte after it is not
// the one a reply would go on with (rxvt's `CSI 3 $` against a mode report's
// `CSI 3 $ y`). decode_key() starts from it before it reads the feed.
inline constexpr int kNoCarriedByte = -3;
struct CarriedByte {
  int byte = kNoCarriedByte;
};

// Reads exactly one key press: blocks for its first byte (unless one is
// carried over), then consumes the whole sequence that byte begins. Every
// complete control sequence is either a reply of the terminal (a report, a
// mouse event, a control string), which decodes to a press that key_result()
// skips, or a key press. Empty when the feed fails.
std::optional<KeyPress> decode_key(const ByteFeed& feed, CarriedByte& carried);
