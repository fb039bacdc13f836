#include "text_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_streams.h"

namespace {

std::string read_all(TextInput& in) {
  std::string text;
  for (int c = peek_byte(in); c >= 0; c = peek_byte(in)) {
    text += static_cast<char>(c);
    consume_byte(in);
  }
  return text;
}

TEST(TextInput, DropsCarriageReturnsAndStopsAtCtrlZ) {
  const struct {
    std::string raw;
    std::string text;
  } cases[] = {
      {"3\r\n4\r\n", "3\n4\n"},
      {"\r\r\r\r\r\r7", "7"},
      {"a\rb", "ab"},
      {"12\x1a"
       "34\n56\n",
       "12"},
      {"\x1a", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      StringSource source{c.raw, chunk};
      TextInput in = make_text_input(source.source());
      EXPECT_EQ(c.text, read_all(in)) << "chunks of " << chunk;
      EXPECT_EQ(-1, peek_byte(in));  // and it stays ended
    }
  }
}

TEST(TextInput, StopsReadingTheSourceAfterCtrlZ) {
  StringSource source{"1\x1a" + std::string(10000, 'x'), 4096};
  TextInput in = make_text_input(source.source());
  EXPECT_EQ("1", read_all(in));
  EXPECT_EQ(4096u, source.position);
}

TEST(TextInput, RawBytesAreTheBytesAsReadAndTheTextGoesOnAfterThem) {
  StringSource source{
      "12\r34\x1a"
      "56",
      4096};
  TextInput in = make_text_input(source.source());
  EXPECT_EQ(
      "12\r34\x1a"
      "56",
      raw_bytes(in));
  consume_raw_bytes(in, 2);
  EXPECT_EQ("34", buffered_text(in));  // the carriage return dropped, the input cut at Ctrl+Z
  EXPECT_EQ("", raw_bytes(in));        // nothing raw while text waits
  consume_bytes(in, 1);
  EXPECT_EQ('4', peek_byte(in));
  consume_byte(in);
  EXPECT_EQ("", raw_bytes(in));
  EXPECT_EQ(-1, peek_byte(in));
}

TEST(TextInput, RawBytesComeABufferfulAtATime) {
  StringSource source{std::string(TextInput::kBufferSize + 3, '7'), TextInput::kBufferSize};
  TextInput in = make_text_input(source.source());
  EXPECT_EQ(TextInput::kBufferSize, raw_bytes(in).size());
  consume_raw_bytes(in, TextInput::kBufferSize);
  EXPECT_EQ("777", raw_bytes(in));
  consume_raw_bytes(in, 3);
  EXPECT_EQ("", raw_bytes(in));
  EXPECT_EQ(-1, peek_byte(in));
}

TEST(TextOutput, EveryLineFeedBecomesCarriageReturnLineFeed) {
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), false);
  write_text(out, "a\nb\n\n");
  write_line_end(out);
  EXPECT_EQ("a\r\nb\r\n\r\n\r\n", sink.bytes);
}

TEST(TextOutput, BufferedOffTheConsoleUntilFlushedOrFull) {
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), false);
  write_text(out, "prompt:  ");
  EXPECT_EQ(0, sink.writes);
  write_line_end(out);
  EXPECT_EQ(1, sink.writes);
  EXPECT_EQ("prompt:  \r\n", sink.bytes);

  const std::string big(3 * TextOutput::kBufferSize, 'x');
  write_text(out, big);
  EXPECT_EQ(3, sink.writes);  // two full buffers went out, the third waits
  flush_output(out);
  EXPECT_EQ("prompt:  \r\n" + big, sink.bytes);
}

TEST(TextOutput, UnbufferedOnTheConsole) {
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), true);
  write_text(out, "Fornisci la base:  ");
  EXPECT_EQ("Fornisci la base:  ", sink.bytes);
}

TEST(TextOutput, FirstFailedWriteSilencesTheRestOffTheConsole) {
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), false);
  sink.fail = true;
  write_line_end(out);
  EXPECT_TRUE(out.failed);
  sink.fail = false;
  write_text(out, "later");
  write_line_end(out);
  EXPECT_EQ(1, sink.writes);
  EXPECT_EQ("", sink.bytes);
}

TEST(TextOutput, FailedWritesAreIgnoredOnTheConsole) {
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), true);
  sink.fail = true;
  write_text(out, "lost");
  sink.fail = false;
  write_text(out, "shown");
  EXPECT_FALSE(out.failed);
  EXPECT_EQ("shown", sink.bytes);
}

}  // namespace
