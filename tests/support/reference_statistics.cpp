#include "reference_statistics.h"

#include <cmath>
#include <cstddef>

namespace test_support {

StatisticsValues ReferenceStatistics(const std::vector<double>& samples) {
  if (samples.empty()) return {0.0, 0.0, 0.0};

  double total = 0.0;
  double mean_so_far = 0.0;
  double squared_deviations = 0.0;
  double largest = samples.front();
  double smallest = samples.front();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double x = samples[i];
    const double count = static_cast<double>(i + 1);
    const double before = static_cast<double>(i);
    total += x;
    const double deviation = x - mean_so_far;
    mean_so_far = total / count;
    squared_deviations += before * deviation * deviation / count;
    if (largest < x) largest = x;
    if (x < smallest) smallest = x;
  }

  const double count = static_cast<double>(samples.size());
  const bool has_spread = squared_deviations > 0.0 && samples.size() > 1;
  const double variance = has_spread ? squared_deviations / (count - 1.0) : 0.0;
  return {total / count, std::sqrt(variance), largest - smallest};
}

}  // namespace test_support
