#include "number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "byte_runs.h"
#include "memory_streams.h"
#include "same_bits.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Marks a dimension that no read assigned.
constexpr float kUnassigned = 12345.5f;

struct Reads {
  float base = kUnassigned;
  float height = kUnassigned;
  bool failed = false;
  bool ended = false;
};

// Two reads, as the dialogue makes them, of `text` arriving `chunk` bytes at
// a time, through an input buffer of `buffer_size` bytes.
Reads read_two(const std::string& text, std::size_t chunk,
               std::size_t buffer_size = TextInput::kBufferSize) {
  StringSource source{text, chunk};
  RecordingSink sink;
  std::vector<char> in_buffer(buffer_size);
  char out_buffer[TextOutput::kBufferSize];
  TextInput in = make_text_input(source.source(), in_buffer);
  TextOutput out = make_text_output(sink.sink(), false, out_buffer);
  Reads reads;
  read_dimension(in, out, reads.base);
  read_dimension(in, out, reads.height);
  reads.failed = in.failed;
  reads.ended = in.ended;
  return reads;
}

struct ReadCase {
  std::string text;
  float base;
  float height;
  bool failed;
  bool ended;
};

const ReadCase kReadCases[] = {
    {"7\n", 7, kUnassigned, true, true},
    {"+7\n", 7, kUnassigned, true, true},
    {"-7\n", -7, kUnassigned, true, true},
    {"\n\n  7\n", 7, kUnassigned, true, true},
    {"\t\v\f\r 7 \n8", 7, 8, false, true},
    {"3 4\n", 3, 4, false, false},
    {"3\n4\n", 3, 4, false, false},
    {"3\r\n4\r\n", 3, 4, false, false},
    {"3.5.2\n", 3.5f, 0.2f, false, false},
    // The height read stops at once on what cannot start a number.
    {"3,5\n", 3, 0, true, false},
    {"3abc\n", 3, 0, true, false},
    {"1,000\n", 1, 0, true, false},
    {"5.\n", 5, kUnassigned, true, true},
    {".5 -.5\n", 0.5f, -0.5f, false, false},
    {".\n4\n", 0, kUnassigned, true, false},
    {"-\n4\n", 0, kUnassigned, true, false},
    {"+-5\n", 0, kUnassigned, true, false},
    {"1e3 1E3\n", 1000, 1000, false, false},
    {"1e+3 1e-3\n", 1000, 0.001f, false, false},
    {"2e\n4\n", 2, kUnassigned, true, false},
    {"1.5e+\n", 1.5f, kUnassigned, true, false},
    {"3e-x\n", 3, kUnassigned, true, false},
    // An exponent needs a digit before it.
    {".e5\n", 0, kUnassigned, true, false},
    {"inf\n", 0, kUnassigned, true, false},
    {"nan\n", 0, kUnassigned, true, false},
    {"abc\n", 0, kUnassigned, true, false},
    {"0x10\n", 0, 0, true, false},
    // A NUL after a number is a byte like any other, not the end.
    {std::string("3\0 4\n", 5), 3, 0, true, false},
    // Bytes above 127 are no whitespace, nor the neighbours of the blanks.
    {"\xa0"
     "7\n",
     0, kUnassigned, true, false},
    {"!7\n", 0, kUnassigned, true, false},
    {"\x0e"
     "7\n",
     0, kUnassigned, true, false},
    {"\x08"
     "7\n",
     0, kUnassigned, true, false},
    {"\x1f"
     "7\n",
     0, kUnassigned, true, false},
    // A number that ends the input is still assigned.
    {"3", 3, kUnassigned, true, true},
    {"3 4", 3, 4, false, true},
    {"", kUnassigned, kUnassigned, true, true},
    {" \n\n ", kUnassigned, kUnassigned, true, true},
    // Ctrl+Z ends the input for good.
    {"\x1a\n3\n4\n", kUnassigned, kUnassigned, true, true},
    {"3\x1a"
     "4\n",
     3, kUnassigned, true, true},
    {"3 \x1a 4\n", 3, kUnassigned, true, true},
    // Carriage returns are dropped inside numbers and runs of spaces too,
    // also past a few hundred bytes of the run.
    {"12\r34\n", 1234, kUnassigned, true, true},
    {"00\r0.0\r05 \r 7\n", 0.005f, 7, false, false},
    {"0." + std::string(300, '0') + "\r0001e306\n", 100, kUnassigned, true, true},
    {std::string(300, ' ') + "\r" + std::string(300, ' ') + "7 8\n", 7, 8, false, false},
    {std::string(300, '9') + "\x1a" + "1\n", kInf, kUnassigned, true, true},
    {std::string(300, ' ') + "\x1a" + "1\n", kUnassigned, kUnassigned, true, true},
    // A run scanned a block at a time past the zeros before it: each block
    // looked at is the run's own, so the scan stops at its end.
    {std::string(300, '0') + std::string(300, '1') + "x" + std::string(300, ' ') + "5\n", kInf, 0,
     true, false},
};

