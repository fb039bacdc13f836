// The program's entry point: sets up the arithmetic and the streams, runs
// the dialogue once, and ends with the code of the key that was pressed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_io.h"
#include "dialogue.h"
#include "fp_environment.h"
#include "key_wait.h"
#include "process.h"
#include "text_stream.h"

namespace {

std::int32_t wait_on_console(void* context) {
  return wait_for_key(*static_cast<const ConsoleInput*>(context));
}

// Buffers for a process that the system has no memory to give for the large
// ones (an address-space or data limit just above what it takes to start):
// the dialogue still runs, with the same bytes, in more reads and writes. In
// static storage, which a process that has started has.
constexpr std::size_t kSmallBufferSize = 256;

struct StreamBuffers {
  std::span<char> output;
  std::span<char> input;
};

// The streams' buffers are not on the stack: a process may be started with a
// stack smaller than the input's 64 KiB. The output's 4 KiB come first, so
// that a short run touches only the first page or two: one page of each
// where pages are 4 KiB, one page for both where they are larger.
StreamBuffers stream_buffers() {
  constexpr std::size_t kOutput = TextOutput::kBufferSize;
  constexpr std::size_t kInput = TextInput::kBufferSize;
  if (char* memory = static_cast<char*>(allocate_stream_memory(kOutput + kInput))) {
    return {{memory, kOutput}, {memory + kOutput, kInput}};
  }
  static char small_output[kSmallBufferSize];
  static char small_input[kSmallBufferSize];
  return {small_output, small_input};
}

}  // namespace

int main() {
  set_arithmetic_environment();
  ignore_failed_write_signals();
  const StreamBuffers buffers = stream_buffers();
  TextOutput output =
      make_text_output(standard_output(), standard_output_is_console(), buffers.output);
  TextInput input = make_text_input(standard_input(), buffers.input);
  ConsoleInput console = open_console_input();

  DialogueStreams streams{input, output, standard_error(), {wait_on_console, &console}};
  const std::int32_t status = run_dialogue(streams);

  flush_output(output);
  close_console_input(console);
  end_process(status);
}
