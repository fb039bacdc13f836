// Preloaded into the program by program_test: before main, turns on flush
// to zero and denormals are zero, as a library built with -ffast-math does
// when it is loaded, and leaves a mark in the file named by
// RETTANGOLO_TEST_PRELOAD_MARK, so that the test knows it was loaded at all
// (a static program loads nothing).
#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void flush_subnormals() {
  _mm_setcsr(_mm_getcsr() | 0x8040);  // bit 15 flush to zero, bit 6 denormals are zero
  if (const char* mark = std::getenv("RETTANGOLO_TEST_PRELOAD_MARK")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
}

}  // namespace
