// Runs the built program on an ordinary input and on 1 GiB lines of digits
// and of spaces fed through a pipe, and prints the wall time and peak memory
// of each run. Fails when an enormous line costs more than 1 MiB of memory
// beyond the ordinary run: reads go through a fixed-size buffer.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Run {
  double seconds;
  long peak_kib;
  int status;
};

// Feeds `head`, then `count` copies of `filler`, then `tail`.
Run run(const std::string& head, char filler, std::size_t count, const std::string& tail) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {0, 0, -1};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the key wait ends at once
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(RETTANGOLO_EXE, RETTANGOLO_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  std::thread feeder([fd = in[1], &head, filler, count, &tail] {
    signal(SIGPIPE, SIG_IGN);
    std::string block(1 << 16, filler);
    bool ok = write(fd, head.data(), head.size()) >= 0;
    for (std::size_t left = count; ok && left > 0;) {
      const std::size_t n = std::min(left, block.size());
      ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
      left -= n;
    }
    if (ok) ok = write(fd, tail.data(), tail.size()) >= 0;
    close(fd);
  });
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  feeder.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void print(const char* name, const Run& r) {
  std::printf("%-28s %8.3f s %8ld KiB peak  status %d\n", name, r.seconds, r.peak_kib, r.status);
}

}  // namespace

int main() {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  const Run ordinary = run("3\n4\n", ' ', 0, "");
  const Run digits = run("", '7', kGiB, "\n4\n");
  const Run spaces = run("", ' ', kGiB, "3\n4\n");
  print("3 and 4", ordinary);
  print("1 GiB line of digits", digits);
  print("1 GiB line of spaces", spaces);
  const long limit = ordinary.peak_kib + 1024;
  if (digits.peak_kib > limit || spaces.peak_kib > limit) {
    std::puts("FAIL: an enormous line costs memory");
    return 1;
  }
  return 0;
}
