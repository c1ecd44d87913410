// Reading ten million text samples through the host's reader: the whole
// input already in memory, so this is parsing alone, the part that grows
// with the data. Target: well under two seconds per ten million numbers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sample_reader.h"

namespace {

constexpr int kSampleCount = 10'000'000;

// A noisy sine in rows of eight, written with `format`: what a logger writes.
std::string MakeText(const char* format) {
  std::mt19937_64 random(42);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::string text = "# noisy sine, volts\n";
  char number[40];
  for (int i = 0; i < kSampleCount; ++i) {
    const double value = 0.5 * std::sin(0.01 * i) + noise(random);
    std::snprintf(number, sizeof number, format, value);
    text += number;
    text += (i % 8 == 7) ? "\n" : ", ";
  }
  return text;
}

void ParseTenMillion(benchmark::State& state, const char* format) {
  const std::string text = MakeText(format);
  for (auto _ : state) {
    std::vector<double> samples;
    const fpi_host::ReadOutcome outcome = fpi_host::ParseTextSamples(text, "bench", samples);
    if (outcome.status != fpi_host::ReadStatus::kOk || samples.size() != kSampleCount) {
      state.SkipWithError("the benchmark text did not parse");
    }
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kSampleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseTenMillionSixDecimals(benchmark::State& state) { ParseTenMillion(state, "%.6f"); }
void BM_ParseTenMillionFullPrecision(benchmark::State& state) { ParseTenMillion(state, "%.17g"); }

BENCHMARK(BM_ParseTenMillionSixDecimals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseTenMillionFullPrecision)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
