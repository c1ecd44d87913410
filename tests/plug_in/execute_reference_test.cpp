// FPI_Execute's three values, bit for bit, against the reference loop and,
// for hand-picked runs, against values worked out by hand; and every
// computing path of the plug-in, called directly, against the same loop.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "random_doubles.h"
#include "reference_statistics.h"
#include "test_platform.h"

namespace plug_in_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();
constexpr double kLargest = std::numeric_limits<double>::max();

// A NaN in the expectation stands for any NaN; every other value must match
// bit for bit, so that +0 and -0 are told apart.
::testing::AssertionResult Matches(const char* what, double expected, double actual) {
  if (std::isnan(expected) ? std::isnan(actual) : Bits(expected) == Bits(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << what << ": expected " << std::hexfloat << expected << ", got " << actual;
}

::testing::AssertionResult SameBits(const std::vector<double>& samples,
                                    const StatisticsValues& expected,
                                    const StatisticsValues& actual) {
  if (test_support::IdenticalBits(expected, actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "samples " << Describe(samples) << std::hex << "\n  expected bits "
         << Bits(expected.mean) << ' ' << Bits(expected.sdev) << ' ' << Bits(expected.ptop)
         << "\n  actual bits   " << Bits(actual.mean) << ' ' << Bits(actual.sdev) << ' '
         << Bits(actual.ptop);
}

::testing::AssertionResult SameBitsAsReference(const std::vector<double>& samples) {
  return SameBits(samples, ReferenceStatistics(samples), ExecuteOn(samples));
}

struct HandPickedRun {
  const char* name;
  std::vector<double> samples;
  StatisticsValues expected;
};

// Expected values worked out by hand from the definition of each statistic.
const HandPickedRun kHandPickedRuns[] = {
    {"empty", {}, {0.0, 0.0, 0.0}},
    {"one sample", {7.25}, {7.25, 0.0, 0.0}},
    {"one negative sample", {-3.5}, {-3.5, 0.0, 0.0}},
    // The running total starts at +0, and +0 + -0 is +0.
    {"one negative zero", {-0.0}, {0.0, 0.0, 0.0}},
    {"one to four", {1.0, 2.0, 3.0, 4.0}, {2.5, std::sqrt(5.0 / 3.0), 3.0}},
    {"constant", {2.0, 2.0, 2.0}, {2.0, 0.0, 0.0}},
    {"large offset", {1e9, 1e9 + 1.0, 1e9 + 2.0}, {1e9 + 1.0, 1.0, 2.0}},
    {"two values", {-1.5, 2.5}, {0.5, std::sqrt(8.0), 4.0}},
    {"descending", {4.0, 3.0, 2.0, 1.0}, {2.5, std::sqrt(5.0 / 3.0), 3.0}},
    // NaN deviations make the sum of squares NaN, which reports a spread of 0;
    // the extremes pass over a NaN that is not the first sample.
    {"NaN inside", {1.0, kNaN, 3.0}, {kNaN, 0.0, 2.0}},
    {"NaN last", {1.0, 3.0, kNaN}, {kNaN, 0.0, 2.0}},
    // A NaN first sample stays both extremes.
    {"NaN first", {kNaN, 1.0, 2.0}, {kNaN, 0.0, kNaN}},
    // 0 * infinity for the first sample: the spread is reported as 0.
    {"infinity then one", {kInf, 1.0}, {kInf, 0.0, kInf}},
    {"one then infinity", {1.0, kInf}, {kInf, kInf, kInf}},
    {"one infinity", {kInf}, {kInf, 0.0, kNaN}},
    {"one negative infinity", {-kInf}, {-kInf, 0.0, kNaN}},
    {"both infinities", {-kInf, kInf}, {kNaN, 0.0, kInf}},
    // The total overflows while every deviation stays 0.
    {"overflowing total", {kLargest, kLargest}, {kInf, 0.0, 0.0}},
    // The squared deviations underflow to 0.
    {"subnormals", {kTiniest, 3.0 * kTiniest}, {2.0 * kTiniest, 0.0, 2.0 * kTiniest}},
    // Ties keep the earliest sample: both extremes are -0, and -0 - -0 is +0.
    // A scan that let the later +0 win one extreme would give -0 - +0 = -0.
    {"signed zero tie", {-0.0, 0.0}, {0.0, 0.0, 0.0}},
    {"signed zero tie reversed", {0.0, -0.0}, {0.0, 0.0, 0.0}},
    {"zero between", {3.0, -0.0, 0.0}, {1.0, std::sqrt(3.0), 3.0}},
};

TEST(ExecuteValues, HandPickedRunsGiveTheWorkedOutValues) {
  for (const HandPickedRun& run : kHandPickedRuns) {
    SCOPED_TRACE(run.name);
    const StatisticsValues actual = ExecuteOn(run.samples);
    EXPECT_TRUE(Matches("mean", run.expected.mean, actual.mean));
    EXPECT_TRUE(Matches("sdev", run.expected.sdev, actual.sdev));
    EXPECT_TRUE(Matches("ptop", run.expected.ptop, actual.ptop));
  }
}

TEST(ExecuteValues, HandPickedRunsMatchTheReferenceBitForBit) {
  for (const HandPickedRun& run : kHandPickedRuns) {
    EXPECT_TRUE(SameBitsAsReference(run.samples)) << run.name;
  }
}

// Draws samples from a mix of ordinary values and every awkward kind of
// double, so that random runs meet them in all positions.
class SampleSource : RandomDoubles {
 public:
  explicit SampleSource(std::uint64_t seed) : RandomDoubles(seed) {}

  double Next() {
    switch (Pick(16)) {
      case 0: return Uniform(-1.0, 1.0);
      case 1: return Uniform(-1e6, 1e6);
      case 2: return 1e9 + Uniform(0.0, 8.0);
      case 3: return static_cast<double>(Pick(7)) - 3.0;  // small integers and ties
      case 4: return Sign() * std::ldexp(Uniform(1.0, 2.0), static_cast<int>(Pick(40)) + 980);
      case 5: return Sign() * std::ldexp(Uniform(1.0, 2.0), -static_cast<int>(Pick(60)) - 960);
      case 6: return Sign() * FromBits(1 + Word() % 0x000FFFFFFFFFFFFFull);  // subnormal
      case 7: return Sign() * kTiniest;
      case 8: return Sign() * 0.0;
      case 9: return Sign() * kInf;
      case 10: return Sign() * kLargest;
      case 11: return Pick(4) == 0 ? SignallingNaN() : QuietNaN();
      case 12: return FiniteBits(0.5);
      default: return Uniform(-100.0, 100.0);
    }
  }

  // Mostly the lengths where the vector paths change phase (the group
  // widths, the pipeline's lags of 64 and their sums), some long runs.
  std::size_t Length() { return static_cast<std::size_t>(DrawLength()); }

  std::uint64_t DrawLength() {
    switch (Pick(20)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 2;
      case 3: return 3 + Pick(3);
      case 4: return 300 + Pick(3700);
      case 5:
      case 6:
      case 7: return 300 + Pick(700);
      case 8:
      case 9:
      case 10:
      case 11: return Pick(40);
      default: return Pick(300);
    }
  }

  std::vector<double> Run() { return Run(Length()); }

  std::vector<double> Run(std::size_t length) {
    std::vector<double> samples(length);
    // A few runs keep to one kind of value, where long stretches of the
    // same magnitude stress the accumulation more than a mix does; a few hold
    // only zeros of both signs and the odd NaN, where extremes that are equal
    // in value must still come out as the earliest sample's bits.
    switch (Pick(16)) {
      case 0:
      case 1:
      case 2:
      case 3:
        for (double& sample : samples) sample = Uniform(-1e3, 1e3);
        break;
      case 4:
        for (double& sample : samples) sample = Pick(32) == 0 ? QuietNaN() : Sign() * 0.0;
        break;
      default:
        for (double& sample : samples) sample = Next();
    }
    return samples;
  }

 private:
  double QuietNaN() {
    const std::uint64_t payload = Word() & 0x0007FFFFFFFFFFFFull;
    return FromBits((Pick(2) << 63) | 0x7FF8000000000000ull | payload);
  }
  // Quiet bit clear, payload not zero.
  double SignallingNaN() {
    const std::uint64_t payload = 1 + Word() % 0x0007FFFFFFFFFFFFull;
    return FromBits((Pick(2) << 63) | 0x7FF0000000000000ull | payload);
  }
};

// Copies of runs placed at every 8-byte position within a 64-byte line, with
// infinities of both signs after the run, which change the span of any path
// that reads past the end.
class PlacedRun {
 public:
  PlacedRun(const std::vector<double>& samples, std::size_t line_position)
      : storage_(samples.size() + kLineDoubles + kTrail) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    const std::size_t misalignment = (address / sizeof(double)) % kLineDoubles;
    first_ = (line_position + kLineDoubles - misalignment) % kLineDoubles;
    for (std::size_t i = 0; i < samples.size(); ++i) storage_[first_ + i] = samples[i];
    for (std::size_t i = first_ + samples.size(); i < storage_.size(); ++i) {
      storage_[i] = i % 2 == 0 ? kInf : -kInf;
    }
  }
  const double* First() const { return storage_.data() + first_; }

 private:
  static constexpr std::size_t kLineDoubles = 64 / sizeof(double);
  static constexpr std::size_t kTrail = 8;
  std::vector<double> storage_;
  std::size_t first_ = 0;
};

class EveryPath : public ::testing::TestWithParam<ComputePath> {};

// Every length up to well past both lags and their sum, each a few times,
// then random lengths; every alignment; the full mix of awkward values. An
// optimised build checks 100,000 runs a path, the much slower sanitizer
// build a third of them, memcheck fewer still (ScaledCount).
TEST_P(EveryPath, RandomRunsMatchTheReferenceBitForBit) {
  const ComputePath& path = GetParam();
  if (!path.runs_here()) GTEST_SKIP() << path.why_not;
#if defined(NDEBUG)
  constexpr int kRuns = 100000;
#else
  constexpr int kRuns = 30000;
#endif
  constexpr std::size_t kSweptLengths = 300;
  constexpr int kSweeps = 3;
  SampleSource source(0x5eed'0002);
  int failures = 0;
  const int runs = ScaledCount(kRuns);
  for (int run = 0; run < runs && failures < 10; ++run) {
    const auto sweep_length = static_cast<std::size_t>(run) % kSweptLengths;
    const std::vector<double> samples =
        run < kSweeps * static_cast<int>(kSweptLengths) ? source.Run(sweep_length) : source.Run();
    const PlacedRun placed(samples, static_cast<std::size_t>(run) % 8);
    const ::testing::AssertionResult same = SameBits(
        samples, ReferenceStatistics(samples), ComputeWith(path, placed.First(), samples.size()));
    if (!same) ++failures;
    EXPECT_TRUE(same) << "run " << run << ", start at byte " << 8 * (run % 8) << " of a line";
  }
}

TEST_P(EveryPath, HandPickedRunsMatchTheReferenceBitForBit) {
  const ComputePath& path = GetParam();
  if (!path.runs_here()) GTEST_SKIP() << path.why_not;
  for (const HandPickedRun& run : kHandPickedRuns) {
    const StatisticsValues actual = ComputeWith(path, run.samples.data(), run.samples.size());
    EXPECT_TRUE(SameBits(run.samples, ReferenceStatistics(run.samples), actual)) << run.name;
  }
}

INSTANTIATE_TEST_SUITE_P(ExecuteValues, EveryPath, ::testing::ValuesIn(ComputePaths()),
                         [](const ::testing::TestParamInfo<ComputePath>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace plug_in_test
