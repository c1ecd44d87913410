#include "statistics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "statistics_paths.h"

#if defined(FPI_STATISTICS_X86)
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace statistics {
namespace {

// IEEE 754 leaves open which NaN an operation gives. x86 (SSE2) gives its
// first operand's NaN if that is one, else the second's, quieted either way,
// and for an invalid operation (inf - inf) the negative quiet NaN; ARM takes
// a signalling operand's NaN before a quiet one and makes the positive quiet
// NaN, and other processors differ again. The record holds x86's NaN on
// every processor: elsewhere the operations whose NaN reaches it (the running
// total, the mean and the span) replace a NaN result by x86's. A NaN M2 or
// deviation reports a spread of 0 whatever its bits, so those stay as they are.
#if defined(FPI_STATISTICS_X86)

inline double Sum(double a, double b) noexcept { return a + b; }
inline double Difference(double a, double b) noexcept { return a - b; }
inline double Quotient(double a, double b) noexcept { return a / b; }

#else

double NaNAsOnX86(double first, double second) noexcept {
  constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
  std::uint64_t bits = 0xFFF8000000000000u;  // x86's NaN of an invalid operation
  if (std::isnan(first)) {
    std::memcpy(&bits, &first, sizeof bits);
  } else if (std::isnan(second)) {
    std::memcpy(&bits, &second, sizeof bits);
  }
  bits |= kQuietBit;
  double nan = 0.0;
  std::memcpy(&nan, &bits, sizeof nan);
  return nan;
}

inline double Sum(double a, double b) noexcept {
  const double sum = a + b;
  return std::isnan(sum) ? NaNAsOnX86(a, b) : sum;
}
inline double Difference(double a, double b) noexcept {
  const double difference = a - b;
  return std::isnan(difference) ? NaNAsOnX86(a, b) : difference;
}
inline double Quotient(double a, double b) noexcept {
  const double quotient = a / b;
  return std::isnan(quotient) ? NaNAsOnX86(a, b) : quotient;
}

#endif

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
    total = Sum(total, x);
    const double d = x - previous_mean;
    const double n_as_double = static_cast<double>(n);
    const double current_mean = total / n_as_double;
    // The term is computed for the first sample too: an infinite or NaN first
    // sample makes M2 NaN through 0 * d.
    m2 = m2 + static_cast<double>(n - 1) * d * d / n_as_double;
    previous_mean = current_mean;
  }
  mean = n > 0 ? Quotient(total, static_cast<double>(n)) : 0.0;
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

#if defined(FPI_STATISTICS_X86)

// The processor's word on AVX2 alone is not enough: the operating system must
// also save the upper halves of the vector registers (XCR0 bits 1 and 2).
// Asked directly rather than through the compiler's run-time library, whose
// feature table is filled by a constructor when the plug-in is loaded.
bool DetectAvx2() noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
  int leaf1[4];
  __cpuid(leaf1, 1);
  const bool has_os_save = (leaf1[2] & (1 << 27)) != 0;
  const bool has_avx = (leaf1[2] & (1 << 28)) != 0;
  if (!has_os_save || !has_avx) return false;
  if ((_xgetbv(0) & 0x6) != 0x6) return false;
  int leaf7[4];
  __cpuidex(leaf7, 7, 0);
  return (leaf7[1] & (1 << 5)) != 0;
#else
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned int xcr0_low = 0;
  unsigned int xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0u));
  if ((xcr0_low & 0x6u) != 0x6u) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#endif
}

#endif

}  // namespace

#if defined(FPI_STATISTICS_X86)

bool ProcessorHasAvx2() noexcept {
  // cpuid traps to the hypervisor on virtual machines, which costs about as
  // much as a thousand samples; a function-local value keeps loading free of
  // work and every later call cheap.
  static const bool kHasAvx2 = DetectAvx2();
  return kHasAvx2;
}

#endif

void FinishStatisticsRecord(std::size_t count, double total, double m2, double largest,
                            double smallest, double* record) noexcept {
  if (count == 0) {
    record[0] = 0.0;
    record[1] = 0.0;
    record[2] = 0.0;
    return;
  }
  record[0] = total / static_cast<double>(static_cast<std::int64_t>(count));
  record[1] = std::sqrt(SampleVariance(m2, count));
  // Extremes gathered in several lanes agree with the ordered scan in value,
  // and their difference in bits too: only zeros differ in bits but not in
  // value, and a zero of either sign cancels the same against any nonzero
  // extreme. Both extremes are zero only when every sample that is a number
  // is a zero, the first included; lanes seeded with the first sample then
  // keep it, as a tie never replaces a candidate, and the span is +0 as the
  // scan's is. (Lanes seeded with their own first samples could end with
  // largest -0 and smallest +0, a span of -0.)
  record[2] = largest - smallest;
}

void ComputeStatisticsRecordPlain(const double* samples, std::size_t count,
                                  double* record) noexcept {
  double mean = 0.0;
  double m2 = 0.0;
  AccumulateMeanAndSquaredDeviations(samples, count, mean, m2);
  record[0] = mean;
  record[1] = std::sqrt(SampleVariance(m2, count));
  record[2] = count > 0 ? Difference(Largest(samples, count), Smallest(samples, count)) : 0.0;
}

// The only choice of path, made on every call from what the processor offers.
void ComputeStatisticsRecord(const double* samples, std::size_t count, double* record) noexcept {
#if defined(FPI_STATISTICS_X86)
  if (ProcessorHasAvx2()) {
    ComputeStatisticsRecordAvx2(samples, count, record);
  } else {
    ComputeStatisticsRecordSse2(samples, count, record);
  }
#else
  ComputeStatisticsRecordPlain(samples, count, record);
#endif
}

}  // namespace statistics
