// The whole conversation with the user: two prompts, three result lines and
// the final key press, whose code becomes the exit status.
#pragma once

#include <cstdint>

#include "text_stream.h"

// What ends the run: a wait for one key press on the console.
struct KeyWait {
  std::int32_t (*wait)(void* context);
  void* context;
};

struct DialogueStreams {
  TextInput& input;
  TextOutput& output;
  ByteSink errors;  // unbuffered: each message goes out as it is written
  KeyWait key_wait;
};

// Runs the dialogue once and returns the key wait's result.
std::int32_t run_dialogue(DialogueStreams& streams);
