// Splits a range of 32-bit patterns across threads and stops everyone at
// the first mismatch, which is printed with its value in hex.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

// `check(bits)` returns false on a mismatch after printing it. `workers` is
// the number of threads; 0 means one per core.
template <typename Check>
bool for_all_patterns(std::uint64_t first, std::uint64_t end, Check check, unsigned workers = 0) {
  std::atomic<bool> failed{false};
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t slice = (end - first + workers - 1) / workers;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const std::uint64_t begin = first + w * slice;
      const std::uint64_t stop = std::min(end, begin + slice);
      for (std::uint64_t bits = begin; bits < stop; ++bits) {
        if ((bits & 0xffff) == 0 && failed.load(std::memory_order_relaxed)) return;
        if (!check(static_cast<std::uint32_t>(bits))) {
          failed = true;
          return;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return !failed;
}
