#include "text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_streams.h"

namespace {

// Peeking does not advance, so each byte must be consumed for the loop to end. A negative peek is
// the end of the text, and callers can peek again to see that it lasts.
std::string read_all(TextInput& in) {
  std::string text;
  for (int c = peek_byte(in); c >= 0; c = peek_byte(in)) {
    text += static_cast<char>(c);
    consume_byte(in);
  }
  return text;
}

struct TextCase {
  std::string raw;
  std::string text;
};

// 603 raw bytes that give 601 of text. A 256-byte buffer has to be refilled twice to hold them,
// and the carriage return at index 300 falls inside the second fill.
const std::string kLongLine = std::string(300, ' ') + "\r" + std::string(300, '7') + "\r\n";

// Raw bytes and the text they give; the long lines go past a small buffer.
const TextCase kTextCases[] = {
    {"3\r\n4\r\n", "3\n4\n"},
    {"\r\r\r\r\r\r7", "7"},
    {"a\rb", "ab"},
    {"12\x1a"
     "34\n56\n",
     "12"},
    {"\x1a", ""},
    {"", ""},
    {kLongLine, std::string(300, ' ') + std::string(300, '7') + "\n"},
    {kLongLine + "\x1a" + kLongLine, std::string(300, ' ') + std::string(300, '7') + "\n"},
};

TEST(TextInput, DropsCarriageReturnsAndStopsAtCtrlZ) {
  for (const TextCase& c : kTextCases) {
    // With chunks of 1, the case of six carriage returns before a 7 yields six reads without any
    // text; none of them may pass for the end of input.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      StringSource source{c.raw, chunk};
      char buffer[TextInput::kBufferSize];
      TextInput in = make_text_input(source.source(), buffer);
      EXPECT_EQ(c.text, read_all(in)) << "chunks of " << chunk;
      EXPECT_EQ(-1, peek_byte(in));  // and it stays ended
    }
  }
}

// A buffer of a few bytes, or of the few hundred the program falls back on,
// gives the same text as the large one, a buffer's worth at a time.
TEST(TextInput, SmallBuffersGiveTheSameText) {
  for (const TextCase& c : kTextCases) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{256}}) {
      // The source offers up to 4096 bytes at once, so here the buffer is what limits each read.
      StringSource source{c.raw, 4096};
      std::vector<char> buffer(size);
      TextInput in = make_text_input(source.source(), buffer);
      EXPECT_EQ(c.text, read_all(in)) << "a buffer of " << size;
      EXPECT_EQ(-1, peek_byte(in));
    }
  }
}

// Gives one piece a read, as a terminal gives a line, or what was typed
// before Ctrl+D; an empty piece is an end of input, after which a terminal
// still gives what is typed next.
struct PieceSource {
  std::vector<std::string> pieces;
  std::size_t reads = 0;

  static std::size_t read(void* context, char* buffer, std::size_t size) {
    auto& self = *static_cast<PieceSource*>(context);
    if (self.reads >= self.pieces.size()) return 0;
    const std::string& piece = self.pieces[self.reads++];
    const std::size_t count = std::min(size, piece.size());
    std::copy_n(piece.data(), count, buffer);
    return count;
  }
};

// The first end of input is the end for good: the source is not read again.
TEST(TextInput, AnEndOfInputIsForGood) {
  PieceSource source{{"3", "", "4\n"}};
  char buffer[TextInput::kBufferSize];
  TextInput in = make_text_input({PieceSource::read, &source}, buffer);
  EXPECT_EQ("3", read_all(in));
  EXPECT_EQ(-1, peek_byte(in));
  EXPECT_EQ("", raw_bytes(in));
  EXPECT_EQ(2u, source.reads);
}

TEST(TextInput, StopsReadingTheSourceAfterCtrlZ) {
  StringSource source{"1\x1a" + std::string(10000, 'x'), 4096};
  char buffer[TextInput::kBufferSize];
  TextInput in = make_text_input(source.source(), buffer);
  EXPECT_EQ("1", read_all(in));
  // The source holds 10002 bytes. The first read takes 4096, Ctrl+Z among them, and the peek that
  // finds the end must not cause another.
  EXPECT_EQ(4096u, source.position);
}

TEST(TextInput, RawBytesAreTheBytesAsReadAndTheTextGoesOnAfterThem) {
  // The literal is split because a hex escape takes every hex digit after it: 56 would become part
  // of \x1a.
  StringSource source{
      "12\r34\x1a"
      "56",
      4096};
  char buffer[TextInput::kBufferSize];
  TextInput in = make_text_input(source.source(), buffer);
  EXPECT_EQ(
      "12\r34\x1a"
      "56",
      raw_bytes(in));
  // Taking 2 raw bytes leaves the carriage return next, where reading as text takes over.
  consume_raw_bytes(in, 2);
  EXPECT_EQ("34", buffered_text(in));  // the carriage return dropped, the input cut at Ctrl+Z
  EXPECT_EQ("", raw_bytes(in));        // nothing raw while text waits
  consume_bytes(in, 1);
  EXPECT_EQ('4', peek_byte(in));
  consume_byte(in);
  EXPECT_EQ("", raw_bytes(in));
  EXPECT_EQ(-1, peek_byte(in));
}

