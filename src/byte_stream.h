// Raw byte sources and sinks: where the streams' bytes come from and go to,
// whether a file descriptor, a console or memory.
#pragma once

#include <cstddef>

// Where input bytes come from. `read` fills up to `size` bytes and returns how
// many it gave; 0 means the end of the input, and so does a read error.
struct ByteSource {
  std::size_t (*read)(void* context, char* buffer, std::size_t size);
  void* context;
};

// Where output bytes go. `write` writes all `size` bytes and says whether it
// managed to.
struct ByteSink {
  bool (*write)(void* context, const char* bytes, std::size_t size);
  void* context;
};
