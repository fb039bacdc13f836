// Decodes key presses from arbitrary terminal input until the input is used
// up, and checks how the decoder reads: each press takes at least one byte
// (a byte carried over from the press before counts), only the first read of
// a press waits without limit and only when no byte was carried over, the
// later ones wait one of the two sequence pauses, nothing is asked of the
// feed once it has failed, and every byte is read exactly once. It also checks what the
// simplest presses give: a printable byte outside any sequence is itself,
// and ESC followed by a pause is the Esc key.
//
// The input is bytes with two escapes: FF 00 is a pause (no byte within any
// timeout), FF 01 a failure of the terminal, after which every read fails.
// Any other FF is a byte. After the last byte the terminal stays quiet: a
// timed read times out and a blocking read fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "key_decode.h"
#include "key_result.h"

namespace {

constexpr int kPause = -1000;
constexpr int kFailure = -1001;

struct Feed {
  std::vector<int> events;  // bytes, kPause and kFailure
  std::size_t at = 0;
  bool failed = false;     // a read has failed: nothing more may be asked
  int reads = 0;           // reads in the current press
  bool carried = false;    // the current press begins with a byte carried over
  int quiet_timeouts = 0;  // timeouts given after the last event, this press
  std::size_t bytes_read = 0;
};

[[noreturn]] void fail(const char* what, const Feed& feed) {
  std::fprintf(stderr, "key decoder: %s (event %zu of %zu, read %d of this press)\n", what, feed.at,
               feed.events.size(), feed.reads);
  std::abort();
}

int next_event(void* context, int timeout_ms) {
  Feed& feed = *static_cast<Feed*>(context);
  if (feed.failed) fail("read after the feed failed", feed);
  ++feed.reads;
  const bool first = feed.reads == 1 && !feed.carried;
  if (first && timeout_ms != -1) fail("the first byte of a press is not waited for", feed);
  if (!first && timeout_ms != kSequencePauseMs && timeout_ms != kSequenceGapMs) {
    fail("a further byte waited for without the sequence pause", feed);
  }
  while (feed.at < feed.events.size()) {
    const int event = feed.events[feed.at++];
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
  if (timeout_ms < 0) {
    feed.failed = true;
    return kFeedFailed;
  }
  // A decoder that keeps asking a quiet terminal would never end.
  if (++feed.quiet_timeouts > 3) fail("keeps waiting on a quiet terminal", feed);
  return kFeedTimedOut;
}

std::vector<int> events_of(const std::uint8_t* data, std::size_t size) {
  std::vector<int> events;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] <= 1) {
      events.push_back(data[++i] == 0 ? kPause : kFailure);
    } else {
      events.push_back(data[i]);
    }
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Feed feed;
  feed.events = events_of(data, size);
  std::size_t bytes_before_failure = 0;
  for (const int e : feed.events) {
    if (e == kFailure) break;
    bytes_before_failure += e >= 0;
  }
  const ByteFeed byte_feed{next_event, &feed};
  CarriedByte carried;
  for (;;) {
    feed.reads = 0;
    feed.quiet_timeouts = 0;
    feed.carried = carried.byte != kNoCarriedByte;
    const int carried_in = carried.byte;
    const std::size_t first = feed.at;
    const std::size_t bytes_before = feed.bytes_read;
    const std::optional<KeyPress> press = decode_key(byte_feed, carried);
    if (!press) {
      if (!feed.failed) fail("no press although the feed did not fail", feed);
      break;
    }
    if (carried.byte != kNoCarriedByte &&
        (feed.bytes_read == bytes_before || carried.byte != feed.events[feed.at - 1])) {
      fail("a carried byte that is not the last byte read", feed);
    }
    // The bytes that are this press's own: the one carried in, the ones read,
    // less the one carried on.
    const std::size_t taken = feed.bytes_read - bytes_before + (feed.carried ? 1 : 0) -
                              (carried.byte != kNoCarriedByte ? 1 : 0);
    if (taken == 0) fail("a press that took no byte", feed);
    if (static_cast<int>(press->key) >= static_cast<int>(Key::kCount)) fail("no such key", feed);
    if ((press->modifiers & ~(kModShift | kModAlt | kModCtrl)) != 0) fail("no such modifier", feed);
    const std::optional<int32_t> code = key_result(*press);
    if (code && (*code < -128 || *code > 127)) fail("a code beyond a signed byte", feed);
    // The first event of a press is a byte, carried in or read: a blocking
    // read skips pauses.
    std::size_t i = first;
    if (!feed.carried) {
      while (feed.events[i] == kPause) ++i;
    }
    const int lead = feed.carried ? carried_in : feed.events[i];
    const std::size_t after_lead = feed.carried ? first : i + 1;
    if (lead >= 0x20 && lead <= 0x7E && (taken != 1 || code != lead)) {
      fail("a printable byte is not its own press", feed);
    }
    if (lead == 0x1B && after_lead < feed.events.size() && feed.events[after_lead] == kPause &&
        (taken != 1 || code != 27)) {
      fail("ESC and a pause is not the Esc key", feed);
    }
  }
  if (feed.bytes_read != bytes_before_failure) fail("bytes left unread", feed);
  return 0;
}