// Only the bytes the source gave are looked at for Ctrl+Z, also after some
// were consumed raw: what the buffer held before beyond them (here Ctrl+Z
// bytes) cuts nothing off.
TEST(TextInput, BytesBeyondThoseReadAreNotLookedAtForCtrlZ) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::size_t consumed_raw;
    std::string text;
  };
  const Case cases[] = {
      {"two blanks consumed of four bytes", {"  12", "34\n"}, 2, "1234\n"},
      {"one blank consumed of a line", {" 5\n", "6\n"}, 1, "5\n6\n"},
      {"nothing consumed", {"12", "34"}, 0, "1234"},
  };
  for (const Case& c : cases) {
    PieceSource source{c.pieces};
    char buffer[TextInput::kBufferSize];
    std::fill(std::begin(buffer), std::end(buffer), '\x1a');
    TextInput in = make_text_input({PieceSource::read, &source}, buffer);
    EXPECT_EQ(c.pieces[0], raw_bytes(in)) << c.name;
    consume_raw_bytes(in, c.consumed_raw);
    EXPECT_EQ(c.text, read_all(in)) << c.name;
  }
}

TEST(TextInput, RawBytesComeABufferfulAtATime) {
  StringSource source{std::string(TextInput::kBufferSize + 3, '7'), TextInput::kBufferSize};
  char buffer[TextInput::kBufferSize];
  TextInput in = make_text_input(source.source(), buffer);
  EXPECT_EQ(TextInput::kBufferSize, raw_bytes(in).size());
  consume_raw_bytes(in, TextInput::kBufferSize);
  EXPECT_EQ("777", raw_bytes(in));
  consume_raw_bytes(in, 3);
  EXPECT_EQ("", raw_bytes(in));
  EXPECT_EQ(-1, peek_byte(in));
}

TEST(TextOutput, EveryLineFeedBecomesCarriageReturnLineFeed) {
  RecordingSink sink;
  char buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), false, buffer);
  write_text(out, "a\nb\n\n");
  write_line_end(out);
  EXPECT_EQ("a\r\nb\r\n\r\n\r\n", sink.bytes);
}

TEST(TextOutput, BufferedOffTheConsoleUntilFlushedOrFull) {
  RecordingSink sink;
  char buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), false, buffer);
  write_text(out, "prompt:  ");
  EXPECT_EQ(0, sink.writes);
  // Ending the line also flushes, so the count goes from 0 to 1 without a call to flush_output.
  write_line_end(out);
  EXPECT_EQ(1, sink.writes);
  EXPECT_EQ("prompt:  \r\n", sink.bytes);

  const std::string big(3 * TextOutput::kBufferSize, 'x');
  write_text(out, big);
  EXPECT_EQ(3, sink.writes);  // two full buffers went out, the third waits
  flush_output(out);
  EXPECT_EQ("prompt:  \r\n" + big, sink.bytes);
}

// A small buffer writes the same bytes, in more writes: each as full as the
// buffer allows, a line end never split across two of them.
TEST(TextOutput, SmallBuffersWriteTheSameBytes) {
  const std::string text = std::string(300, 'x') + "\n" + std::string(211, 'y') + "\n";
  const std::string bytes = std::string(300, 'x') + "\r\n" + std::string(211, 'y') + "\r\n";
  // With 2 bytes: 150 writes of x, one line end, 105 pairs of y, the odd y alone because a line
  // end does not fit beside it, and the last line end: 258. With 256: 256 x, then 44 x, a line end
  // and 210 y, then the last 3 bytes.
  const struct {
    std::size_t size;
    int writes;
    std::size_t first_write;
  } cases[] = {{2, 258, 2}, {256, 3, 256}, {TextOutput::kBufferSize, 1, 515}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    RecordingSink sink;
    std::size_t first_write = 0;
    struct FirstWrite {
      RecordingSink* sink;
      std::size_t* first;
      static bool write(void* context, const char* data, std::size_t size) {
        auto& self = *static_cast<FirstWrite*>(context);
        // Must come before the forwarding call, which counts the write.
        if (self.sink->writes == 0) *self.first = size;
        return RecordingSink::write(self.sink, data, size);
      }
    } first{&sink, &first_write};
    std::vector<char> buffer(c.size);
    TextOutput out = make_text_output({FirstWrite::write, &first}, false, buffer);
    write_text(out, text);
    flush_output(out);
    EXPECT_EQ(bytes, sink.bytes);
    EXPECT_EQ(c.writes, sink.writes);
    EXPECT_EQ(c.first_write, first_write);
  }
}

TEST(TextOutput, UnbufferedOnTheConsole) {
  RecordingSink sink;
  char buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), true, buffer);
  write_text(out, "Fornisci la base:  ");
  EXPECT_EQ("Fornisci la base:  ", sink.bytes);
}

TEST(TextOutput, FirstFailedWriteSilencesTheRestOffTheConsole) {
  RecordingSink sink;
  char buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), false, buffer);
  sink.fail = true;
  write_line_end(out);
  EXPECT_TRUE(out.failed);
  sink.fail = false;
  write_text(out, "later");
  write_line_end(out);
  // The one write is the failed attempt; the later text never reaches the sink, though it would
  // now accept it.
  EXPECT_EQ(1, sink.writes);
  EXPECT_EQ("", sink.bytes);
}

TEST(TextOutput, FailedWritesAreIgnoredOnTheConsole) {
  RecordingSink sink;
  char buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), true, buffer);
  sink.fail = true;
  write_text(out, "lost");
  sink.fail = false;
  write_text(out, "shown");
  // On the console a failure is not remembered: the lost text is not sent again, and the next
  // write goes out normally.
  EXPECT_FALSE(out.failed);
  EXPECT_EQ("shown", sink.bytes);
}

}  // namespace
