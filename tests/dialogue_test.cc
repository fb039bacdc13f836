#include "dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fp_environment.h"
#include "memory_streams.h"

namespace {

// Standard output and standard error as one transcript, in the order the
// bytes were written, so that where a message lands can be checked.
struct Transcript {
  std::string text;

  static bool out(void* context, const char* bytes, std::size_t size) {
    static_cast<Transcript*>(context)->text.append(bytes, size);
    return true;
  }
  static bool err(void* context, const char* bytes, std::size_t size) {
    auto& self = *static_cast<Transcript*>(context);
    self.text += "<err>";
    self.text.append(bytes, size);
    self.text += "</err>";
    return true;
  }
};

struct Outcome {
  std::string transcript;
  std::int32_t status;
};

// The streams' buffer sizes: the large ones the program takes where it can,
// or small ones.
struct BufferSizes {
  std::size_t input = TextInput::kBufferSize;
  std::size_t output = TextOutput::kBufferSize;
};

Outcome run(const std::string& input, std::int32_t key, BufferSizes sizes = {}) {
  set_arithmetic_environment();
  StringSource source{input};
  Transcript transcript;
  std::vector<char> in_buffer(sizes.input);
  std::vector<char> out_buffer(sizes.output);
  TextInput in = make_text_input(source.source(), in_buffer);
  TextOutput out = make_text_output({Transcript::out, &transcript}, false, out_buffer);
  struct Key {
    std::int32_t code;
    Transcript* transcript;
    static std::int32_t wait(void* context) {
      auto& self = *static_cast<Key*>(context);
      self.transcript->text += "<key>";
      return self.code;
    }
  } fake_key{key, &transcript};
  DialogueStreams streams{in, out, {Transcript::err, &transcript}, {Key::wait, &fake_key}};
  const std::int32_t status = run_dialogue(streams);
  return {transcript.text, status};
}

std::string results(const char* area, const char* perimeter, const char* diagonal) {
  return std::string("\r\nL'area del rettangolo dato risulta:  ") + area +
         "\r\nIl perimetro del rettangolo dato risulta:  " + perimeter +
         "\r\nLa diagonale del rettangolo dato risulta:  " + diagonal + "\r\n";
}

const std::string kPrompts = "Fornisci la base:  Fornisci l'altezza:  ";

struct DialogueCase {
  std::string input;
  std::string transcript;
};

const DialogueCase kDialogueCases[] = {
    {"3\n4\n", kPrompts + results("12", "14", "5")},
    {"3\n2\n", kPrompts + results("6", "10", "3.60555")},
    {"3 4\n", kPrompts + results("12", "14", "5")},
    {"3,5\n", kPrompts + results("0", "6", "3")},
    {"abc\n7\n", kPrompts + results("0", "0", "0")},
    {"", kPrompts + results("0", "0", "0")},
    {"0\n-5\n", kPrompts + results("0", "-10", "5")},
    {"1e20 1e20", kPrompts + results("inf", "4e+20", "1.41421e+20")},
};

TEST(Dialogue, WritesPromptsThenResultsThenWaitsForTheKey) {
  for (const DialogueCase& c : kDialogueCases) {
    const Outcome r = run(c.input, 13);
    EXPECT_EQ(c.transcript + "<key>", r.transcript) << c.input;
    EXPECT_EQ(13, r.status);
  }
}

// Where the large buffers cannot be had, small ones give the same bytes:
// the smallest that can hold a line end, and the few hundred bytes the
// program falls back on. A long line goes through them in many reads.
TEST(Dialogue, SmallBuffersGiveTheSameBytes) {
  std::vector<DialogueCase> cases(std::begin(kDialogueCases), std::end(kDialogueCases));
  cases.push_back({std::string(1000, ' ') + "3\r\n" + std::string(700, '0') + "2\r\n",
                   kPrompts + results("6", "10", "3.60555")});
  for (const BufferSizes sizes : {BufferSizes{1, 2}, BufferSizes{256, 256}}) {
    for (const DialogueCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "buffers of " << sizes.input << " and " << sizes.output
                                        << " bytes, input of " << c.input.size() << " bytes");
      const Outcome r = run(c.input, 13, sizes);
      EXPECT_EQ(c.transcript + "<key>", r.transcript);
      EXPECT_EQ(13, r.status);
    }
  }
}

TEST(Dialogue, RangeErrorsComeBetweenThePerimeterAndDiagonalLines) {
  const std::string error = "<err>\r\npow: OVERFLOW error\r\n</err>";
  const std::string area_and_perimeter = kPrompts +
                                         "\r\nL'area del rettangolo dato risulta:  -inf"
                                         "\r\nIl perimetro del rettangolo dato risulta:  -nan\r\n";
  for (const BufferSizes sizes : {BufferSizes{}, BufferSizes{256, 256}}) {
    const Outcome r = run("1e400 -1e400\n", 27, sizes);
    EXPECT_EQ(area_and_perimeter + error + error +
                  "La diagonale del rettangolo dato risulta:  inf\r\n<key>",
              r.transcript);
    EXPECT_EQ(27, r.status);
  }
}

TEST(Dialogue, ReturnsWhateverTheKeyWaitGives) {
  for (const std::int32_t key : {-1, 0, 3, -23, 127}) {
    EXPECT_EQ(key, run("3\n4\n", key).status);
  }
}

}  // namespace
