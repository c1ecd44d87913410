#include "reference_statistics.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace test_support {
namespace {

// IEEE 754 leaves open which NaN a sum, difference or quotient gives. The
// record holds the one of x86's SSE2 instructions on every processor: the
// first operand's NaN if it is one, else the second's, its quiet bit set; for
// an invalid operation, such as infinities that cancel, the negative quiet NaN.
// On x86 the processor's own choice stands, and so does an emulator's, which
// the vector paths it runs make too (qemu 7.2's x86 takes the x87's larger
// significand between two NaNs); elsewhere the choice is made here.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr bool kChoosesNaNAsX86 = true;
#else
constexpr bool kChoosesNaNAsX86 = false;
#endif

double AsOnX86(double result, double first, double second) {
  if (kChoosesNaNAsX86 || !std::isnan(result)) return result;
  constexpr std::uint64_t kQuietBit = 0x0008000000000000ull;
  if (std::isnan(first)) return FromBits(Bits(first) | kQuietBit);
  if (std::isnan(second)) return FromBits(Bits(second) | kQuietBit);
  return FromBits(0xFFF8000000000000ull);
}

}  // namespace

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
    total = AsOnX86(total + x, total, x);
    const double deviation = x - mean_so_far;
    mean_so_far = total / count;
    squared_deviations += before * deviation * deviation / count;
    if (largest < x) largest = x;
    if (x < smallest) smallest = x;
  }

  const double count = static_cast<double>(samples.size());
  const bool has_spread = squared_deviations > 0.0 && samples.size() > 1;
  const double variance = has_spread ? squared_deviations / (count - 1.0) : 0.0;
  return {AsOnX86(total / count, total, count), std::sqrt(variance),
          AsOnX86(largest - smallest, largest, smallest)};
}

}  // namespace test_support
