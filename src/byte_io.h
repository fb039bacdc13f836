// The process's standard streams as raw byte sources and sinks.
#pragma once

#include <cstddef>

#include "byte_stream.h"

ByteSource standard_input();
ByteSink standard_output();
ByteSink standard_error();

// Whether standard output is a console (a terminal), which makes it
// unbuffered and deaf to write errors.
bool standard_output_is_console();

// A write to a pipe whose reader has gone, or one past the file-size limit,
// must be a failed write, not the end of the process.
void ignore_failed_write_signals();

// Fresh memory from the system for the streams, `size` bytes aligned to a
// page, whose pages count only once touched; it lives to the end of the
// process. nullptr when there is none.
void* allocate_stream_memory(std::size_t size);
