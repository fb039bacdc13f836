// The process's standard streams as raw byte sources and sinks.
#pragma once

#include "text_stream.h"

ByteSource standard_input();
ByteSink standard_output();
ByteSink standard_error();

// Whether standard output is a console (a terminal), which makes it
// unbuffered and deaf to write errors.
bool standard_output_is_console();

// A write to a pipe whose reader has gone must be a failed write, not the
// end of the process.
void ignore_broken_pipes();
