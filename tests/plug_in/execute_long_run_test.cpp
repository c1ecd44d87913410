// A run longer than a 32-bit count can hold, without the memory it would
// take: one block of zeros is mapped again and again into a contiguous range
// of address space, and only the final block is memory of its own.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "test_platform.h"

#include "under_sanitizer.h"

namespace plug_in_test {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 20;
constexpr std::size_t kBlockSamples = kBlockBytes / sizeof(double);
// One more sample than the largest signed 32-bit count, rounded up to whole
// blocks: 2^31 + kBlockSamples samples, 256 blocks of zeros and one more.
constexpr std::size_t kZeroBlocks =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / kBlockSamples + 1;
constexpr std::size_t kLongRunLength = (kZeroBlocks + 1) * kBlockSamples;

TEST(ExecuteLongRun, CountsBeyondThirtyTwoBits) {
#if defined(FPI_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "seconds of work, many times that under the sanitizers";
#endif
  if (sizeof(void*) < 8) {
    GTEST_SKIP() << "does not apply: a 32-bit process cannot address 2^31 doubles (16 GiB)";
  }
  char* const base = MapZeroBlocksThenOne(kZeroBlocks, kBlockBytes);
  if (base == nullptr) GTEST_SKIP() << "cannot map a run of " << kLongRunLength << " samples";
  double* const samples = reinterpret_cast<double*>(base);

  // Whole vectors to the end, and a run whose last three samples past 2^31
  // are left to the vector paths' scalar tail.
  for (const std::size_t length : {kLongRunLength, kLongRunLength - 1}) {
    SCOPED_TRACE(length);
    samples[length - 1] = 1.0;
    double record[3] = {};
    double* const end = Entry().execute(samples, samples + length, 0, record);
    samples[length - 1] = 0.0;
    ASSERT_EQ(end, record + 3);

    // Worked out for zeros followed by a single 1: only the last sample
    // deviates, by 1 from a mean of 0, so M2 = (n - 1) / n.
    const double n = static_cast<double>(length);
    const double expected_mean = 1.0 / n;
    const double expected_sdev = std::sqrt(((n - 1.0) * 1.0 * 1.0 / n) / (n - 1.0));
    EXPECT_EQ(Bits(record[0]), Bits(expected_mean)) << record[0];
    EXPECT_EQ(Bits(record[1]), Bits(expected_sdev)) << record[1];
    EXPECT_EQ(Bits(record[2]), Bits(1.0)) << record[2];
  }
  UnmapZeroBlocksThenOne(base, kZeroBlocks, kBlockBytes);
}

}  // namespace
}  // namespace plug_in_test
