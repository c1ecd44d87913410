#include "statistics.h"

#include <cmath>
#include <cstdint>

namespace statistics {
namespace {

// One pass in sample order. The mean is always total / n, never updated
// incrementally; each deviation is taken from the mean of the samples before
// it, and the M2 term is evaluated as ((n - 1) * d * d) / n exactly in that
// order. The count is 64-bit so that runs beyond 2^31 samples stay correct.
void AccumulateMeanAndSquaredDeviations(const double* samples, std::size_t count, double& mean,
                                        double& m2) noexcept {
  std::int64_t n = 0;
  double total = 0.0;
  double previous_mean = 0.0;
  m2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = samples[i];
    ++n;
    total = total + x;
    const double d = x - previous_mean;
    const double n_as_double = static_cast<double>(n);
    const double current_mean = total / n_as_double;
    // The term is computed for the first sample too: an infinite or NaN first
    // sample makes M2 NaN through 0 * d.
    m2 = m2 + static_cast<double>(n - 1) * d * d / n_as_double;
    previous_mean = current_mean;
  }
  mean = n > 0 ? total / static_cast<double>(n) : 0.0;
}

// M2 that is zero, negative or NaN gives a variance of 0, as do runs of fewer
// than two samples.
double SampleVariance(double m2, std::size_t count) noexcept {
  if (m2 > 0.0 && count > 1) {
    return m2 / static_cast<double>(static_cast<std::int64_t>(count) - 1);
  }
  return 0.0;
}

// Strict comparisons: ties keep the earliest sample, a NaN sample never
// replaces the candidate, and a NaN first sample is never replaced.
double Largest(const double* samples, std::size_t count) noexcept {
  double candidate = samples[0];
  for (std::size_t i = 1; i < count; ++i) {
    if (candidate < samples[i]) candidate = samples[i];
  }
  return candidate;
}

double Smallest(const double* samples, std::size_t count) noexcept {
  double candidate = samples[0];
  for (std::size_t i = 1; i < count; ++i) {
    if (samples[i] < candidate) candidate = samples[i];
  }
  return candidate;
}

}  // namespace

void ComputeStatisticsRecord(const double* samples, std::size_t count, double* record) noexcept {
  double mean = 0.0;
  double m2 = 0.0;
  AccumulateMeanAndSquaredDeviations(samples, count, mean, m2);
  record[0] = mean;
  record[1] = std::sqrt(SampleVariance(m2, count));
  record[2] = count > 0 ? Largest(samples, count) - Smallest(samples, count) : 0.0;
}

}  // namespace statistics
