// Reading ten million text samples through the host's reader: the whole
// input already in memory, so this is parsing alone, the part that grows
// with the data. Target: well under two seconds per ten million numbers,
// whether a table's columns are split into runs or read as one flat run.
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

void ParseTenMillion(benchmark::State& state, const char* format, bool flat) {
  const std::string text = MakeText(format);
  fpi_host::TextLayout layout;
  layout.flat = flat;
  for (auto _ : state) {
    std::vector<fpi_host::SampleRun> runs;
    const fpi_host::ReadOutcome outcome = fpi_host::ParseTextRuns(text, "bench", layout, runs);
    std::size_t count = 0;
    for (const fpi_host::SampleRun& run : runs) count += run.samples.size();
    if (outcome.status != fpi_host::ReadStatus::kOk || count != kSampleCount ||
        runs.size() != (flat ? 1u : 8u)) {
      state.SkipWithError("the benchmark text did not parse");
    }
    benchmark::DoNotOptimize(runs.data());
  }
  state.SetItemsProcessed(state.iterations() * kSampleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseTenMillionSixDecimals(benchmark::State& state) {
  ParseTenMillion(state, "%.6f", false);
}
void BM_ParseTenMillionFullPrecision(benchmark::State& state) {
  ParseTenMillion(state, "%.17g", false);
}
void BM_ParseTenMillionFlat(benchmark::State& state) { ParseTenMillion(state, "%.6f", true); }

BENCHMARK(BM_ParseTenMillionSixDecimals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseTenMillionFullPrecision)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseTenMillionFlat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
