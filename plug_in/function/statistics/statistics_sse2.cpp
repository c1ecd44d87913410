// The pipelined path two samples a step, for every x86 processor.
//
// Schedule (statistics_pipeline.h): the running total runs 64 samples ahead
// of the group work, and M2's additions 64 samples behind it, so that the two
// dependent chains of additions overlap the divisions instead of waiting for
// them. Each group of two takes its means and terms from two lanes of divpd,
// which rounds each lane exactly as divsd does; the chains stay scalar and in
// sample order, so the record has the plain loop's bits. Two lanes of
// division a step cannot keep up with one addition a sample on most
// processors: this path is bound by the divider.
#include "statistics_paths.h"

#if defined(FPI_STATISTICS_X86)

#include <cstddef>

#include <emmintrin.h>

#include "statistics_pipeline.h"

namespace statistics {
namespace {

struct Sse2Lanes {
  using Vector = __m128d;
  static constexpr std::size_t kWidth = 2;

  static FPI_ALWAYS_INLINE Vector Load(const double* from) { return _mm_loadu_pd(from); }
  static FPI_ALWAYS_INLINE void Store(double* to, Vector value) { _mm_storeu_pd(to, value); }
  static FPI_ALWAYS_INLINE Vector Broadcast(double value) { return _mm_set1_pd(value); }
  static FPI_ALWAYS_INLINE Vector FirstCounts() { return _mm_setr_pd(0.0, 1.0); }
  static FPI_ALWAYS_INLINE Vector Add(Vector a, Vector b) { return _mm_add_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Div(Vector a, Vector b) { return _mm_div_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Max(Vector a, Vector b) { return _mm_max_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Min(Vector a, Vector b) { return _mm_min_pd(a, b); }
  static FPI_ALWAYS_INLINE __m128d LargestOf(Vector lanes) {
    return _mm_max_sd(lanes, _mm_unpackhi_pd(lanes, lanes));
  }
  static FPI_ALWAYS_INLINE __m128d SmallestOf(Vector lanes) {
    return _mm_min_sd(lanes, _mm_unpackhi_pd(lanes, lanes));
  }
};

}  // namespace

FPI_REALIGN_STACK void ComputeStatisticsRecordSse2(const double* samples, std::size_t count,
                                                   double* record) noexcept {
  ComputeRecordPipelined<Sse2Lanes>(samples, count, record);
}

}  // namespace statistics

#endif  // FPI_STATISTICS_X86
