// The software pipeline behind the vector paths, written once over a lane
// type (two or four doubles) and instantiated by each path's own source file
// with that file's instruction set. Everything here has internal linkage, so
// the AVX2 instantiation can never stand in for the SSE2 one at link time.
//
// The plain loop is two chains of dependent additions (the running total and
// M2) with independent work hung on them: per sample two divisions, a
// deviation, two products and two comparisons. Only the chains need sample
// order, so one pass runs three stages at different places in the run:
//
//   stage one, kTotalLead samples ahead: total = total + x, one sample at a
//     time, each total left in a ring where stage two finds it as the total
//     *before* the next sample;
//   stage two: for a whole group of samples at once, the mean before each
//     sample (total before / count before; +0 for the first sample), the
//     deviation x - mean, the term ((n - 1) * d * d) / n, and the extremes;
//     the terms go to a second ring;
//   stage three, kTermLag samples behind: m2 = m2 + term, in sample order.
//
// The same bits as the plain loop: every value is the same IEEE operation on
// the same operands in the same order, only computed earlier or several at a
// time, and vector division, subtraction and multiplication round each lane
// exactly as the scalar instruction does. The total keeps its operand order
// (total first) through _mm_add_sd, so where two NaNs meet the total carries
// the same payload; M2's payload never reaches the record (a NaN M2 reports
// a spread of 0). Counts are held as doubles advanced by the group width,
// exact below 2^53 samples; longer runs, which no address space holds, go to
// the plain loop. The extremes run in lanes seeded with the first sample;
// max(x, candidate) and min(x, candidate) return the candidate when x is NaN
// or ties it, as the strict comparisons do, and the lanes agree with the
// ordered scan in value and in the span's bits (see FinishStatisticsRecord).
//
// Groups start at multiples of the width and the rings hold a multiple of
// it, so a group's loads and stores never wrap. The lags only need to cover
// the chains' latency; from 32 to 256 samples they were equally fast.
#pragma once

#include <cstddef>
#include <cstdint>

#include "statistics_paths.h"

#if defined(FPI_STATISTICS_X86)

#include <emmintrin.h>

#if defined(_MSC_VER) && !defined(__clang__)
#define FPI_ALWAYS_INLINE __forceinline
#define FPI_UNROLL_GROUP
#else
#define FPI_ALWAYS_INLINE inline __attribute__((always_inline))
// A group's scalar steps as straight code: a loop counter would sit beside
// the chains and cost a branch a sample.
#if defined(__clang__)
#define FPI_UNROLL_GROUP _Pragma("unroll")
#else
#define FPI_UNROLL_GROUP _Pragma("GCC unroll 8")
#endif
#endif

namespace statistics {
namespace {

constexpr std::size_t kTotalLead = 64;
constexpr std::size_t kTermLag = 64;
// Both rings: a power of two above lag plus one group plus one; 1 KiB each.
constexpr std::size_t kRingSize = 128;
constexpr std::size_t kRingMask = kRingSize - 1;
constexpr std::uint64_t kExactCountLimit = std::uint64_t{1} << 53;
// Runs from main memory: a sample is wanted about 1.4 ns after the one
// before, close to what one core's stream of misses delivers, so the
// samples are asked for 8 KiB (some 1.5 us) ahead of stage one.
constexpr std::uintptr_t kPrefetchBytes = 8192;

// Lanes supplies: Vector, kWidth, Load/Store (unaligned), Broadcast,
// FirstCounts() = {0, 1, .., kWidth - 1}, Add, Sub, Mul, Div, Max, Min and
// the reductions LargestOf/SmallestOf to one double in the low lane.
template <typename Lanes>
class Pipeline {
  using Vector = typename Lanes::Vector;
  static constexpr std::size_t kWidth = Lanes::kWidth;
  static_assert(kTotalLead % kWidth == 0 && kTermLag % kWidth == 0, "lags in whole groups");
  static_assert(kTotalLead + kWidth + 1 <= kRingSize && kTermLag + 2 * kWidth <= kRingSize,
                "a ring holds everything in flight");

 public:
  // Every lane's extremes start from the first sample, never from the lane's
  // own first sample: FinishStatisticsRecord relies on it for a zero span.
  Pipeline(const double* samples, double* totals_before, double* terms)
      : samples_(samples),
        totals_before_(totals_before),
        terms_(terms),
        total_(_mm_setzero_pd()),
        m2_(_mm_setzero_pd()),
        count_before_(Lanes::FirstCounts()),
        count_after_(Lanes::Add(Lanes::FirstCounts(), Lanes::Broadcast(1.0))),
        group_step_(Lanes::Broadcast(static_cast<double>(kWidth))),
        one_(Lanes::Broadcast(1.0)),
        largest_(Lanes::Broadcast(samples[0])),
        smallest_(Lanes::Broadcast(samples[0])),
        tail_largest_(_mm_set_sd(samples[0])),
        tail_smallest_(_mm_set_sd(samples[0])) {
    totals_before_[0] = 0.0;
  }

