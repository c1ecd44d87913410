// Throughput of the formatter with the report's options, over values spread
// evenly in the logarithm across the prefixes and both signs, with a few
// beyond them that take the written-exponent path.
#include "engineering_format.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

std::vector<double> SpreadOfValues() {
  std::mt19937_64 generator(42);
  std::uniform_real_distribution<double> logarithm(-27.0, 30.0);
  std::vector<double> values;
  for (std::size_t i = 0; i < 4096; ++i) {
    const double magnitude = std::pow(10.0, logarithm(generator));
    values.push_back(i % 2 == 0 ? magnitude : -magnitude);
  }
  return values;
}

void BM_FormatPrefixedReportOptions(benchmark::State& state) {
  const std::vector<double> values = SpreadOfValues();
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(number_format::FormatPrefixed(
        values[index], -6, number_format::kSignModeBlank, true, true));
    index = (index + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPrefixedReportOptions);

}  // namespace
