// Reading ten million text samples through the host's reader: the whole
// input already in memory, so this is parsing alone, the part that grows
// with the data, and the same text streamed from a file as the host reads
// it. Target: well under two seconds per ten million numbers, whether a
// table's columns are split into runs or read as one flat run.
//
// Then a 2 GiB binary capture (268 million samples) end to end in this
// process: the host's reader maps it and the plug-in, loaded as the host
// loads it, computes its record. Target: under 1.5 s with the page cache
// warm, and a few megabytes of memory beyond the mapping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "capture_input.h"
#include "plugin_loader.h"

namespace {

constexpr int kSampleCount = 10'000'000;

// A noisy sine of `count` values after `text`, each value written by
// write(text, i, value): what a logger writes.
template <typename Write>
std::string NoisySine(std::string text, int count, double step, Write&& write) {
  std::mt19937_64 random(42);
  std::normal_distribution<double> noise(0.0, 0.02);
  for (int i = 0; i < count; ++i) write(text, i, 0.5 * std::sin(step * i) + noise(random));
  return text;
}

// Ten million values in rows of eight, written with `format`.
std::string MakeText(const char* format) {
  const auto write = [format](std::string& text, int i, double value) {
    char number[40];
    std::snprintf(number, sizeof number, format, value);
    text += number;
    text += (i % 8 == 7) ? "\n" : ", ";
  };
  return NoisySine("# noisy sine, volts\n", kSampleCount, 0.01, write);
}

void ParseTenMillion(benchmark::State& state, const char* format, bool flat) {
  const std::string text = MakeText(format);
  fpi_host::TextLayout layout;
  layout.flat = flat;
  for (auto _ : state) {
    std::vector<fpi_host::SampleRun> runs;
    const fpi_host::ReadOutcome outcome = fpi_host::ParseTextRuns(text, "bench", layout, runs);
    std::size_t count = 0;
    for (const fpi_host::SampleRun& run : runs) count += run.Size();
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

// A file in the temporary directory for as long as the benchmark runs.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& stem)
      : path_((std::filesystem::temp_directory_path() / stem).string()) {}
  ~TemporaryFile() { std::remove(path_.c_str()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The plug-in, loaded once as fpi_host loads it; null, the benchmark
// stopped, when it cannot be.
const fpi_host::PluginEntryPoints* BenchedPlugin(benchmark::State& state) {
  static fpi_host::LoadedPlugin plugin;
  static std::string error;
  static const bool kLoaded = fpi_host::LoadPlugin(FPI_BENCH_PLUGIN_PATH, plugin, error);
  if (!kLoaded) state.SkipWithError(error.c_str());
  return kLoaded ? &plugin.entry : nullptr;
}

// The runs of the text file at `path`, read as fpi_host reads it: a block at
// a time, its lines counted first. False, the benchmark stopped, unless
// they hold `samples` in all.
bool ReadTextCapture(benchmark::State& state, const std::string& path, std::size_t samples,
                     std::vector<fpi_host::SampleRun>& runs, std::size_t threads = 1) {
  const fpi_host::ReadOutcome outcome =
      fpi_host::ReadCapture(fpi_host::CaptureInput(path), fpi_host::SampleFormat::kText,
                            fpi_host::TextLayout(), runs, {}, threads);
  std::size_t count = 0;
  for (const fpi_host::SampleRun& run : runs) count += run.Size();
  if (outcome.status == fpi_host::ReadStatus::kOk && count == samples) return true;
  state.SkipWithError("the benchmark file was not read");
  return false;
}

// The full-precision text above, streamed from a file.
void BM_StreamTenMillionFromFile(benchmark::State& state) {
  const TemporaryFile file("parse_bench_ten_million.txt");
  const std::string text = MakeText("%.17g");
  std::ofstream(file.Path(), std::ios::binary) << text;
  for (auto _ : state) {
    std::vector<fpi_host::SampleRun> runs;
    if (!ReadTextCapture(state, file.Path(), kSampleCount, runs)) break;
    benchmark::DoNotOptimize(runs.data());
  }
  state.SetItemsProcessed(state.iterations() * kSampleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StreamTenMillionFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A two-channel capture as a logger exports it, time and volts in 5 million
// rows (125 MB), read as fpi_host reads a file on as many threads as the
// argument says, and each column computed by the plug-in. Targets in
// docs/performance.md.
void BM_TwoColumnCsvEndToEnd(benchmark::State& state) {
  const fpi_host::PluginEntryPoints* const plugin = BenchedPlugin(state);
  if (plugin == nullptr) return;
  constexpr int kRows = kSampleCount / 2;
  const TemporaryFile file("parse_bench_capture.csv");
  const auto write = [](std::string& text, int i, double volts) {
    char row[64];
    std::snprintf(row, sizeof row, "%.7f,%.9f\n", 1e-4 * i, volts);
    text += row;
  };
  std::ofstream(file.Path(), std::ios::binary)
      << NoisySine("time (s),ch1 (V)\n", kRows, 0.001, write);
  fpi_host::OutputBuffer buffer;
  for (auto _ : state) {
    std::vector<fpi_host::SampleRun> runs;
    if (!ReadTextCapture(state, file.Path(), kSampleCount, runs,
                         static_cast<std::size_t>(state.range(0)))) {
      break;
    }
    for (const fpi_host::SampleRun& run : runs) {
      benchmark::DoNotOptimize(
          fpi_host::Execute(*plugin, run.Data(), run.Data() + run.Size(), buffer).record);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSampleCount);
}
BENCHMARK(BM_TwoColumnCsvEndToEnd)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Anonymous memory of this process in kB (Linux; 0 elsewhere): a mapped
// file's pages are not in it, a copy of them would be.
long AnonymousMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return 0;
}

constexpr std::uint64_t kCaptureBytes = std::uint64_t{2} << 30;

void BM_BinaryCaptureEndToEnd(benchmark::State& state) {
  const fpi_host::PluginEntryPoints* const plugin = BenchedPlugin(state);
  if (plugin == nullptr) return;
  const TemporaryFile file("parse_bench_capture.bin");
  {
    // A noisy sine, as a logger would write it.
    std::ofstream out(file.Path(), std::ios::binary);
    std::vector<double> block(std::size_t{1} << 20);
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (std::uint64_t written = 0; written < kCaptureBytes; written += block.size() * 8) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = 0.5 * std::sin(0.001 * static_cast<double>(i)) + noise(random);
      }
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * sizeof(double)));
    }
  }
  long anonymous_growth_kb = 0;
  for (auto _ : state) {
    const long anonymous_before = AnonymousMemoryKb();
    std::vector<fpi_host::SampleRun> runs;
    const fpi_host::ReadOutcome outcome =
        fpi_host::ReadCapture(fpi_host::CaptureInput(file.Path()), fpi_host::SampleFormat::kBinary,
                              fpi_host::TextLayout(), runs);
    if (outcome.status != fpi_host::ReadStatus::kOk || runs.size() != 1 ||
        runs[0].Size() != kCaptureBytes / sizeof(double)) {
      state.SkipWithError("the capture was not read");
      break;
    }
    double record[FPI_RECORD_SIZE];
    const double* const end =
        plugin->execute(runs[0].Data(), runs[0].Data() + runs[0].Size(), 0, record);
    benchmark::DoNotOptimize(end);
    anonymous_growth_kb = std::max(anonymous_growth_kb, AnonymousMemoryKb() - anonymous_before);
  }
  state.counters["anonymous_MB"] = static_cast<double>(anonymous_growth_kb) / 1024.0;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCaptureBytes));
}
BENCHMARK(BM_BinaryCaptureEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
