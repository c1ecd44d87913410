// Throughput of the plug-in's computing entry points, called through the
// loader exactly as a host calls them.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugin_loader.h"

namespace {

const fpi_host::PluginEntryPoints& Entry() {
  static const fpi_host::LoadedPlugin kPlugin = [] {
    fpi_host::LoadedPlugin loaded;
    std::string error;
    if (!fpi_host::LoadPlugin(FPI_BENCH_PLUGIN_PATH, loaded, error)) {
      std::fprintf(stderr, "cannot load %s: %s\n", FPI_BENCH_PLUGIN_PATH, error.c_str());
      std::exit(1);
    }
    return loaded;
  }();
  return kPlugin.entry;
}

// Measurement-like samples: a level with gaussian noise.
std::vector<double> NoisySamples(std::size_t count) {
  std::mt19937_64 engine(42);
  std::normal_distribution<double> noise(2.5, 0.1);
  std::vector<double> samples(count);
  for (double& sample : samples) sample = noise(engine);
  return samples;
}

void BM_Execute(benchmark::State& state) {
  const std::vector<double> samples = NoisySamples(static_cast<std::size_t>(state.range(0)));
  const double* first = samples.data();
  const double* last = first + samples.size();
  double record[FPI_RECORD_SIZE];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Entry().execute(first, last, 0, record));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Execute)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// Records of every prefix range, so that one figure covers the usual mix.
void BM_FormatText(benchmark::State& state) {
  const std::vector<double> records = {
      1234.5678, 0.00123,   0.0,     -1.0,      1e-6,     1.5e27,
      2.50012,   0.0998741, 0.39902, 999999.7, -0.0123,  2.5e-7,
  };
  const std::size_t record_count = records.size() / FPI_RECORD_SIZE;
  std::size_t next = 0;
  for (auto _ : state) {
    const double* first = records.data() + next * FPI_RECORD_SIZE;
    benchmark::DoNotOptimize(Entry().format_text(first, first + FPI_RECORD_SIZE));
    next = (next + 1) % record_count;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatText);

}  // namespace
