// Runs of bytes of one class, measured a block at a time: the scans over long
// input (spaces, digits, text without control bytes) that decide how fast
// the program reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace byte_runs {

// A byte class is a function object: `distance(c)` is a byte that is at most
// `kLimit` exactly when c is in the class, computed without branches. The
// largest distance over a block of fixed length, with no early exit, is a
// loop the compiler turns into two or three vector instructions per 16 bytes.
inline constexpr std::size_t kBlock = 256;

template <typename Class>
bool whole_block_in_class(const char* bytes) {
  unsigned char farthest = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    farthest = std::max(farthest, Class::distance(static_cast<unsigned char>(bytes[i])));
  }
  return farthest <= Class::kLimit;
}

// Length of the leading run of `text` whose bytes are in the class.
template <typename Class>
std::size_t run_length(std::string_view text) {
  std::size_t n = 0;
  while (n + kBlock <= text.size() && whole_block_in_class<Class>(text.data() + n)) n += kBlock;
  while (n < text.size() && Class::distance(static_cast<unsigned char>(text[n])) <= Class::kLimit) {
    ++n;
  }
  return n;
}

// The bytes from `low` to `high`: their distance is how far they lie above
// `low`, and every byte below `low` wraps round to a distance beyond the
// limit.
template <unsigned char low, unsigned char high>
struct Range {
  static constexpr unsigned char kLimit = high - low;
  static constexpr unsigned char distance(unsigned char c) {
    return static_cast<unsigned char>(c - low);
  }
};

}  // namespace byte_runs
