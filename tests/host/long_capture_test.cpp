// fpi_host on a binary capture of more than 2^31 samples: a sparse file, so
// that it takes no disk, of zeros and a few known values at its end. The
// host maps it and hands it to the plug-in whole; a 32-bit count anywhere
// on the way would give another count and mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "child_process.h"

#include "under_sanitizer.h"

namespace {

// 2^31 samples and 8 Mi more: past every signed or unsigned 32-bit count.
constexpr std::uint64_t kSampleCount = (std::uint64_t{1} << 31) + (std::uint64_t{8} << 20);
constexpr double kTail[] = {4.0, -2.0, 8.0};

TEST(FpiHostLongCapture, RunsBeyondThirtyTwoBitsOfSamples) {
#if defined(FPI_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "seconds of work, many times that under the sanitizers";
#endif
  if (sizeof(void*) < 8) {
    GTEST_SKIP() << "does not apply: a 32-bit process cannot address 2^31 doubles (16 GiB)";
  }
  const std::string path = host_test::TemporaryPath("long.bin");
  { std::ofstream create(path, std::ios::binary); }
  constexpr std::size_t kTailLength = std::size(kTail);
  std::filesystem::resize_file(path, (kSampleCount - kTailLength) * sizeof(double));
  {
    std::ofstream append(path, std::ios::binary | std::ios::app);
    append << test_support::LittleEndianDoubles(kTail, kTailLength);
    ASSERT_TRUE(append) << "cannot write " << path;
  }
  const host_test::ChildResult result =
      host_test::RunChild(FPI_HOST_PATH, {"run", "--csv", "--binary", FPI_TEST_PLUGIN_PATH, path});
  std::remove(path.c_str());
  ASSERT_EQ(result.exit_status, 0) << result.err;

  // Worked out from the plug-in's sequence of operations: the zeros leave
  // the total, the mean and M2 at exactly 0, so only the tail's steps
  // remain, each at its 64-bit sample number.
  double total = 0.0;
  double previous_mean = 0.0;
  double m2 = 0.0;
  for (std::size_t k = 0; k < kTailLength; ++k) {
    const double n = static_cast<double>(kSampleCount - kTailLength + k + 1);
    total = total + kTail[k];
    const double d = kTail[k] - previous_mean;
    m2 = m2 + (n - 1.0) * d * d / n;
    previous_mean = total / n;
  }
  const double n = static_cast<double>(kSampleCount);
  const double expected[] = {
      total / n, std::sqrt(m2 / (n - 1.0)),
      *std::max_element(std::begin(kTail), std::end(kTail)) -
          std::min(0.0, *std::min_element(std::begin(kTail), std::end(kTail)))};

  std::istringstream lines(result.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  ASSERT_TRUE(std::getline(lines, line)) << result.out;
  std::vector<std::string> fields;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
  ASSERT_EQ(fields.size(), 6u) << line;
  EXPECT_EQ(fields[2], std::to_string(kSampleCount));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(test_support::Bits(std::strtod(fields[3 + i].c_str(), nullptr)),
              test_support::Bits(expected[i]))
        << "value " << i << " of " << line;
  }
}

}  // namespace
