// The program's entry point: sets up the arithmetic and the streams, runs
// the dialogue once, and ends with the code of the key that was pressed.
#include <cstdint>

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

}  // namespace

int main() {
  set_arithmetic_environment();
  ignore_broken_pipes();
  // The streams' buffers are allocated, not on the stack: a process may be
  // started with a stack smaller than the input's 64 KiB. Without memory for
  // them the dialogue cannot run, and the run fails as a failed wait does.
  TextOutput* output = new_text_output(standard_output(), standard_output_is_console());
  TextInput* input = new_text_input(standard_input());
  if (output == nullptr || input == nullptr) end_process(-1);
  ConsoleInput console = open_console_input();

  DialogueStreams streams{*input, *output, standard_error(), {wait_on_console, &console}};
  const std::int32_t status = run_dialogue(streams);

  flush_output(*output);
  close_console_input(console);
  end_process(status);
}
