#include "text_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFile = '\x1a';  // Ctrl+Z

// Applies the text-mode rules to freshly read bytes in place: a Ctrl+Z cuts
// the input off there for good, and carriage returns go. Returns the number
// of bytes kept.
std::size_t to_text(TextInput& in, std::size_t count) {
  if (const void* end = std::memchr(in.buffer, kEndOfFile, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(end) - in.buffer);
    in.source_done = true;
  }
  // Most input holds no carriage return at all: find the first one fast.
  char* const begin = in.buffer;
  char* const first = static_cast<char*>(std::memchr(begin, kCarriageReturn, count));
  if (first == nullptr) return count;
  char* const end = std::remove(first, begin + count, kCarriageReturn);
  return static_cast<std::size_t>(end - begin);
}

void put_byte(TextOutput& out, char c) {
  if (out.length == TextOutput::kBufferSize) flush_output(out);
  out.buffer[out.length++] = c;
}

}  // namespace

TextInput make_text_input(ByteSource source) {
  TextInput in;
  in.source = source;
  return in;
}

int refill_text_input(TextInput& in) {
  in.position = 0;
  in.length = 0;
  // A chunk may hold nothing but carriage returns: keep reading until some
  // text arrives or the source is done.
  while (in.length == 0 && !in.source_done) {
    const std::size_t count = in.source.read(in.source.context, in.buffer, TextInput::kBufferSize);
    if (count == 0) {
      in.source_done = true;
      break;
    }
    in.length = to_text(in, std::min(count, TextInput::kBufferSize));
  }
  if (in.length == 0) return -1;
  return static_cast<unsigned char>(in.buffer[0]);
}

TextOutput make_text_output(ByteSink sink, bool is_console) {
  TextOutput out;
  out.sink = sink;
  out.is_console = is_console;
  return out;
}

void write_text(TextOutput& out, std::string_view text) {
  if (out.failed) return;
  for (const char c : text) {
    if (c == '\n') put_byte(out, '\r');
    put_byte(out, c);
  }
  // A console shows every character at once.
  if (out.is_console) flush_output(out);
}

void flush_output(TextOutput& out) {
  if (out.length == 0) return;
  const bool written = out.failed || out.sink.write(out.sink.context, out.buffer, out.length);
  // Errors on a console are ignored; elsewhere the first one ends all output.
  if (!written && !out.is_console) out.failed = true;
  out.length = 0;
}

void write_line_end(TextOutput& out) {
  write_text(out, "\n");
  flush_output(out);
}
