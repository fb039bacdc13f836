// A pointer that the process sets and its signal handlers read. A handler may
// touch only lock-free atomic objects and volatile std::sig_atomic_t ones:
// where a pointer is always lock-free that is an atomic pointer; elsewhere
// (ARMv5TE, whose atomics go through the kernel's helpers, so that the
// compiler cannot promise them lock-free, and a lock taken by the
// interrupted code would never be let go) a volatile std::sig_atomic_t says
// whether a plain slot holds the pointer, and the slot is written only while
// that flag says it does not.
#pragma once

#include <atomic>
#include <csignal>

template <typename T, bool kLockFree = std::atomic<T*>::is_always_lock_free>
class SignalSharedPointer;

template <typename T>
class SignalSharedPointer<T, true> {
 public:
  void store(T* pointer) { pointer_.store(pointer); }
  T* load() const { return pointer_.load(); }

 private:
  std::atomic<T*> pointer_{nullptr};
};

template <typename T>
class SignalSharedPointer<T, false> {
 public:
  // A handler that runs between any two steps sees either the old pointer,
  // or none, or the new one: the flag is down while the slot changes, and
  // the fences keep the compiler from moving the slot's write past the flag.
  void store(T* pointer) {
    held_ = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot_ = pointer;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    held_ = pointer != nullptr ? 1 : 0;
  }
  T* load() const {
    if (held_ == 0) return nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return slot_;
  }

 private:
  T* volatile slot_ = nullptr;
  volatile std::sig_atomic_t held_ = 0;
};
