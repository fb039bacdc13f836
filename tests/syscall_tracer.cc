// The tracer of syscall_tracer.h, on Linux's ptrace: the process is seized
// (not stopped by a signal), interrupted once, and then run from one call to
// the next with PTRACE_SYSCALL; PTRACE_GET_SYSCALL_INFO tells each stop's
// call, entry or return.
#include "syscall_tracer.h"

#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <elf.h>
#include <linux/audit.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__linux__) && defined(PTRACE_GET_SYSCALL_INFO) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
#define RETTANGOLO_TRACER 1
#endif

#ifdef RETTANGOLO_TRACER

namespace {

// The calls' numbering of this processor, which the tracee's must be.
#if defined(__x86_64__)
constexpr std::uint32_t kOwnArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr std::uint32_t kOwnArch = AUDIT_ARCH_I386;
#else
constexpr std::uint32_t kOwnArch = AUDIT_ARCH_AARCH64;
#endif

// A stop of the tracee made by its system call (PTRACE_O_TRACESYSGOOD).
bool is_call_stop(int status) {
  return WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80);
}

// A stop of PTRACE_INTERRUPT or of a group stop: no signal to pass on.
bool is_event_stop(int status) {
  return WIFSTOPPED(status) && (status >> 16) == PTRACE_EVENT_STOP;
}

}  // namespace

bool SyscallTracer::attach(pid_t pid) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0) {
    why_not_ = std::string("ptrace(PTRACE_SEIZE) is refused here: ") + std::strerror(errno);
    return false;
  }
  pid_ = pid;
  if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
    why_not_ = std::string("ptrace(PTRACE_INTERRUPT) failed: ") + std::strerror(errno);
    detach();
    return false;
  }
  const std::optional<int> status = next_stop(5000);
  if (!status || !WIFSTOPPED(*status)) {
    why_not_ = "the traced process did not stop";
    pid_ = -1;
    return false;
  }
  __ptrace_syscall_info info{};
  // Only the call stops carry the call; asked here, the kernel says whether
  // it knows the request at all.
  if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) < 0) {
    why_not_ =
        std::string("ptrace(PTRACE_GET_SYSCALL_INFO) is not known here: ") + std::strerror(errno);
    detach();
    return false;
  }
  if (info.arch != kOwnArch) {
    why_not_ =
        "the program makes the calls of another processor than these tests (a 32-bit "
        "program traced by 64-bit tests): its calls' numbers are not these";
    detach();
    return false;
  }
  return true;
}

std::optional<int> SyscallTracer::next_stop(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, __WALL | WNOHANG);
    if (got == pid_) return status;
    if (got < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool SyscallTracer::step(int sig) {
  return ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(long(sig))) == 0;
}

std::optional<SyscallStop> SyscallTracer::run_until(
    const std::function<bool(const SyscallStop&)>& wanted, int timeout_ms,
    const std::function<bool(int)>& drop_signal) {
  if (pid_ < 0) return std::nullopt;
  int pass_on = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (!step(pass_on)) return std::nullopt;
    pass_on = 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const std::optional<int> status = next_stop(int(std::max<long>(left.count(), 0)));
    if (!status) return std::nullopt;
    if (WIFEXITED(*status) || WIFSIGNALED(*status)) {
      pid_ = -1;
      return std::nullopt;
    }
    if (is_event_stop(*status)) continue;
    if (!is_call_stop(*status)) {
      const int sig = WSTOPSIG(*status);
      if (!drop_signal || !drop_signal(sig)) pass_on = sig;
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, reinterpret_cast<void*>(sizeof info), &info) < 0) {
      return std::nullopt;
    }
    SyscallStop stop;
    stop.entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
    if (stop.entry) {
      stop.number = info.entry.nr;
      std::memcpy(stop.args, info.entry.args, sizeof stop.args);
      last_number_ = stop.number;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      stop.number = last_number_;
      stop.result = info.exit.rval;
    } else {
      continue;
    }
    if (wanted(stop)) return stop;
  }
}

bool SyscallTracer::fail_call(int error) {
  if (pid_ < 0) return false;
#if defined(__aarch64__)
  user_regs_struct regs{};
  iovec vec{&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, pid_, reinterpret_cast<void*>(NT_PRSTATUS), &vec) != 0) return false;
  regs.regs[0] = static_cast<unsigned long long>(-static_cast<long long>(error));
  return ptrace(PTRACE_SETREGSET, pid_, reinterpret_cast<void*>(NT_PRSTATUS), &vec) == 0;
#else
  user_regs_struct regs{};
  if (ptrace(PTRACE_GETREGS, pid_, nullptr, &regs) != 0) return false;
#if defined(__x86_64__)
  regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
#else
  regs.eax = -error;
#endif
  return ptrace(PTRACE_SETREGS, pid_, nullptr, &regs) == 0;
#endif
}

bool SyscallTracer::read_memory(std::uint64_t address, void* data, std::size_t size) const {
  iovec local{data, size};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
  return pid_ > 0 && process_vm_readv(pid_, &local, 1, &remote, 1, 0) == ssize_t(size);
}

bool SyscallTracer::write_memory(std::uint64_t address, const void* data, std::size_t size) const {
  iovec local{const_cast<void*>(data), size};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
  return pid_ > 0 && process_vm_writev(pid_, &local, 1, &remote, 1, 0) == ssize_t(size);
}

bool SyscallTracer::detach() {
  if (pid_ < 0) return false;
  bool done = ptrace(PTRACE_DETACH, pid_, nullptr, nullptr) == 0;
  if (!done && errno == ESRCH && ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) == 0 &&
      next_stop(1000)) {
    done = ptrace(PTRACE_DETACH, pid_, nullptr, nullptr) == 0;  // it was running: held first
  }
  pid_ = -1;
  return done;
}

#else

bool SyscallTracer::attach(pid_t) {
  why_not_ = "no tracer of system calls for this system or processor";
  return false;
}
std::optional<SyscallStop> SyscallTracer::run_until(const std::function<bool(const SyscallStop&)>&,
                                                    int, const std::function<bool(int)>&) {
  return std::nullopt;
}
bool SyscallTracer::fail_call(int) {
  return false;
}
bool SyscallTracer::read_memory(std::uint64_t, void*, std::size_t) const {
  return false;
}
bool SyscallTracer::write_memory(std::uint64_t, const void*, std::size_t) const {
  return false;
}
bool SyscallTracer::detach() {
  return false;
}
bool SyscallTracer::step(int) {
  return false;
}
std::optional<int> SyscallTracer::next_stop(int) {
  return std::nullopt;
}

#endif