TEST(ReadDimension, SyntaxAndInputState) {
  for (const ReadCase& c : kReadCases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" in chunks of " << chunk);
      const Reads reads = read_two(c.text, chunk);
      EXPECT_TRUE(same_bits(c.base, reads.base));
      EXPECT_TRUE(same_bits(c.height, reads.height));
      EXPECT_EQ(c.failed, reads.failed);
      EXPECT_EQ(c.ended, reads.ended);
    }
  }
}

// Where the large buffer cannot be had, a small one reads the same: one byte,
// and the few hundred the program falls back on, which the long runs of the
// cases above go past.
TEST(ReadDimension, SmallBuffersReadTheSame) {
  for (const ReadCase& c : kReadCases) {
    for (const std::size_t buffer_size : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
      SCOPED_TRACE(::testing::Message()
                   << '"' << c.text << "\" through a buffer of " << buffer_size);
      const Reads reads = read_two(c.text, 4096, buffer_size);
      EXPECT_TRUE(same_bits(c.base, reads.base));
      EXPECT_TRUE(same_bits(c.height, reads.height));
      EXPECT_EQ(c.failed, reads.failed);
      EXPECT_EQ(c.ended, reads.ended);
    }
  }
}

TEST(ReadDimension, FlushesTheTiedOutputOnlyWhileTheInputIsGood) {
  StringSource source{"abc\n"};
  RecordingSink sink;
  char in_buffer[TextInput::kBufferSize];
  char out_buffer[TextOutput::kBufferSize];
  TextInput in = make_text_input(source.source(), in_buffer);
  TextOutput out = make_text_output(sink.sink(), false, out_buffer);
  float dimension = kUnassigned;
  write_text(out, "prompt");
  read_dimension(in, out, dimension);
  EXPECT_EQ("prompt", sink.bytes);
  write_text(out, "second");
  read_dimension(in, out, dimension);
  EXPECT_EQ("prompt", sink.bytes);  // the failed read neither flushes nor reads
  EXPECT_EQ(0u, in.position);       // nothing was consumed
}

struct ConversionCase {
  std::string text;
  float value;
};

