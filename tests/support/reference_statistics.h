// An independent statement of what FPI_Execute must write, for comparing the
// plug-in's results bit for bit.
#pragma once

#include <vector>

#include "bits.h"

namespace test_support {

struct StatisticsValues {
  double mean;
  double sdev;
  double ptop;
};

// The straightforward one-pass loop: running total, deviation from the mean
// of the samples seen so far, sum of squared deviations weighted (n-1)/n,
// and strict-comparison extremes that keep the earliest of equal samples.
StatisticsValues ReferenceStatistics(const std::vector<double>& samples);

// Bit for bit, so that +0 and -0 and NaN payloads are told apart.
inline bool IdenticalBits(const StatisticsValues& a, const StatisticsValues& b) {
  return Bits(a.mean) == Bits(b.mean) && Bits(a.sdev) == Bits(b.sdev) &&
         Bits(a.ptop) == Bits(b.ptop);
}

}  // namespace test_support
