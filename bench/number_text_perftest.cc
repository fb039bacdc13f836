/*
 * Times read_dimension and format_measure without system I/O: input is a text repeated from
 * memory, and output goes to a sink that drops it. The read benchmarks share read_once, which
 * builds fresh streams each pass, so nothing buffered carries over.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "number_text.h"

namespace {

// Gives the same text again and again, `repeat` times over.
struct RepeatingSource {
  std::string text;
  // Copies still to give, counting the one under way.
  std::size_t remaining;
  std::size_t offset = 0;

  static std::size_t read(void* context, char* buffer, std::size_t size) {
    auto& self = *static_cast<RepeatingSource*>(context);
    std::size_t count = 0;
    while (count < size && self.remaining > 0) {
      // A copy that does not fit is split and resumed at `offset`: with 8 bytes of text and room
      // for 10, the call gives one copy and 2 bytes of the next.
      const std::size_t n = std::min(size - count, self.text.size() - self.offset);
      std::memcpy(buffer + count, self.text.data() + self.offset, n);
      count += n;
      self.offset += n;
      if (self.offset == self.text.size()) {
        self.offset = 0;
        --self.remaining;
      }
    }
    // Zero once the copies run out, which ends the input.
    return count;
  }
};

bool discard(void*, const char*, std::size_t) {
  return true;
}

void read_once(const std::string& text, std::size_t repeat, benchmark::State& state) {
  char in_buffer[TextInput::kBufferSize];
  char out_buffer[TextOutput::kBufferSize];
  for (auto _ : state) {
    RepeatingSource source{text, repeat};
    TextInput in = make_text_input({RepeatingSource::read, &source}, in_buffer);
    TextOutput out = make_text_output({discard, nullptr}, false, out_buffer);
    float value = 0;
    read_dimension(in, out, value);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * repeat));
}

void BM_ReadShortNumber(benchmark::State& state) {
  read_once("3.60555\n", 1, state);
}
BENCHMARK(BM_ReadShortNumber);

// A 64 MiB line of digits: the read runs through a fixed buffer.
void BM_ReadLongLineOfDigits(benchmark::State& state) {
  read_once(std::string(4096, '7'), 16384, state);
}
BENCHMARK(BM_ReadLongLineOfDigits)->Unit(benchmark::kMillisecond);

void BM_SkipLongLineOfSpaces(benchmark::State& state) {
  read_once(std::string(4096, ' '), 16384, state);
}
BENCHMARK(BM_SkipLongLineOfSpaces)->Unit(benchmark::kMillisecond);

void BM_FormatMeasure(benchmark::State& state) {
  float value = 3.60555124f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_measure(value));
    // Slow growth gives each pass different digits to format.
    value = value * 1.0001f;
  }
}
BENCHMARK(BM_FormatMeasure);

}  // namespace