const ConversionCase kConversions[] = {
    {"3.4028235e38", FLT_MAX},
    {"3.40282356e38", FLT_MAX},  // below 2^128 - 2^103: still finite
    {"1e400", kInf},
    {"-1e400", -kInf},
    // Finite in double, beyond the single range.
    {"3.4028236e38", kInf},
    {"1e39", kInf},
    {"-3.5e38", -kInf},
    // Beyond the double range or below it, though the decimal exponent is
    // not extreme: the correctly rounded parser itself says so.
    {"2e308", kInf},
    {"-17976931348623159e292", -kInf},
    {"1e-320", 0.0f},
    {"-3e-324", -0.0f},
    {"1e-330", 0.0f},
    {"-1e-330", -0.0f},
    {"1e-50", 0.0f},
    {"-1e-50", -0.0f},
    {"1e-40", 9.99994610111476e-41f},
    {"1.4e-45", 0x1p-149f},
    {"7e-46", 0.0f},  // exactly below half the smallest subnormal
    {"8e-46", 0x1p-149f},
    // No non-zero digit: +0 whatever the sign and exponent.
    {"-0", 0.0f},
    {"-0.000e5", 0.0f},
    {"0e99999999999999999999999", 0.0f},
    // Two roundings: text to double, double to single.
    {"16777217.0000000000000001", 16777216.0f},
    {"16777217.000000001", 16777216.0f},
    {"16777219", 16777220.0f},
    // Whole numbers exact in double (up to 15 digits) and just past that.
    {"999999999999999", 1e15f},
    {"-000123e12", -1.23e14f},
    {"9999999999999999", 1e16f},
    {"16777217e-0", 16777216.0f},
    {"33554431e1", 335544320.0f},
    // Only 17 significant digits count: the dropped digits would lift the
    // double above the midpoint between 1 and the next float.
    {"1.00000005960464489", 1.0f},
    {"1.0000000596046449", 1.00000012f},
    {"000000000000000000000001.5", 1.5f},
    {"0.00000000000000000000000000000000000000000001e45", 10.0f},
    {"1e99999999999999999999", kInf},
    {"1e-99999999999999999999", 0.0f},
    {"-1e-99999999999999999999", -0.0f},
};

float read_one(const std::string& text) {
  return read_two(text + "\n", 4096).base;
}

TEST(ReadDimension, Conversion) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(same_bits(c.value, read_one(c.text)));
  }
}

// Dropped digits before the point still scale the value; the reference is
// the C library's reading of the same 17 digits.
TEST(ReadDimension, DroppedIntegerDigitsKeepTheirPlace) {
  const std::string texts[] = {"123456789012345678901", "98765432109876543219876.5",
                               "4294967296999999999999", "340282356779733661637539395458142568447"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::string kept =
        text.substr(0, 17) + "e" + std::to_string(static_cast<int>(point) - 17);
    const float expected = static_cast<float>(std::strtod(kept.c_str(), nullptr));
    EXPECT_TRUE(same_bits(expected, read_one(text)));
  }
}

// Runs of digits and of spaces are scanned a block at a time: each run must
// end at its first other byte wherever that byte falls, within the first
// block, at the edges of the blocks and of the input buffer, whatever the
// byte order. The bytes that end the digits lie just below and above '0' to
// '9'.
TEST(ReadDimension, RunsEndAtTheirFirstOtherByteAnywhere) {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 24; ++length) lengths.push_back(length);
  for (const std::size_t edge :
       {byte_runs::kBlock, 2 * byte_runs::kBlock, TextInput::kBufferSize}) {
    for (const std::size_t length : {edge - 1, edge, edge + 1}) lengths.push_back(length);
  }
  for (const std::size_t length : lengths) {
    const std::string ones(length, '1');
    const std::size_t kept_digits = std::min<std::size_t>(length, 17);
    const std::string kept =
        ones.substr(0, kept_digits) + "e" + std::to_string(length - kept_digits);
    const float expected = static_cast<float>(std::strtod(kept.c_str(), nullptr));
    for (const char end : {'/', ':', 'x', '\x80'}) {
      SCOPED_TRACE(::testing::Message() << length << " digits, then byte " << int{end});
      EXPECT_TRUE(same_bits(expected, read_two(ones + end + "\n", 4096).base));
    }
    SCOPED_TRACE(::testing::Message() << length << " spaces");
    EXPECT_EQ(7.0f, read_two(std::string(length, ' ') + "7\n", 4096).base);
    EXPECT_EQ(7.0f, read_two(std::string(length, ' ') + "\t7\n", 4096).base);
  }
}

// A source of one enormous number, made as it is read.
struct LongNumber {
  std::string head;
  char filler;
  std::size_t filler_count;
  std::string tail;
  std::size_t position = 0;

