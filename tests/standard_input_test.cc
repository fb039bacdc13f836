// Standard input as the program reads it from its descriptor, in this
// process: a pipe left non-blocking, where the read waits for data, and a
// signal with a handler of its own that interrupts that wait.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#ifdef __linux__
#include <sys/syscall.h>  // SYS_gettid, for the thread's state in /proc
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "byte_io.h"

namespace {

#ifdef __linux__
// The write end of the pipe, for the handler: it gives the data that the
// interrupted wait was waiting for.
int data_writer = -1;

void give_data(int) {
  const char byte = 'x';
  (void)!write(data_writer, &byte, 1);
}

// The thread's state letter from the system's view of it: 'S' while it
// sleeps in a wait that a signal interrupts.
char thread_state(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces: the state follows its end.
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

// Reads one byte of standard input, a pipe with no data yet, blocking or
// not: the read waits, in the read itself or, without blocking, for the
// pipe to be ready. A signal interrupts that wait, and its handler writes
// one byte. Whichever wait it was, the interruption is no end of the input:
// the read gives that byte.
void expect_interrupted_wait_gives_the_byte(bool non_blocking) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  if (non_blocking) {
    ASSERT_EQ(0, fcntl(fds[0], F_SETFL, O_NONBLOCK));
  }
  data_writer = fds[1];
  struct sigaction handler {};
  handler.sa_handler = give_data;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = 0;  // no restart: the wait ends with EINTR
  struct sigaction saved_action {};
  ASSERT_EQ(0, sigaction(SIGUSR1, &handler, &saved_action));
  const int saved_input = dup(STDIN_FILENO);
  ASSERT_GE(saved_input, 0);
  ASSERT_EQ(STDIN_FILENO, dup2(fds[0], STDIN_FILENO));

  const long reader = syscall(SYS_gettid);
  const pthread_t reader_thread = pthread_self();
  bool sent = false;
  std::thread interrupter([&] {
    for (int i = 0; i < 5000 && thread_state(reader) != 'S'; ++i) usleep(1000);
    sent = pthread_kill(reader_thread, SIGUSR1) == 0;
  });
  const ByteSource input = standard_input();
  char byte = 0;
  const std::size_t count = input.read(input.context, &byte, 1);
  interrupter.join();

  dup2(saved_input, STDIN_FILENO);
  close(saved_input);
  sigaction(SIGUSR1, &saved_action, nullptr);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(sent);
  EXPECT_EQ(1u, count);
  EXPECT_EQ('x', byte);
}

#endif

TEST(StandardInput, InterruptedWaitIsNoEnd) {
#ifndef __linux__
  GTEST_SKIP() << "the test sees that the read waits through Linux's /proc";
#else
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    expect_interrupted_wait_gives_the_byte(non_blocking);
  }
#endif
}

}  // namespace
