#include "text_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFile = '\x1a';  // Ctrl+Z

// Turns the rest of the bytes read into text, in place after the text: a
// Ctrl+Z cuts the input off there for good, and carriage returns go.
void convert(TextInput& in) {
  std::size_t end = in.raw_end;
  if (const void* stop = std::memchr(in.buffer + in.raw, kEndOfFile, end - in.raw)) {
    end = static_cast<std::size_t>(static_cast<const char*>(stop) - in.buffer);
    in.source_done = true;
  }
  // Most input holds no carriage return at all: find the first one fast.
  char* const bytes = in.buffer + in.raw;
  char* const first = static_cast<char*>(std::memchr(bytes, kCarriageReturn, end - in.raw));
  const std::size_t kept =
      first ? static_cast<std::size_t>(std::remove(first, in.buffer + end, kCarriageReturn) - bytes)
            : end - in.raw;
  // The text is always consumed up to the bytes before it is made: it starts
  // where they do.
  in.position = in.raw;
  in.length = in.raw + kept;
  in.raw = in.raw_end = end;
}

// Reads the next bufferful of bytes; false at the end of the source.
bool read_source(TextInput& in) {
  if (in.source_done) return false;
  in.position = in.length = in.raw = in.raw_end = 0;
  const std::size_t count = in.source.read(in.source.context, in.buffer, in.capacity);
  if (count == 0) {
    in.source_done = true;
    return false;
  }
  in.raw_end = std::min(count, in.capacity);
  return true;
}

void put_bytes(TextOutput& out, std::string_view bytes) {
  if (bytes.empty()) return;
  for (std::size_t room; bytes.size() > (room = out.capacity - out.length);) {
    std::memcpy(out.buffer + out.length, bytes.data(), room);
    out.length += room;
    bytes.remove_prefix(room);
    flush_output(out);
  }
  std::memcpy(out.buffer + out.length, bytes.data(), bytes.size());
  out.length += bytes.size();
}

// A line feed goes out as carriage return and line feed.
void put_line_end(TextOutput& out) {
  if (out.capacity - out.length < 2) flush_output(out);
  out.buffer[out.length++] = '\r';
  out.buffer[out.length++] = '\n';
}

}  // namespace

TextInput make_text_input(ByteSource source, std::span<char> buffer) {
  TextInput in;
  in.source = source;
  in.buffer = buffer.data();
  in.capacity = buffer.size();
  return in;
}

int refill_text_input(TextInput& in) {
  // Bytes may turn into no text at all (carriage returns only): keep going
  // until some text arrives or the source is done.
  while (in.position == in.length) {
    if (in.raw == in.raw_end && !read_source(in)) return -1;
    convert(in);
  }
  return static_cast<unsigned char>(in.buffer[in.position]);
}

std::string_view raw_bytes(TextInput& in) {
  if (in.position < in.length) return {};
  if (in.raw == in.raw_end && !read_source(in)) return {};
  return {in.buffer + in.raw, in.raw_end - in.raw};
}

TextOutput make_text_output(ByteSink sink, bool is_console, std::span<char> buffer) {
  TextOutput out;
  out.sink = sink;
  out.buffer = buffer.data();
  out.capacity = buffer.size();
  out.is_console = is_console;
  return out;
}

void write_text(TextOutput& out, std::string_view text) {
  if (out.failed) return;
  // Copied a line at a time: only the line feeds need bytes of their own.
  for (;;) {
    const void* feed = std::memchr(text.data(), '\n', text.size());
    if (feed == nullptr) break;
    const std::size_t line = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
    put_bytes(out, text.substr(0, line));
    put_line_end(out);
    text.remove_prefix(line + 1);
  }
  put_bytes(out, text);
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
  if (out.failed) return;
  put_line_end(out);
  flush_output(out);
}
