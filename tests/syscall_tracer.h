// A process held at its system calls, as a debugger holds it: the test
// stops the program at a chosen call, does something meanwhile (moves the
// terminal's foreground, sends a signal, changes the mode), and lets the
// program go on, or makes the call fail. This puts an event at one exact
// point between two of the program's calls, every time. It works on the
// calls the program makes on this machine's kernel, so a program run under
// qemu-user is held at the calls qemu makes for it.
//
//   SyscallTracer t;
//   if (!t.attach(pid)) GTEST_SKIP() << t.why_not();
//   std::optional<SyscallStop> stop = t.run_until([](const SyscallStop& s) {
//     return s.entry && s.number == SYS_ioctl && s.args[1] == TCSETS;
//   });
//   ... the program is held at the call's entry ...
//   t.detach();  // the call goes on
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct SyscallStop {
  bool entry = false;          // the call's entry, or else its return
  std::uint64_t number = 0;    // at the return, the number of the call entered last
  std::uint64_t args[6] = {};  // at the entry
  std::int64_t result = 0;     // at the return
};

class SyscallTracer {
 public:
  SyscallTracer() = default;
  SyscallTracer(const SyscallTracer&) = delete;
  SyscallTracer& operator=(const SyscallTracer&) = delete;
  ~SyscallTracer() { detach(); }

  // Attaches to `pid` and holds it; false where the machine does not let a
  // test trace its own child's child, or has no way to tell the calls apart
  // (why_not says which).
  bool attach(pid_t pid);
  const std::string& why_not() const { return why_not_; }

  // Lets the process run until a call's entry or return for which `wanted`
  // holds, and holds it there; empty when the process ends first or
  // `timeout_ms` passes. A signal the process gets on the way is passed on
  // to it, unless `drop_signal` holds for it.
  std::optional<SyscallStop> run_until(const std::function<bool(const SyscallStop&)>& wanted,
                                       int timeout_ms = 5000,
                                       const std::function<bool(int)>& drop_signal = {});

  // At a call's return: the call fails with `error` instead.
  bool fail_call(int error);
  // Copies `size` bytes of the held process's memory at `address` from or
  // into `data`.
  bool read_memory(std::uint64_t address, void* data, std::size_t size) const;
  bool write_memory(std::uint64_t address, const void* data, std::size_t size) const;

  // Lets the process go on, untraced, from where it is held.
  bool detach();

 private:
  bool step(int sig);
  std::optional<int> next_stop(int timeout_ms);

  // Used only where the tracer works (Linux); elsewhere every call declines.
  [[maybe_unused]] pid_t pid_ = -1;
  [[maybe_unused]] std::uint64_t last_number_ = 0;
  std::string why_not_;
};
