// Mean, sample standard deviation and peak-to-peak span of a run of samples,
// computed as one fixed sequence of IEEE double operations so that results
// are reproducible bit for bit.
#pragma once

#include <cstddef>

namespace statistics {

// Writes mean, sample standard deviation (divisor n - 1) and peak-to-peak
// span of samples[0 .. count) to record[0], record[1], record[2].
// An empty run gives 0, 0, 0.
//
//   {1, 2, 3, 4}          -> 2.5, sqrt(5/3), 3
//   {1, NaN, 3}           -> NaN, 0, 2    (NaN deviations report 0)
//   {1, +inf}             -> +inf, +inf, +inf
void ComputeStatisticsRecord(const double* samples, std::size_t count, double* record) noexcept;

}  // namespace statistics
