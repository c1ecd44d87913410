// Throughput of the plug-in's computing entry points, called through the
// loader exactly as a host calls them; of each computing path called
// directly; and of the floor no exact path can beat, one dependent addition
// a sample.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugin_loader.h"
#include "statistics_paths.h"

#if defined(FPI_STATISTICS_X86)
#include <emmintrin.h>
#endif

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

// Each size made once: 32 million samples take a while to draw.
const std::vector<double>& CachedSamples(std::size_t count) {
  static std::map<std::size_t, std::vector<double>> made;
  auto found = made.find(count);
  if (found == made.end()) found = made.emplace(count, NoisySamples(count)).first;
  return found->second;
}

// 1 thousand samples stay in the first-level cache, 1 million in the last
// level, 32 million (256 MB) come from memory.
void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(1000000)->Arg(32000000)->Unit(benchmark::kMicrosecond);
}

// The running total alone: the chain of dependent additions every exact
// path must wait for. Kept out of line, and IEEE addition may not be
// reordered, so the compiler cannot split it into lanes.
__attribute__((noinline)) double DependentSum(const double* samples, std::size_t count) {
  double total = 0.0;
  for (std::size_t i = 0; i < count; ++i) total = total + samples[i];
  return total;
}

void BM_Floor(benchmark::State& state) {
  const std::vector<double>& samples = CachedSamples(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DependentSum(samples.data(), samples.size()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Floor)->Apply(Sizes);

#if defined(FPI_STATISTICS_X86)
// The other floor: the two divisions a sample that exact results need, and
// nothing else, two lanes at a time (wider lanes divide no faster per lane on
// the processors measured). On a processor whose dependent addition takes
// less time than two divisions' share of the divider, this is the limit.
__attribute__((noinline)) double DividerBound(const double* samples, std::size_t count) {
  __m128d before = _mm_setr_pd(1.0, 2.0);
  __m128d after = _mm_setr_pd(2.0, 3.0);
  const __m128d step = _mm_set1_pd(2.0);
  __m128d kept_a = _mm_setzero_pd();
  __m128d kept_b = _mm_setzero_pd();
  for (std::size_t i = 0; i + 2 <= count; i += 2) {
    const __m128d x = _mm_loadu_pd(samples + i);
    kept_a = _mm_max_pd(kept_a, _mm_div_pd(x, before));
    kept_b = _mm_max_pd(kept_b, _mm_div_pd(x, after));
    before = _mm_add_pd(before, step);
    after = _mm_add_pd(after, step);
  }
  return _mm_cvtsd_f64(_mm_max_pd(kept_a, kept_b));
}

void BM_Divisions(benchmark::State& state) {
  const std::vector<double>& samples = CachedSamples(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DividerBound(samples.data(), samples.size()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Divisions)->Apply(Sizes);
#endif

void RunPath(benchmark::State& state,
             void (*compute)(const double*, std::size_t, double*) noexcept) {
  const std::vector<double>& samples = CachedSamples(static_cast<std::size_t>(state.range(0)));
  double record[FPI_RECORD_SIZE];
  for (auto _ : state) {
    compute(samples.data(), samples.size(), record);
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Plain(benchmark::State& state) { RunPath(state, statistics::ComputeStatisticsRecordPlain); }
BENCHMARK(BM_Plain)->Apply(Sizes);

#if defined(FPI_STATISTICS_X86)
void BM_Sse2(benchmark::State& state) { RunPath(state, statistics::ComputeStatisticsRecordSse2); }
BENCHMARK(BM_Sse2)->Apply(Sizes);

void BM_Avx2(benchmark::State& state) {
  if (!statistics::ProcessorHasAvx2()) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  RunPath(state, statistics::ComputeStatisticsRecordAvx2);
}
BENCHMARK(BM_Avx2)->Apply(Sizes);
#endif

void BM_Execute(benchmark::State& state) {
  const std::vector<double>& samples = CachedSamples(static_cast<std::size_t>(state.range(0)));
  const double* first = samples.data();
  const double* last = first + samples.size();
  double record[FPI_RECORD_SIZE];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Entry().execute(first, last, 0, record));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Execute)->Apply(Sizes);

// Records of every prefix range, so that one figure covers the usual mix.
void BM_FormatText(benchmark::State& state) {
  const std::vector<double> records = {
      1234.5678, 0.00123,   0.0,     -1.0,     1e-6,    1.5e27,
      2.50012,   0.0998741, 0.39902, 999999.7, -0.0123, 2.5e-7,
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
