// The end of the process.
#pragma once

#include <cstdint>

// Ends the process at once with `status` as its exit status. The program's
// own streams must be flushed and closed before: nothing else runs after
// this, neither the language's clean-up at exit nor any handler, which the
// program has none of and the run does not need.
[[noreturn]] void end_process(std::int32_t status);
