// In-memory byte sources and sinks for the tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "text_stream.h"

// Gives `text` in chunks of at most `chunk` bytes, then the end of input.
struct StringSource {
  std::string text;
  std::size_t chunk = 4096;
  std::size_t position = 0;

  static std::size_t read(void* context, char* buffer, std::size_t size) {
    auto& self = *static_cast<StringSource*>(context);
    const std::size_t count = std::min({size, self.chunk, self.text.size() - self.position});
    std::copy_n(self.text.data() + self.position, count, buffer);
    self.position += count;
    return count;
  }
  ByteSource source() { return {read, this}; }
};

// Records what is written, one entry per write call, and fails on demand.
struct RecordingSink {
  std::string bytes;
  int writes = 0;
  bool fail = false;

  static bool write(void* context, const char* data, std::size_t size) {
    auto& self = *static_cast<RecordingSink*>(context);
    ++self.writes;
    if (self.fail) return false;
    self.bytes.append(data, size);
    return true;
  }
  ByteSink sink() { return {write, this}; }
};
