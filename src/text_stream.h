// Text-mode streams over raw byte sources and sinks: the input and output
// conventions of the dialogue, kept apart from the file descriptors so that
// they can be exercised with in-memory bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "byte_stream.h"

// Standard input in text mode: carriage returns are dropped, the first Ctrl+Z
// (byte 26) ends the input for good. Reads come from a fixed-size buffer, so
// memory does not depend on how long a line is; a large one (kBufferSize)
// where it can be had, so that long input takes few reads, but any size of
// one byte or more reads the same text. The bytes read are turned into text
// only when text is asked for: long runs of digits or blanks are measured in
// the bytes themselves (raw_bytes), in one pass instead of two.
struct TextInput {
  static constexpr std::size_t kBufferSize = 65536;

  ByteSource source;
  char* buffer = nullptr;
  std::size_t capacity = 0;  // the buffer's size
  std::size_t position = 0;  // the next byte of text
  std::size_t length = 0;    // the end of the text
  std::size_t raw = 0;       // the first byte read and not yet turned into text
  std::size_t raw_end = 0;   // the end of the bytes read
  bool source_done = false;  // the source ended, failed or gave a Ctrl+Z

  // The input state: both set by reads and never cleared.
  bool failed = false;
  bool ended = false;
};

// An input reading through `buffer`, which must outlive it.
TextInput make_text_input(ByteSource source, std::span<char> buffer);

// Turns the bytes read into text, reading the source when they run out; the
// next byte, or -1 at the end.
int refill_text_input(TextInput& in);

// The next byte of text without consuming it, or -1 at the end of the input.
inline int peek_byte(TextInput& in) {
  if (in.position < in.length) return static_cast<unsigned char>(in.buffer[in.position]);
  return refill_text_input(in);
}

// Consumes the byte that peek_byte returned.
inline void consume_byte(TextInput& in) {
  ++in.position;
}

// The text buffered and not yet consumed, refilled when there is none; empty
// only at the end of the input. For scanning long runs a buffer at a time.
inline std::string_view buffered_text(TextInput& in) {
  if (in.position == in.length && refill_text_input(in) < 0) return {};
  return {in.buffer + in.position, in.length - in.position};
}

// Consumes the first `count` bytes of what buffered_text returned.
inline void consume_bytes(TextInput& in, std::size_t count) {
  in.position += count;
}

// The bytes read and not yet turned into text, reading the source when there
// are none; empty while text is waiting before them, and at the end of the
// input. A run of bytes of a class that holds neither Ctrl+Z nor carriage
// return is the same in these bytes as in the text they turn into, so such a
// run can be measured here and consumed with consume_raw_bytes. Where it
// stops, the text (buffered_text) goes on.
std::string_view raw_bytes(TextInput& in);

// Consumes the first `count` bytes of what raw_bytes returned.
inline void consume_raw_bytes(TextInput& in, std::size_t count) {
  in.raw += count;
  in.position = in.length = in.raw;
}

// Standard output in text mode: each line feed is written as carriage return
// and line feed. On a console every write goes out at once and write errors
// are ignored; elsewhere bytes are collected in a buffer (kBufferSize where
// it can be had, any size of two bytes or more writes the same bytes), and
// the first failed write silences the rest of the run.
struct TextOutput {
  static constexpr std::size_t kBufferSize = 4096;

  ByteSink sink;
  char* buffer = nullptr;
  std::size_t capacity = 0;  // the buffer's size
  bool is_console = false;
  std::size_t length = 0;
  bool failed = false;
};

// An output collecting its bytes in `buffer`, which must outlive it.
TextOutput make_text_output(ByteSink sink, bool is_console, std::span<char> buffer);

// Writes text; each "\n" in it becomes "\r\n".
void write_text(TextOutput& out, std::string_view text);

// Writes whatever is buffered.
void flush_output(TextOutput& out);

// A line end: a line feed (carriage return and line feed on the way out),
// then a flush.
void write_line_end(TextOutput& out);