  static std::size_t read(void* context, char* buffer, std::size_t size) {
    auto& self = *static_cast<LongNumber*>(context);
    std::size_t count = 0;
    const std::size_t total = self.head.size() + self.filler_count + self.tail.size();
    while (count < size && self.position < total) {
      const std::size_t p = self.position++;
      if (p < self.head.size()) {
        buffer[count++] = self.head[p];
      } else if (p < self.head.size() + self.filler_count) {
        buffer[count++] = self.filler;
      } else {
        buffer[count++] = self.tail[p - self.head.size() - self.filler_count];
      }
    }
    return count;
  }
};

float read_long(LongNumber number, std::size_t buffer_size = TextInput::kBufferSize) {
  std::vector<char> in_buffer(buffer_size);
  char out_buffer[TextOutput::kBufferSize];
  TextInput in = make_text_input({LongNumber::read, &number}, in_buffer);
  RecordingSink sink;
  TextOutput out = make_text_output(sink.sink(), false, out_buffer);
  float value = kUnassigned;
  read_dimension(in, out, value);
  EXPECT_FALSE(in.failed);
  return value;
}

TEST(ReadDimension, LongNumbersKeepTheirExponent) {
  constexpr std::size_t kMillions = 8'000'000;
  EXPECT_EQ(1.0f, read_long({"0.", '0', kMillions, "1e8000001\n"}));
  EXPECT_EQ(2.5f, read_long({"25", '0', kMillions, "e-8000001\n"}));
  EXPECT_EQ(kInf, read_long({"1", '7', kMillions, "\n"}));
  EXPECT_EQ(0.0f, read_long({"0.", '0', kMillions, "\n"}));
  EXPECT_EQ(7.0f, read_long({"", ' ', kMillions, "7\n"}));
}

TEST(ReadDimension, LongNumbersThroughASmallBuffer) {
  constexpr std::size_t kThousands = 100'000;
  EXPECT_EQ(1.0f, read_long({"0.", '0', kThousands, "1e100001\n"}, 256));
  EXPECT_EQ(2.5f, read_long({"25", '0', kThousands, "e-100001\n"}, 256));
  EXPECT_EQ(kInf, read_long({"1", '7', kThousands, "\n"}, 256));
  EXPECT_EQ(7.0f, read_long({"", ' ', kThousands, "7\n"}, 256));
}

struct FormatCase {
  float value;
  const char* text;
};

const FormatCase kFormats[] = {
    {12, "12"},
    {3.605551242828369f, "3.60555"},
    {-2.5f, "-2.5"},
    {100000, "100000"},
    {999999, "999999"},
    {999999.5f, "1e+06"},
    {-999999, "-999999"},
    {1e6f, "1e+06"},
    {16777216, "1.67772e+07"},
    {7, "7"},
    {1234567, "1.23457e+06"},
    {123456.5f, "123456"},
    {123457.5f, "123458"},
    {99999.953125f, "100000"},
    {0.0001f, "0.0001"},
    {0.00001f, "1e-05"},
    {1.5e-07f, "1.5e-07"},
    {0.000123456f, "0.000123456"},
    {FLT_MAX, "3.40282e+38"},
    {0x1p-149f, "1.4013e-45"},
    {1e-30f, "1e-30"},
    {-1.41421356e20f, "-1.41421e+20"},
    {0.5f, "0.5"},
    {0.0f, "0"},
    {-0.0f, "0"},
    {kInf, "inf"},
    {-kInf, "-inf"},
    {std::numeric_limits<float>::quiet_NaN(), "nan"},
    {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
};

TEST(FormatMeasure, GeneralFormatWithSixDigits) {
  for (const FormatCase& c : kFormats) {
    EXPECT_EQ(c.text, format_measure(c.value).view()) << std::hexfloat << c.value;
  }
}

TEST(FormatMeasure, WritesNothingAround) {
  RecordingSink sink;
  char out_buffer[TextOutput::kBufferSize];
  TextOutput out = make_text_output(sink.sink(), true, out_buffer);
  write_measure(out, -12.25f);
  EXPECT_EQ("-12.25", sink.bytes);
}

}  // namespace
