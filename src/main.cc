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
  // The streams' buffers are not on the stack: a process may be started
  // with a stack smaller than the input's 64 KiB. Without memory for them
  // the dialogue cannot run, and the run fails as a failed wait does.
  TextStreams* text =
      place_text_streams(allocate_stream_memory(sizeof(TextStreams)), standard_input(),
                         standard_output(), standard_output_is_console());
  if (text == nullptr) end_process(-1);
  ConsoleInput console = open_console_input();

  DialogueStreams streams{text->input, text->output, standard_error(), {wait_on_console, &console}};
  const std::int32_t status = run_dialogue(streams);

  flush_output(text->output);
  close_console_input(console);
  end_process(status);
}
