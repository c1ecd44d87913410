// The ways of computing one statistics record. Every path writes the same
// bits as the plain loop for every input; they differ only in speed and in
// the processor features they need. ComputeStatisticsRecord (statistics.h)
// picks one per call; tests and benchmarks call each directly.
#pragma once

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define FPI_STATISTICS_X86 1
#endif

// 32-bit Windows keeps the stack aligned to 4 bytes only; the vector paths
// spill 16- and 32-byte values, so their entries realign it.
#if defined(_WIN32) && defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define FPI_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define FPI_REALIGN_STACK
#endif

namespace statistics {

// The one fixed sequence of IEEE operations, one sample at a time. The
// definition of every result and the path for processors without vectors.
void ComputeStatisticsRecordPlain(const double* samples, std::size_t count,
                                  double* record) noexcept;

// The record from the pipelined paths' running results: the final total and
// M2, and the extremes (largest >= smallest or both the NaN first sample).
void FinishStatisticsRecord(std::size_t count, double total, double m2, double largest,
                            double smallest, double* record) noexcept;

#if defined(FPI_STATISTICS_X86)

// Two samples a step; every x86-64 processor has SSE2, and so does the
// 32-bit build by its flags.
void ComputeStatisticsRecordSse2(const double* samples, std::size_t count, double* record) noexcept;

// Four samples a step. Only on a processor for which ProcessorHasAvx2().
void ComputeStatisticsRecordAvx2(const double* samples, std::size_t count, double* record) noexcept;

// True when the processor has AVX2 and the operating system saves the
// 256-bit registers. Asked once, on first use.
bool ProcessorHasAvx2() noexcept;

#endif

}  // namespace statistics
