// A pipe whose ends the program started by a test does not inherit, made
// with the calls that every POSIX system has (pipe2 is not everywhere).
#pragma once

#include <fcntl.h>
#include <unistd.h>

inline bool close_on_exec_pipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  return fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0;
}
