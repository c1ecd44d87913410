// A run longer than a 32-bit count can hold, without the memory it would
// take: one block of zeros is mapped again and again into a contiguous range
// of address space, and only the final block is memory of its own.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "loaded_plugin.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#include <sys/mman.h>
#include <unistd.h>
#define FPI_TEST_CAN_MAP_LONG_RUN 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define FPI_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FPI_TEST_UNDER_SANITIZER 1
#endif
#endif

namespace plug_in_test {
namespace {

// Seconds of work, so the sanitizer build, many times slower, leaves it out.
#if defined(FPI_TEST_CAN_MAP_LONG_RUN) && !defined(FPI_TEST_UNDER_SANITIZER)

constexpr std::size_t kBlockBytes = std::size_t{64} << 20;
constexpr std::size_t kBlockSamples = kBlockBytes / sizeof(double);
// One more sample than the largest signed 32-bit count, rounded up to whole
// blocks: 2^31 + kBlockSamples samples.
constexpr std::size_t kLongRunLength =
    (static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / kBlockSamples + 2) *
    kBlockSamples;

// [samples, samples + kLongRunLength): zeros, then a last block whose final
// sample is 1. Null when the address space cannot be had.
double* MapLongRun(int zeros) {
  const std::size_t bytes = kLongRunLength * sizeof(double);
  void* reserved = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  char* const base = static_cast<char*>(reserved);
  for (std::size_t offset = 0; offset + kBlockBytes < bytes; offset += kBlockBytes) {
    if (mmap(base + offset, kBlockBytes, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE, zeros,
             0) == MAP_FAILED) {
      munmap(reserved, bytes);
      return nullptr;
    }
  }
  char* const last_block = base + bytes - kBlockBytes;
  if (mmap(last_block, kBlockBytes, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
    munmap(reserved, bytes);
    return nullptr;
  }
  double* const samples = static_cast<double*>(reserved);
  samples[kLongRunLength - 1] = 1.0;
  return samples;
}

TEST(ExecuteLongRun, CountsBeyondThirtyTwoBits) {
  const int zeros = memfd_create("zeros", 0);
  ASSERT_NE(zeros, -1);
  ASSERT_EQ(ftruncate(zeros, static_cast<off_t>(kBlockBytes)), 0);
  double* const samples = MapLongRun(zeros);
  close(zeros);
  if (samples == nullptr) GTEST_SKIP() << "cannot map a run of " << kLongRunLength << " samples";

  double record[3] = {};
  double* const end = Entry().execute(samples, samples + kLongRunLength, 0, record);
  munmap(samples, kLongRunLength * sizeof(double));
  ASSERT_EQ(end, record + 3);

  // Worked out for zeros followed by a single 1: only the last sample
  // deviates, by 1 from a mean of 0, so M2 = (n - 1) / n.
  const double n = static_cast<double>(kLongRunLength);
  const double expected_mean = 1.0 / n;
  const double expected_sdev = std::sqrt(((n - 1.0) * 1.0 * 1.0 / n) / (n - 1.0));
  EXPECT_EQ(Bits(record[0]), Bits(expected_mean)) << record[0];
  EXPECT_EQ(Bits(record[1]), Bits(expected_sdev)) << record[1];
  EXPECT_EQ(Bits(record[2]), Bits(1.0)) << record[2];
}

#endif

}  // namespace
}  // namespace plug_in_test
