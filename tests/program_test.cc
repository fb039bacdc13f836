// The built program run as a user would, with standard input and output
// redirected to files and pipes. The program runs without a controlling
// terminal, so its key wait fails at once and it ends with status 255.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "dialogue_text.h"
#include "pipes.h"
#include "program_command.h"
#include "temporary_file.h"

namespace {

enum class Channel { kFile, kPipe };

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when a signal ended the program
};

// Reads both pipes to their ends.
void drain(int out_fd, int err_fd, Outcome& outcome) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  int open_count = (out_fd >= 0) + 1;
  if (out_fd < 0) fds[0].fd = -1;
  while (open_count > 0) {
    if (poll(fds, 2, 20000) <= 0) {
      ADD_FAILURE() << "the program stopped writing without closing its output";
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// Runs the program in a session of its own (so it has no controlling
// terminal) with `stdin_fd` as its input and `stdout_fd` as its output, or a
// pipe read here when `stdout_fd` is -1.
Outcome run_with(int stdin_fd, int stdout_fd) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (stdout_fd < 0) {
    EXPECT_TRUE(close_on_exec_pipe(out_pipe));
  }
  EXPECT_TRUE(close_on_exec_pipe(err_pipe));
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(stdin_fd, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    exec_program();
    _exit(127);
  }
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome outcome;
  drain(out_pipe[0], err_pipe[0], outcome);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

Outcome run(const std::string& input, Channel in_channel, Channel out_channel) {
  int stdin_fd = -1;
  std::thread feeder;
  if (in_channel == Channel::kFile) {
    const std::string name = temporary_file(input);
    EXPECT_NE(name, "") << "no file for the input";
    stdin_fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    unlink(name.c_str());
  } else {
    int fds[2];
    EXPECT_TRUE(close_on_exec_pipe(fds));
    stdin_fd = fds[0];
    // The program may stop reading early; what it leaves is not its concern.
    feeder = std::thread([fd = fds[1], input] {
      signal(SIGPIPE, SIG_IGN);
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  Outcome outcome;
  if (out_channel == Channel::kFile) {
    const std::string name = temporary_file();
    EXPECT_NE(name, "") << "no file for the output";
    const int out_fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    outcome = run_with(stdin_fd, out_fd);
    close(out_fd);
    outcome.out = file_contents(name);
    unlink(name.c_str());
  } else {
    outcome = run_with(stdin_fd, -1);
  }
  close(stdin_fd);
  if (feeder.joinable()) feeder.join();
  return outcome;
}

const std::string kRangeError = "\r\npow: OVERFLOW error\r\n";

struct Case {
  std::string input;
  std::string out;
  std::string err;
};

const Case kCases[] = {
    {"3\n4\n", expected_output("12", "14", "5"), ""},
    {"3\r\n4\r\n", expected_output("12", "14", "5"), ""},
    {"3\n2\n", expected_output("6", "10", "3.60555"), ""},
    {"3 4\n", expected_output("12", "14", "5"), ""},
    {"3,5\n", expected_output("0", "6", "3"), ""},
    {"-3\n4\n", expected_output("-12", "2", "5"), ""},
    {"0\n-5\n", expected_output("0", "-10", "5"), ""},
    {"0.1\n0.2\n", expected_output("0.02", "0.6", "0.223607"), ""},
    {"abc\n", expected_output("0", "0", "0"), ""},
    {"", expected_output("0", "0", "0"), ""},
    {"\x1a\n3\n4\n", expected_output("0", "0", "0"), ""},
    {"3", expected_output("0", "6", "3"), ""},
    {"1e20\n1e20\n", expected_output("inf", "4e+20", "1.41421e+20"), ""},
    {"3e38\n-3e38\n", expected_output("-inf", "0", "inf"), ""},
    {"1e400\n2\n", expected_output("inf", "inf", "inf"), kRangeError},
    {"1e400\n-1e400\n", expected_output("-inf", "-nan", "inf"), kRangeError + kRangeError},
    {"1e39\n0\n", expected_output("-nan", "inf", "inf"), kRangeError},
};

TEST(Program, RedirectedRunsGiveExactlyTheseBytes) {
  for (const Case& c : kCases) {
    for (const Channel in : {Channel::kFile, Channel::kPipe}) {
      for (const Channel out : {Channel::kFile, Channel::kPipe}) {
        SCOPED_TRACE(::testing::Message()
                     << '"' << c.input << "\" from a " << (in == Channel::kFile ? "file" : "pipe")
                     << " to a " << (out == Channel::kFile ? "file" : "pipe"));
        const Outcome outcome = run(c.input, in, out);
        EXPECT_EQ(c.out, outcome.out);
        EXPECT_EQ(c.err, outcome.err);
        EXPECT_EQ(255, outcome.status);  // no console: the key wait fails with -1
      }
    }
  }
}

// A locale of this machine whose decimal point is a comma, or "" when none
// is installed.
std::string decimal_comma_locale() {
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  std::string found;
  for (const char* name : {"it_IT.UTF-8", "it_IT.utf8", "it_IT", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (setlocale(LC_NUMERIC, name) != nullptr && localeconv()->decimal_point == std::string(",")) {
      found = name;
      break;
    }
  }
  setlocale(LC_NUMERIC, saved.c_str());
  return found;
}

// The environment's locale is not the program's: taken from there, a
// decimal comma would make the C library's formatting write 7,875.
TEST(Program, NumbersKeepTheirPointWhateverTheEnvironmentsLocale) {
  const std::string locale = decimal_comma_locale();
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma is installed here";
  ASSERT_EQ(0, setenv("LC_ALL", locale.c_str(), 1));
  const Outcome outcome = run("3.5\n2.25\n", Channel::kPipe, Channel::kPipe);
  unsetenv("LC_ALL");
  EXPECT_EQ(expected_output("7.875", "11.5", "4.16083"), outcome.out);
}

TEST(Program, LongLinesAreReadThroughAFixedBuffer) {
  const std::string spaces(16 << 20, ' ');
  const std::string digits = "2" + std::string(16 << 20, '0') + "e-16777216\n";
  EXPECT_EQ(expected_output("0", "4", "2"),
            run(spaces + "2\n", Channel::kPipe, Channel::kPipe).out);
  EXPECT_EQ(expected_output("0", "4", "2"), run(digits, Channel::kPipe, Channel::kPipe).out);
}

TEST(Program, BrokenPipeIsAFailedWriteNotTheEnd) {
  int fds[2];
  ASSERT_TRUE(close_on_exec_pipe(fds));
  close(fds[0]);  // the reader is gone before the program writes
  const std::string name = temporary_file("1e400\n1\n");
  ASSERT_NE(name, "");
  const int in = open(name.c_str(), O_RDONLY);
  unlink(name.c_str());
  const Outcome outcome = run_with(in, fds[1]);
  close(fds[1]);
  close(in);
  EXPECT_EQ(255, outcome.status);
  EXPECT_EQ(kRangeError, outcome.err);  // standard error is not silenced with it
}

// Output to a full device: every write fails and is ignored. The dialogue
// still reads its input (all of it taken) and both dimensions (an infinite
// height read after the failed writes still gives the diagonal's range-error
// line), and nothing else is written anywhere.
TEST(Program, FullDeviceIsIgnored) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  for (const Case& c : {Case{"3\n4\n", "", ""}, Case{"2\n1e400\n", "", kRangeError}}) {
    SCOPED_TRACE(c.input);
    const std::string name = temporary_file(c.input);
    ASSERT_NE(name, "");
    const int in = open(name.c_str(), O_RDONLY);
    unlink(name.c_str());
    const Outcome outcome = run_with(in, full);
    EXPECT_EQ(255, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
    EXPECT_EQ(static_cast<off_t>(c.input.size()), lseek(in, 0, SEEK_CUR)) << "the input read";
    close(in);
  }
  close(full);
}

// ---- streams that are not plain blocking ones, and a small stack ------------

// A resource limit the program starts with.
struct Limit {
  int resource = -1;  // none
  rlim_t bytes = 0;
};

// The status the child gives when the limit cannot be set, and when the
// program cannot be started at all.
constexpr int kLimitRefused = 126;
constexpr int kNotStarted = 127;

// Starts the program in a session of its own with `stdin_fd` and `stdout_fd`
// as its input and output, standard error on `stderr_fd` (the null device
// when -1), and `limit`. Returns its process id.
pid_t start_program(int stdin_fd, int stdout_fd, Limit limit = {}, int stderr_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(stdin_fd, 0);
    dup2(stdout_fd, 1);
    dup2(stderr_fd >= 0 ? stderr_fd : open("/dev/null", O_WRONLY), 2);
    const rlimit no_core{0, 0};  // a start-up that dies of a limit leaves no core file
    setrlimit(RLIMIT_CORE, &no_core);
    if (limit.resource >= 0) {
      const rlimit value{limit.bytes, limit.bytes};
      if (setrlimit(limit.resource, &value) != 0) _exit(kLimitRefused);
    }
    exec_program();
    _exit(kNotStarted);
  }
  return pid;
}

// The exit status, or -1 when a signal ended the program.
int end_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status, -1 when a signal ended the program, or -2 when it did not
// end within `timeout_ms` (and was killed).
int end_status_within(pid_t pid, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

// Appends what `fd` gives to `text` until `done` says so, the end of the
// output comes, or `timeout_ms` passes with nothing read; false in the last
// two cases.
template <typename Done>
bool read_until(int fd, std::string& text, int timeout_ms, Done done) {
  while (!done(text)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void read_to_end(int fd, std::string& text) {
  read_until(fd, text, 20000, [](const std::string&) { return false; });
}

// An open descriptor of a file holding `contents`, the file's name gone.
int input_file(const std::string& contents) {
  const std::string name = temporary_file(contents);
  EXPECT_NE(name, "") << "no file for the input";
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  unlink(name.c_str());
  return fd;
}

// A standard input in non-blocking mode, as a parent may leave it: the data
// is still coming when the first read finds none, and that is no end. The
// end of the input, when it comes (after a height with no line end, it is
// read), is the end all the same, not a wait for more.
TEST(Program, NonBlockingInputIsWaitedFor) {
  for (const std::string input : {"3\n2\n", "3\n2"}) {
    SCOPED_TRACE(input);
    int in[2];
    int out[2];
    ASSERT_TRUE(close_on_exec_pipe(in));
    ASSERT_TRUE(close_on_exec_pipe(out));
    ASSERT_EQ(0, fcntl(in[0], F_SETFL, O_NONBLOCK));
    const pid_t pid = start_program(in[0], out[1]);
    close(in[0]);
    close(out[1]);
    std::string text;
    ASSERT_TRUE(read_until(out[0], text, 20000, [](const std::string& t) {
      return t.find(kBasePrompt) != std::string::npos;
    })) << text;
    // A program that took the empty pipe for the end of its input writes its
    // results at once; one that waits writes nothing more within the pause.
    read_until(out[0], text, 500,
               [](const std::string& t) { return t.size() > kBasePrompt.size(); });
    ASSERT_EQ(ssize_t(input.size()), write(in[1], input.data(), input.size()));
    close(in[1]);
    read_to_end(out[0], text);
    close(out[0]);
    EXPECT_EQ(255, end_status_within(pid, 5000));
    EXPECT_EQ(expected_output("6", "10", "3.60555"), text);
  }
}

// A standard output in non-blocking mode with its pipe full, as when the
// reader lags: every byte still reaches the reader once it drains the pipe.
TEST(Program, FullNonBlockingOutputIsWaitedFor) {
  int out[2];
  ASSERT_TRUE(close_on_exec_pipe(out));
  ASSERT_EQ(0, fcntl(out[1], F_SETFL, O_NONBLOCK));
  std::size_t filled = 0;
  const std::string filler(4096, 'x');
  for (ssize_t n; (n = write(out[1], filler.data(), filler.size())) > 0;) filled += std::size_t(n);
  for (ssize_t n; (n = write(out[1], "x", 1)) > 0;) filled += std::size_t(n);
  ASSERT_EQ(EAGAIN, errno);
  const int in = input_file("3\n2\n");
  const pid_t pid = start_program(in, out[1]);
  close(out[1]);
  // The program meets the full pipe with its first prompt, before it reads
  // the input. One that gives the output up reads its input at once; one that
  // waits reads nothing until the pipe drains. Either is waited for, the
  // second up to a pause, before the pipe is drained.
  for (int i = 0; i < 100 && lseek(in, 0, SEEK_CUR) == 0; ++i) usleep(5000);
  std::string text;
  read_to_end(out[0], text);
  close(out[0]);
  close(in);
  EXPECT_EQ(255, end_status(pid));
  ASSERT_GE(text.size(), filled);
  EXPECT_EQ(expected_output("6", "10", "3.60555"), text.substr(filled));
}

// The buffers are not on the stack: the program runs within a 32 KiB stack.
TEST(Program, RunsWithinASmallStack) {
  int out[2];
  ASSERT_TRUE(close_on_exec_pipe(out));
  const int in = input_file("3\n2\n");
  const pid_t pid = start_program(in, out[1], {RLIMIT_STACK, 32 * 1024});
  close(out[1]);
  close(in);
  std::string text;
  read_to_end(out[0], text);
  close(out[0]);
  EXPECT_EQ(255, end_status(pid));
  EXPECT_EQ(expected_output("6", "10", "3.60555"), text);
}

// A file is read 64 KiB at a time. A run of blanks that begins in the first
// read and goes on into the second, a full one, is one run, wherever it
// ends in the second read; the line feeds after the height fill that read.
TEST(Program, BlanksAcrossTheFirstReadOfAFileAreOneRun) {
  constexpr std::size_t kRead = 65536;
  for (const std::size_t into_second : {std::size_t{1}, std::size_t{100}, std::size_t{40000}}) {
    SCOPED_TRACE(::testing::Message()
                 << "blanks up to byte " << into_second << " of the second read");
    const std::string blanks = std::string(kRead - 1 + into_second - 3, ' ') + "\n\t ";
    const std::string input = "3" + blanks + "4\n" + std::string(kRead, '\n');
    const Outcome outcome = run(input, Channel::kFile, Channel::kPipe);
    EXPECT_EQ(expected_output("12", "14", "5"), outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_EQ(255, outcome.status);
  }
}

// A regular file shared with the command after the program, as in
// sh -c 'rettangolo >/dev/null 2>&1; cat' < file: the program reads through
// a buffer of 64 KiB, so a short file is used up, and of a longer one what
// lies past its first 65,536 bytes is left for the next command.
TEST(Program, LeavesTheNextCommandWhatLiesPastItsInputBuffer) {
  struct Left {
    std::size_t more;  // bytes after "3 4"
    std::size_t left;
  };
  for (const Left c : {Left{1001, 0}, Left{70000, 3 + 70000 - 65536}}) {
    SCOPED_TRACE(::testing::Message() << "3 4 and " << c.more << " line feeds");
    const int in = input_file("3 4" + std::string(c.more, '\n'));
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(255, end_status(start_program(in, null)));
    close(null);
    std::string rest;
    read_to_end(in, rest);
    close(in);
    EXPECT_EQ(c.left, rest.size());
  }
}

// A library that, preloaded, turns on flush to zero and denormals are zero
// before main, as code built with -ffast-math does when it is loaded; it
// leaves a mark in the file its environment names. The program sets its own
// arithmetic at start-up: 1e-40 by 1 keeps its area.
TEST(Program, SubnormalsAreKeptUnderAPreloadedFlushToZero) {
#ifndef RETTANGOLO_FLUSH_PRELOAD
  GTEST_SKIP() << "no library that flushes subnormals for this processor";
#else
  if (program_command().size() != 1) {
    GTEST_SKIP() << "through a launcher, the library would be preloaded into the launcher";
  }
  // The built program, where it is linked statically, loads no library; its
  // twin, linked dynamically from the same objects, does.
  std::optional<std::vector<std::string> > usual_command;
#ifdef RETTANGOLO_DYNAMIC_TWIN
  if (runs_the_built_program()) usual_command = swap_program_command({RETTANGOLO_DYNAMIC_TWIN});
#endif
  const std::string mark = temporary_file();
  ASSERT_NE(mark, "");
  unlink(mark.c_str());
  // A sanitized program's runtime would refuse to come after the library.
  const char* options = getenv("ASAN_OPTIONS");
  const std::optional<std::string> saved_options =
      options != nullptr ? std::optional<std::string>(options) : std::nullopt;
  const std::string preload_options =
      "verify_asan_link_order=0" + (saved_options ? ":" + *saved_options : std::string());
  setenv("LD_PRELOAD", RETTANGOLO_FLUSH_PRELOAD, 1);
  setenv("RETTANGOLO_TEST_PRELOAD_MARK", mark.c_str(), 1);
  setenv("ASAN_OPTIONS", preload_options.c_str(), 1);
  const Outcome outcome = run("1e-40\n1\n", Channel::kPipe, Channel::kPipe);
  unsetenv("LD_PRELOAD");
  unsetenv("RETTANGOLO_TEST_PRELOAD_MARK");
  if (saved_options) {
    setenv("ASAN_OPTIONS", saved_options->c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  if (usual_command) swap_program_command(*usual_command);
  const bool preloaded = unlink(mark.c_str()) == 0;
  if (!preloaded) {
    GTEST_SKIP() << "the program is linked statically and loads no library: a build with "
                    "-DRETTANGOLO_STATIC=OFF runs this test";
  }
  EXPECT_EQ(expected_output("9.99995e-41", "2", "1"), outcome.out);
  EXPECT_EQ(255, outcome.status);
#endif
}

// Whether the program runs under Wine, whose own processes would meet the
// limits and filters meant for the program.
bool runs_under_wine() {
  const std::string& first = program_command().front();
  return first.substr(first.find_last_of('/') + 1).rfind("wine", 0) == 0;
}

// Past the file-size limit a write fails with EFBIG, as any failed write
// does, and no signal ends the run: the rest of the output is silenced and
// the dialogue and the key wait go on.
TEST(Program, WritesPastTheFileSizeLimitAreFailedWrites) {
  if (runs_under_wine()) GTEST_SKIP() << "Wine's own files would meet the limit";
  {
    SCOPED_TRACE("standard output to a file, with no room at all");
    const std::string name = temporary_file();
    ASSERT_NE(name, "");
    const int out = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    const int in = input_file("3\n2\n");
    const pid_t pid = start_program(in, out, {RLIMIT_FSIZE, 0});
    close(out);
    close(in);
    EXPECT_EQ(255, end_status(pid));
    EXPECT_EQ("", file_contents(name));
    unlink(name.c_str());
  }
  {
    SCOPED_TRACE("standard error appended to a file already past the limit");
    const std::string before(2048, 'e');
    const std::string name = temporary_file(before);
    ASSERT_NE(name, "");
    const int err = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int out[2];
    ASSERT_TRUE(close_on_exec_pipe(out));
    const int in = input_file("1e400\n2\n");
    const pid_t pid = start_program(in, out[1], {RLIMIT_FSIZE, 1024}, err);
    close(out[1]);
    close(err);
    close(in);
    std::string text;
    read_to_end(out[0], text);
    close(out[0]);
    EXPECT_EQ(255, end_status(pid));
    EXPECT_EQ(expected_output("inf", "inf", "inf"), text);
    EXPECT_EQ(before, file_contents(name));
    unlink(name.c_str());
  }
}

// One run of the dialogue of 3 and 2, output to a pipe, under `limit`.
struct LimitedRun {
  int status;  // the exit status, -1 when a signal ended the program
  std::string out;
};

LimitedRun run_limited(Limit limit) {
  int out[2];
  EXPECT_TRUE(close_on_exec_pipe(out));
  const int in = input_file("3\n2\n");
  const pid_t pid = start_program(in, out[1], limit);
  close(out[1]);
  close(in);
  LimitedRun run{0, {}};
  read_to_end(out[0], run.out);
  close(out[0]);
  run.status = end_status(pid);
  return run;
}

bool whole_dialogue(const LimitedRun& run) {
  return run.status == 255 && run.out == expected_output("6", "10", "3.60555");
}

// A program that cannot start under a limit fails as any program does: the
// system refuses to start it, or it dies of a signal in its start-up. What it
// must never do is start and end at once with nothing written, the status of
// a failed wait.
bool did_not_start(const LimitedRun& run) {
  return run.out.empty() && (run.status == kNotStarted || run.status == -1);
}

struct MemoryLimitCase {
  const char* name;
  int resource;
};

// Under an address-space or data limit just above what the program needs to
// start, the system has no memory to give the streams' large buffers; the
// dialogue still runs in full. Where that window lies moves with the
// program's layout, so the limits are found here: the lowest power of two
// under which the program runs, then every page from half of it to well past
// it, which takes in the top of the window whatever its width. Each run
// either does not start or gives the whole dialogue.
TEST(Program, UnderAMemoryLimitTheDialogueRunsInFullOrNotAtAll) {
  if (program_command().size() > 1) {
    GTEST_SKIP() << "through a launcher, the limit would be the launcher's";
  }
  for (const MemoryLimitCase c :
       {MemoryLimitCase{"RLIMIT_AS", RLIMIT_AS}, MemoryLimitCase{"RLIMIT_DATA", RLIMIT_DATA}}) {
    SCOPED_TRACE(c.name);
    constexpr rlim_t kPage = 4096;
    rlim_t lowest = 16 * kPage;
    while (lowest <= (rlim_t{1} << 30) && !whole_dialogue(run_limited({c.resource, lowest}))) {
      lowest *= 2;
    }
    if (lowest > (rlim_t{1} << 30)) {
      GTEST_SKIP() << "the program does not run within 1 GiB of " << c.name
                   << " (a sanitizer's build reserves far more)";
    }
    int started = 0;
    for (rlim_t bytes = lowest / 2; bytes <= lowest + 64 * kPage; bytes += kPage) {
      const LimitedRun run = run_limited({c.resource, bytes});
      if (whole_dialogue(run)) {
        ++started;
        continue;
      }
      if (!did_not_start(run)) {
        ADD_FAILURE() << bytes / 1024 << " KiB: status " << run.status << ", " << run.out.size()
                      << " bytes written";
        break;
      }
    }
    EXPECT_GT(started, 64);  // the runs from `lowest` on, at the least
  }
}

#ifdef __linux__
// Makes every write to standard output take no bytes and return 0, as a
// write to some FUSE file systems does, with a seccomp filter that answers
// the call itself (an errno of 0 is a return value of 0). On x86-64 the
// 32-bit calls are caught too, for a 32-bit program. False where the system
// refuses the filter or the filter does not act.
bool make_writes_to_standard_output_take_nothing() {
  constexpr std::uint32_t kArgument0 =
      offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  sock_filter code[] = {
#if defined(__x86_64__)
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 4, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 3, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 4, 0, 3),  // the 32-bit write
#else
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
#endif
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgument0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
         write(STDOUT_FILENO, "x", 1) == 0;
}

#endif

// A write that takes no bytes, and says so with a count of 0 and no error,
// is a failed write like any other, not one to try again for ever: the
// output is silenced, the run goes on to the wait and ends.
TEST(Program, WriteThatTakesNoBytesIsAFailedWrite) {
#ifdef __linux__
  if (runs_under_wine()) GTEST_SKIP() << "Wine's own writes would meet the filter";
  int out[2];
  ASSERT_TRUE(close_on_exec_pipe(out));
  const int in = input_file("1e400\n2\n");
  int err[2];
  ASSERT_TRUE(close_on_exec_pipe(err));
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!make_writes_to_standard_output_take_nothing()) _exit(kLimitRefused);
    exec_program();
    _exit(kNotStarted);
  }
  close(out[1]);
  close(err[1]);
  close(in);
  std::string text;
  std::string errors;
  read_until(out[0], text, 5000, [](const std::string&) { return false; });
  read_until(err[0], errors, 5000, [](const std::string&) { return false; });
  close(out[0]);
  close(err[0]);
  const int status = end_status_within(pid, 5000);
  if (status == kLimitRefused) GTEST_SKIP() << "this system takes no seccomp filter";
  EXPECT_EQ(255, status);
  EXPECT_EQ("", text);
  EXPECT_EQ(kRangeError, errors);  // standard error is not silenced with it
#else
  GTEST_SKIP() << "no seccomp filter to make a write take nothing";
#endif
}

}  // namespace
