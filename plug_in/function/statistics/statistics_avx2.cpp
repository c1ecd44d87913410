// The pipelined path four samples a step, for processors with AVX2. This file
// alone is compiled for AVX2 and is only called once ProcessorHasAvx2() said
// yes. It includes nothing but intrinsics and the project's own internal
// headers: an inline function from a library header compiled here could be
// the copy the linker keeps for the other files too.
//
// Schedule (statistics_pipeline.h): the running total runs 64 samples ahead
// of the group work, and M2's additions 64 samples behind it. Each group of
// four takes its means and terms from four lanes of vdivpd, which rounds each
// lane exactly as divsd does; the chains stay scalar and in sample order, so
// the record has the plain loop's bits. Four lanes of division a step keep
// pace with one dependent addition a sample, so the total's chain is the
// limit. The compiler clears the upper halves (vzeroupper) before returning.
#include "statistics_paths.h"

#if defined(FPI_STATISTICS_X86)

#if !defined(__AVX2__)
#error "statistics_avx2.cpp must be compiled for AVX2 (see CMakeLists.txt)"
#endif

#include <cstddef>

#include <immintrin.h>

#include "statistics_pipeline.h"

namespace statistics {
namespace {

struct Avx2Lanes {
  using Vector = __m256d;
  static constexpr std::size_t kWidth = 4;

  static FPI_ALWAYS_INLINE Vector Load(const double* from) { return _mm256_loadu_pd(from); }
  static FPI_ALWAYS_INLINE void Store(double* to, Vector value) { _mm256_storeu_pd(to, value); }
  static FPI_ALWAYS_INLINE Vector Broadcast(double value) { return _mm256_set1_pd(value); }
  static FPI_ALWAYS_INLINE Vector FirstCounts() { return _mm256_setr_pd(0.0, 1.0, 2.0, 3.0); }
  static FPI_ALWAYS_INLINE Vector Add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Max(Vector a, Vector b) { return _mm256_max_pd(a, b); }
  static FPI_ALWAYS_INLINE Vector Min(Vector a, Vector b) { return _mm256_min_pd(a, b); }
  static FPI_ALWAYS_INLINE __m128d LargestOf(Vector lanes) {
    const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(lanes), _mm256_extractf128_pd(lanes, 1));
    return _mm_max_sd(pair, _mm_unpackhi_pd(pair, pair));
  }
  static FPI_ALWAYS_INLINE __m128d SmallestOf(Vector lanes) {
    const __m128d pair = _mm_min_pd(_mm256_castpd256_pd128(lanes), _mm256_extractf128_pd(lanes, 1));
    return _mm_min_sd(pair, _mm_unpackhi_pd(pair, pair));
  }
};

}  // namespace

FPI_REALIGN_STACK void ComputeStatisticsRecordAvx2(const double* samples, std::size_t count,
                                                   double* record) noexcept {
  ComputeRecordPipelined<Avx2Lanes>(samples, count, record);
}

}  // namespace statistics

#endif  // FPI_STATISTICS_X86
