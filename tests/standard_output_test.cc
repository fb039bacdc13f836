// Standard output as the program writes it to its descriptor, in this
// process: whether a write reports the bytes written or the failure, for a
// pipe that takes them, a device that refuses them and a pipe without room
// for a moment.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "byte_io.h"

namespace {

// Where standard output goes for one case, and what the write reports.
struct Written {
  bool reported = false;
  std::string received;  // what a pipe's reader got
};

// Writes `bytes` through standard_output() with descriptor 1 put on `fd`
// for the call, then puts the test's own output back.
bool write_through_standard_output(int fd, const std::string& bytes) {
  const int saved = dup(STDOUT_FILENO);
  if (saved < 0 || dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return false;
  const ByteSink sink = standard_output();
  const bool reported = sink.write(sink.context, bytes.data(), bytes.size());
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return reported;
}

std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
  return text;
}

// A pipe whose reader takes everything written.
Written to_pipe(const std::string& bytes) {
  Written w;
  int fds[2];
  if (pipe(fds) != 0) return w;
  std::string received;
  std::thread reader([&] { received = read_all(fds[0]); });
  w.reported = write_through_standard_output(fds[1], bytes);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  w.received = received;
  return w;
}

// A device whose every write fails (ENOSPC).
Written to_full_device(const std::string& bytes) {
  Written w;
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return w;
  w.reported = write_through_standard_output(fd, bytes);
  close(fd);
  return w;
}

// A non-blocking pipe filled to the brim: the first write fails with
// EAGAIN, and the reader empties the pipe only later, so the write waits
// for room and then succeeds.
Written to_full_non_blocking_pipe(const std::string& bytes) {
  Written w;
  int fds[2];
  if (pipe(fds) != 0) return w;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string filler;
  for (const char byte = 'f'; write(fds[1], &byte, 1) == 1;) filler += byte;
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    received = read_all(fds[0]);
  });
  w.reported = write_through_standard_output(fds[1], bytes);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  w.received = received.substr(std::min(filler.size(), received.size()));
  return w;
}

TEST(StandardOutput, AWriteReportsWhetherTheBytesWentOut) {
  struct Case {
    const char* name;
    Written (*target)(const std::string&);
    std::string bytes;
    bool reported;
    std::string received;
  };
  const std::string many(200000, 'z');  // more than a pipe holds at once
  const Case cases[] = {
      {"a pipe", to_pipe, "Area: 6\r\n", true, "Area: 6\r\n"},
      {"a pipe, more than it holds", to_pipe, many, true, many},
      {"a device that refuses every write", to_full_device, "Area: 6\r\n", false, ""},
      {"a full non-blocking pipe emptied later", to_full_non_blocking_pipe, "7\r\n", true, "7\r\n"},
  };
  for (const Case& c : cases) {
    const Written w = c.target(c.bytes);
    EXPECT_EQ(c.reported, w.reported) << c.name;
    EXPECT_EQ(c.received.size(), w.received.size()) << c.name;
    EXPECT_TRUE(c.received == w.received) << c.name;
  }
}

}  // namespace
