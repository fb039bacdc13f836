// Files in /tmp for a run's input and output, made and read back by the
// end-to-end tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

// A new file holding `contents`: its name, or "" when it could not be made
// and written in full. The caller unlinks it.
inline std::string temporary_file(std::string_view contents = {}) {
  char name[] = "/tmp/rettangolo-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  const bool written = write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
  close(fd);
  if (!written) {
    unlink(name);
    return "";
  }
  return name;
}

// Everything a file holds; "" when it cannot be opened.
inline std::string file_contents(const std::string& name) {
  std::string text;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(fd);
  return text;
}
