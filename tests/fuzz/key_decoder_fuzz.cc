// Decodes key presses from arbitrary terminal input until the input is used
// up, and checks how the decoder reads: each press takes at least one byte
// (a byte carried over from the press before counts), only the first read of
// a press waits without limit and only when no byte was carried over, the
// later ones wait 50 ms or, once a sequence has begun, 300 ms, nothing is
// asked of the feed once it has failed, and every byte is read exactly once.
// It also checks what the simplest presses give: a printable byte outside
// any sequence is itself, ESC followed by a pause or by a byte 55 ms later
// is the Esc key, and ESC with a letter 45 ms later is that letter with Alt.
//
// The input is bytes with four escapes: FF 00 is a pause (no byte within any
// timeout), FF 01 a failure of the terminal, after which every read fails,
// FF 02 and FF 03 make the next byte come 45 ms and 55 ms after the read
// that waits for it begins. Any other FF is a byte. After the last byte the
// terminal stays quiet: a timed read times out and a blocking read fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "key_decode.h"
#include "key_result.h"
#include "scripted_feed.h"

namespace {

constexpr int kEarly = scripted::late(45);
constexpr int kLate = scripted::late(55);

struct Feed {
  scripted::Feed script;
  int reads = 0;           // reads in the current press
  bool carried = false;    // the current press begins with a byte carried over
  int quiet_timeouts = 0;  // timeouts given after the last event, this press
};

[[noreturn]] void fail(const char* what, const Feed& feed) {
  std::fprintf(stderr, "key decoder: %s (event %zu of %zu, read %d of this press)\n", what,
               feed.script.at, feed.script.events.size(), feed.reads);
  std::abort();
}

int next_event(void* context, int timeout_ms) {
  Feed& feed = *static_cast<Feed*>(context);
  if (feed.script.failed) fail("read after the feed failed", feed);
  ++feed.reads;
  const bool first = feed.reads == 1 && !feed.carried;
  if (first && timeout_ms != -1) fail("the first byte of a press is not waited for", feed);
  if (!first && timeout_ms != 50 && timeout_ms != 300) {
    fail("a further byte waited for neither 50 ms nor 300 ms", feed);
  }
  const int result = scripted::next(&feed.script, timeout_ms);
  // A decoder that keeps asking a quiet terminal would never end.
  if (result == kFeedTimedOut && feed.script.at == feed.script.events.size() &&
      ++feed.quiet_timeouts > 3) {
    fail("keeps waiting on a quiet terminal", feed);
  }
  return result;
}

std::vector<int> events_of(const std::uint8_t* data, std::size_t size) {
  constexpr int kEscapes[] = {scripted::kPause, scripted::kFailure, kEarly, kLate};
  std::vector<int> events;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] <= 3) {
      events.push_back(kEscapes[data[++i]]);
    } else {
      events.push_back(data[i]);
    }
  }
  return events;
}

// Whether an event makes no byte of its own: a pause or a late byte's delay
// (the failure ends the input).
bool is_wait(int event) {
  return event == scripted::kPause || scripted::is_late(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Feed feed;
  feed.script.events = events_of(data, size);
  const std::vector<int> events = feed.script.events;  // as given: a late byte's delay shrinks
  std::size_t bytes_before_failure = 0;
  for (const int e : events) {
    if (e == scripted::kFailure) break;
    bytes_before_failure += e >= 0;
  }
  const ByteFeed byte_feed{next_event, &feed};
  CarriedByte carried;
  for (;;) {
    feed.reads = 0;
    feed.quiet_timeouts = 0;
    feed.carried = carried.byte != kNoCarriedByte;
    const int carried_in = carried.byte;
    const std::size_t first = feed.script.at;
    const std::size_t bytes_before = feed.script.bytes_read;
    const std::optional<KeyPress> press = decode_key(byte_feed, carried);
    if (!press) {
      if (!feed.script.failed) fail("no press although the feed did not fail", feed);
      break;
    }
    if (carried.byte != kNoCarriedByte &&
        (feed.script.bytes_read == bytes_before || carried.byte != events[feed.script.at - 1])) {
      fail("a carried byte that is not the last byte read", feed);
    }
    // The bytes that are this press's own: the one carried in, the ones read,
    // less the one carried on.
    const std::size_t taken = feed.script.bytes_read - bytes_before + (feed.carried ? 1 : 0) -
                              (carried.byte != kNoCarriedByte ? 1 : 0);
    if (taken == 0) fail("a press that took no byte", feed);
    if (static_cast<int>(press->key) >= static_cast<int>(Key::kCount)) fail("no such key", feed);
    if ((press->modifiers & ~(kModShift | kModAlt | kModCtrl)) != 0) fail("no such modifier", feed);
    const std::optional<int32_t> code = key_result(*press);
    if (code && (*code < -128 || *code > 127)) fail("a code beyond a signed byte", feed);
    // The first event of a press is a byte, carried in or read: a blocking
    // read skips pauses and delays. A press that begins in the middle of a
    // delay (the one before timed out in it) is left out of the checks of
    // what follows its first byte.
    std::size_t i = first;
    if (!feed.carried) {
      while (is_wait(events[i])) ++i;
    }
    const int lead = feed.carried ? carried_in : events[i];
    const std::size_t after_lead = feed.carried ? first : i + 1;
    const int after = after_lead < events.size() ? events[after_lead] : scripted::kFailure;
    const int then = after_lead + 1 < events.size() ? events[after_lead + 1] : -1;
    if (lead >= 0x20 && lead <= 0x7E && (taken != 1 || code != lead)) {
      fail("a printable byte is not its own press", feed);
    }
    if (lead == 0x1B && (after == scripted::kPause || after == kLate) &&
        (taken != 1 || code != 27)) {
      fail("ESC and a pause of 55 ms or more is not the Esc key", feed);
    }
    if (lead == 0x1B && after == kEarly && then >= 'a' && then <= 'z' &&
        (taken != 2 || code != then || (press->modifiers & kModAlt) == 0)) {
      fail("ESC and a letter 45 ms later is not the letter with Alt", feed);
    }
  }
  if (feed.script.bytes_read != bytes_before_failure) fail("bytes left unread", feed);
  return 0;
}