  FPI_ALWAYS_INLINE void Run(std::size_t count, double* record) {
    const std::size_t whole = count - count % kWidth;
    std::size_t next_total = 0;
    std::size_t next_term = 0;
    std::size_t next_sum = 0;
    // Fill: stage one alone, then stages one and two.
    for (; next_total < whole && next_total < kTotalLead; next_total += kWidth) {
      ExtendTotals(next_total);
    }
    for (; next_total < whole && next_term < kTermLag; next_total += kWidth, next_term += kWidth) {
      ExtendTotals(next_total);
      ComputeTerms(next_term);
    }
    // The steady state: all three stages each step.
    for (; next_total < whole; next_total += kWidth, next_term += kWidth, next_sum += kWidth) {
      Prefetch(next_total);
      ExtendTotals(next_total);
      ComputeTerms(next_term);
      AddTerms(next_sum);
    }
    // Drain: the last partial group's totals, then stages two and three.
    for (; next_total < count; ++next_total) ExtendTotal(next_total);
    for (; next_term < whole; next_term += kWidth, next_sum += kWidth) {
      ComputeTerms(next_term);
      AddTerms(next_sum);
    }
    for (; next_term < count; ++next_term) ComputeTerm(next_term);
    for (; next_sum < count; ++next_sum) AddTerm(next_sum);

    const __m128d largest = _mm_max_sd(Lanes::LargestOf(largest_), tail_largest_);
    const __m128d smallest = _mm_min_sd(Lanes::SmallestOf(smallest_), tail_smallest_);
    FinishStatisticsRecord(count, _mm_cvtsd_f64(total_), _mm_cvtsd_f64(m2_), _mm_cvtsd_f64(largest),
                           _mm_cvtsd_f64(smallest), record);
  }

 private:
  // A hint only: an address past the run is never read, and is formed as an
  // integer so that no pointer leaves the run either.
  FPI_ALWAYS_INLINE void Prefetch(std::size_t i) const {
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(samples_ + i) + kPrefetchBytes;
    _mm_prefetch(reinterpret_cast<const char*>(ahead),  // NOLINT(performance-no-int-to-ptr)
                 _MM_HINT_T0);
  }

  // Stage one: the total after sample i is the total before sample i + 1.
  FPI_ALWAYS_INLINE void ExtendTotal(std::size_t i) {
    total_ = _mm_add_sd(total_, _mm_load_sd(samples_ + i));
    _mm_store_sd(totals_before_ + ((i + 1) & kRingMask), total_);
  }

  FPI_ALWAYS_INLINE void ExtendTotals(std::size_t first) {
    FPI_UNROLL_GROUP
    for (std::size_t j = 0; j < kWidth; ++j) ExtendTotal(first + j);
  }

  // Stage two for samples first .. first + kWidth - 1. The count before the
  // first sample is 0, and the plain loop's mean before it is +0: dividing
  // the total before it (+0) by max(0, 1) gives exactly that.
  FPI_ALWAYS_INLINE void ComputeTerms(std::size_t first) {
    const Vector x = Lanes::Load(samples_ + first);
    const Vector total_before = Lanes::Load(totals_before_ + (first & kRingMask));
    const Vector mean_before = Lanes::Div(total_before, Lanes::Max(count_before_, one_));
    const Vector d = Lanes::Sub(x, mean_before);
    const Vector term = Lanes::Div(Lanes::Mul(Lanes::Mul(count_before_, d), d), count_after_);
    Lanes::Store(terms_ + (first & kRingMask), term);
    largest_ = Lanes::Max(x, largest_);
    smallest_ = Lanes::Min(x, smallest_);
    count_before_ = Lanes::Add(count_before_, group_step_);
    count_after_ = Lanes::Add(count_after_, group_step_);
  }

  // Stage two for one sample of the last partial group, in the low lane.
  FPI_ALWAYS_INLINE void ComputeTerm(std::size_t i) {
    const __m128d x = _mm_load_sd(samples_ + i);
    const __m128d count_before = _mm_set_sd(static_cast<double>(i));
    const __m128d count_after = _mm_set_sd(static_cast<double>(i + 1));
    const __m128d total_before = _mm_load_sd(totals_before_ + (i & kRingMask));
    const __m128d mean_before = _mm_div_sd(total_before, _mm_max_sd(count_before, _mm_set_sd(1.0)));
    const __m128d d = _mm_sub_sd(x, mean_before);
    const __m128d term = _mm_div_sd(_mm_mul_sd(_mm_mul_sd(count_before, d), d), count_after);
    _mm_store_sd(terms_ + (i & kRingMask), term);
    tail_largest_ = _mm_max_sd(x, tail_largest_);
    tail_smallest_ = _mm_min_sd(x, tail_smallest_);
  }

  // Stage three.
  FPI_ALWAYS_INLINE void AddTerm(std::size_t i) {
    m2_ = _mm_add_sd(m2_, _mm_load_sd(terms_ + (i & kRingMask)));
  }

  FPI_ALWAYS_INLINE void AddTerms(std::size_t first) {
    FPI_UNROLL_GROUP
    for (std::size_t j = 0; j < kWidth; ++j) AddTerm(first + j);
  }

  const double* samples_;
  double* totals_before_;
  double* terms_;
  __m128d total_;
  __m128d m2_;
  Vector count_before_;
  Vector count_after_;
  Vector group_step_;
  Vector one_;
  Vector largest_;
  Vector smallest_;
  __m128d tail_largest_;
  __m128d tail_smallest_;
};

// The whole record through the pipeline. The rings live on the stack (2 KiB)
// and are never read before they are written, so they are not cleared.
template <typename Lanes>
FPI_ALWAYS_INLINE void ComputeRecordPipelined(const double* samples, std::size_t count,
                                              double* record) {
  if (count == 0 || static_cast<std::uint64_t>(count) >= kExactCountLimit) {
    ComputeStatisticsRecordPlain(samples, count, record);
    return;
  }
  alignas(64) double totals_before[kRingSize];
  alignas(64) double terms[kRingSize];
  Pipeline<Lanes> pipeline(samples, totals_before, terms);
  pipeline.Run(count, record);
}

}  // namespace
}  // namespace statistics

#endif  // FPI_STATISTICS_X86
