// What FPI_Execute does with its pointers: the value it returns, the three
// doubles it writes and nothing more, null and reversed ranges, a null
// output buffer, reads that stay inside the run, and every entry point
// called from several threads at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_record.h"
#include "loaded_plugin.h"
#include "test_platform.h"

namespace plug_in_test {
namespace {

using test_support::GuardedRecord;

const std::vector<double> kSamples = {1.0, 2.0, 3.0, 4.0, 10.0};

TEST(ExecuteRange, WritesExactlyThreeDoublesAndReturnsThePointerPastThem) {
  GuardedRecord record;
  const double* first = kSamples.data();
  double* end = Entry().execute(first, first + kSamples.size(), 0, record.Out());
  EXPECT_EQ(end, record.Out() + 3);
  EXPECT_TRUE(record.CanariesIntact());
  EXPECT_TRUE(record.RecordMatches(ReferenceStatistics(kSamples)));
}

TEST(ExecuteRange, EmptyRunOverwritesTheWholeRecordWithZeros) {
  GuardedRecord record;
  const double* first = kSamples.data();
  EXPECT_EQ(Entry().execute(first, first, 0, record.Out()), record.Out() + 3);
  EXPECT_TRUE(record.RecordIsZeros());
  EXPECT_TRUE(record.CanariesIntact());
}

TEST(ExecuteRange, ReservedArgumentChangesNothing) {
  const double* first = kSamples.data();
  const StatisticsValues expected = ReferenceStatistics(kSamples);
  for (const std::int32_t reserved : {0, 1, -1, 0x7FFFFFFF}) {
    GuardedRecord record;
    EXPECT_EQ(Entry().execute(first, first + kSamples.size(), reserved, record.Out()),
              record.Out() + 3);
    EXPECT_TRUE(record.RecordMatches(expected)) << "reserved " << reserved;
  }
}

struct DegenerateRange {
  const char* name;
  const double* first;
  const double* last;
};

// Ranges a careless host may pass: each is an empty run.
std::vector<DegenerateRange> DegenerateRanges() {
  const double* first = kSamples.data();
  const double* last = first + kSamples.size();
  return {
      {"both null", nullptr, nullptr},       {"null first", nullptr, last},
      {"null last", first, nullptr},         {"reversed", last, first},
      {"reversed by one", first + 1, first},
  };
}

TEST(ExecuteRange, NullAndReversedRangesAreEmptyRuns) {
  for (const DegenerateRange& range : DegenerateRanges()) {
    GuardedRecord record;
    EXPECT_EQ(Entry().execute(range.first, range.last, 0, record.Out()), record.Out() + 3)
        << range.name;
    EXPECT_TRUE(record.RecordIsZeros()) << range.name;
    EXPECT_TRUE(record.CanariesIntact()) << range.name;
  }
}

TEST(ExecuteRange, NullOutputBufferGivesANullResult) {
  const double* first = kSamples.data();
  EXPECT_EQ(Entry().execute(first, first + kSamples.size(), 0, nullptr), nullptr);
  EXPECT_EQ(Entry().execute(first, first, 0, nullptr), nullptr);
  for (const DegenerateRange& range : DegenerateRanges()) {
    EXPECT_EQ(Entry().execute(range.first, range.last, 0, nullptr), nullptr) << range.name;
  }
}

// What one thread of the concurrency test saw that differs from the same
// call made alone; empty when nothing did.
using Mismatches = std::vector<std::string>;

// Everything but FPI_FormatText may run on any number of threads at once,
// and FPI_FormatText beside them on one thread: each call must give exactly
// what it gives alone. Thread 0 formats; the others query and compute on
// buffers of their own, of lengths that take every path of the statistics.
TEST(Concurrency, EntryPointsOnManyThreadsGiveWhatEachGivesAlone) {
  constexpr int kThreads = 5;
  constexpr int kCallsPerThread = 2000;
  const std::vector<std::vector<double>> records = {
      {1234.5678, 0.00123, 0.0}, {-1.0, 1e-6, 1.5e27}, {999999.7, -0.0123, 2.5e-7}};

  // The answers alone, before any thread starts.
  std::vector<std::string> reports_alone;
  reports_alone.reserve(records.size());
  for (const std::vector<double>& record : records) {
    reports_alone.emplace_back(Entry().format_text(record.data(), record.data() + 3));
  }
  std::vector<const char*> info_alone;
  for (std::int32_t index = -1; index <= 6; ++index) {
    info_alone.push_back(Entry().get_function_info(index));
  }
  const char* const label_alone = Entry().get_param_label();
  std::vector<std::vector<double>> samples(kThreads);
  std::vector<StatisticsValues> records_alone(kThreads);
  for (std::size_t t = 1; t < samples.size(); ++t) {
    samples[t].resize(7 + 61 * t);
    for (std::size_t i = 0; i < samples[t].size(); ++i) {
      samples[t][i] = static_cast<double>((i * 7919u + t) % 1000u) / 7.0 - 60.0;
    }
    records_alone[t] = ExecuteOn(samples[t]);
  }

  std::vector<Mismatches> mismatches(kThreads);
  RunOnThreads(kThreads, [&](int thread) {
    const auto t = static_cast<std::size_t>(thread);
    Mismatches& seen = mismatches[t];
    for (int call = 0; call < kCallsPerThread && seen.size() < 5; ++call) {
      if (t == 0) {
        const std::size_t r = static_cast<std::size_t>(call) % records.size();
        const double* first = records[r].data();
        const char* text = Entry().format_text(first, first + 3);
        if (text == nullptr || reports_alone[r] != text)
          seen.push_back("report " + std::to_string(r));
        continue;
      }
      for (std::int32_t index = -1; index <= 6; ++index) {
        if (Entry().get_function_info(index) != info_alone[static_cast<std::size_t>(index + 1)]) {
          seen.push_back("information " + std::to_string(index));
        }
      }
      if (!Entry().is_enable()) seen.emplace_back("availability");
      if (Entry().get_param_label() != label_alone) seen.emplace_back("parameter label");
      const StatisticsValues record = ExecuteOn(samples[t]);
      if (!test_support::IdenticalBits(record, records_alone[t])) {
        seen.push_back("record of call " + std::to_string(call));
      }
    }
  });
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    EXPECT_EQ(mismatches[t], Mismatches()) << "thread " << t;
  }
  // The records alone are the reference loop's, so a path that is wrong
  // everywhere cannot pass here either.
  for (std::size_t t = 1; t < samples.size(); ++t) {
    EXPECT_TRUE(test_support::IdenticalBits(records_alone[t], ReferenceStatistics(samples[t])))
        << "thread " << t;
  }
}

// One readable page of samples between two inaccessible pages: a read
// before the first sample or at the end pointer faults and ends the test.
class GuardedSamples {
 public:
  // Copies `samples` so that the last one ends exactly at the upper guard.
  const double* Place(const std::vector<double>& samples) {
    double* end = UpperGuard();
    double* first = end - samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) first[i] = samples[i];
    return first;
  }
  // Copies `samples` so that the first one starts exactly at the lower guard.
  const double* PlaceAtStart(const std::vector<double>& samples) {
    double* first = LowerGuardEnd();
    for (std::size_t i = 0; i < samples.size(); ++i) first[i] = samples[i];
    return first;
  }
  double* LowerGuardEnd() { return reinterpret_cast<double*>(pages_.Begin()); }
  double* UpperGuard() { return reinterpret_cast<double*>(pages_.End()); }

 private:
  fpi_host::GuardedPages pages_{1};
};

TEST(ExecuteRange, ReadsNothingBeyondTheEndOfTheRun) {
  GuardedSamples memory;
  const double* first = memory.Place(kSamples);
  GuardedRecord record;
  Entry().execute(first, first + kSamples.size(), 0, record.Out());
  EXPECT_TRUE(record.RecordMatches(ReferenceStatistics(kSamples)));
}

// Every computing path, at every length through the pipeline's phases, run
// flush against each guard: a vector load that strays past either end faults.
TEST(ExecuteRange, NoPathReadsOutsideTheRun) {
  GuardedSamples memory;
  for (const ComputePath& path : ComputePaths()) {
    if (!path.runs_here()) continue;
    for (std::size_t length = 0; length <= 300; ++length) {
      std::vector<double> samples(length);
      for (std::size_t i = 0; i < length; ++i) samples[i] = static_cast<double>(i % 17) - 8.5;
      const StatisticsValues expected = ReferenceStatistics(samples);
      for (const bool at_start : {false, true}) {
        const double* first = at_start ? memory.PlaceAtStart(samples) : memory.Place(samples);
        GuardedRecord record;
        path.compute(first, length, record.Out());
        EXPECT_TRUE(record.RecordMatches(expected))
            << path.name << ", length " << length << (at_start ? " at the start" : " at the end");
      }
    }
  }
}

TEST(ExecuteRange, EmptyAndReversedRangesReadNothing) {
  GuardedSamples memory;
  // Every pointer here lies in an inaccessible page.
  const double* guard = memory.UpperGuard();
  const double* below = memory.LowerGuardEnd() - 1;
  const DegenerateRange ranges[] = {
      {"empty at a guard", guard, guard},
      {"reversed inside a guard", guard + 2, guard},
      {"reversed across the samples", guard + 1, below},
  };
  for (const DegenerateRange& range : ranges) {
    GuardedRecord record;
    EXPECT_EQ(Entry().execute(range.first, range.last, 0, record.Out()), record.Out() + 3)
        << range.name;
    EXPECT_TRUE(record.RecordIsZeros()) << range.name;
  }
}

#if defined(_WIN32) && defined(__i386__)

template <typename Function>
const void* Address(Function function) {
  return reinterpret_cast<const void*>(function);
}

TEST(CallingConvention, EntryPointsNeedOnlyTheFourByteStackAlignmentOfWindows) {
  std::vector<double> samples(1000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i % 97) / 7.0;
  const double* first = samples.data();
  const double* last = first + samples.size();
  double expected_record[FPI_RECORD_SIZE];
  Entry().execute(first, last, 0, expected_record);
  const std::string expected_report = Entry().format_text(expected_record, expected_record + 3);

  for (const std::uint32_t offset : {0u, 4u, 8u, 12u}) {
    SCOPED_TRACE(offset);
    GuardedRecord record;
    const std::uintptr_t execute_args[] = {reinterpret_cast<std::uintptr_t>(first),
                                           reinterpret_cast<std::uintptr_t>(last), 0,
                                           reinterpret_cast<std::uintptr_t>(record.Out())};
    const std::uintptr_t end =
        fpi_host::CallWithStackOffset(Address(Entry().execute), execute_args, 4, offset);
    EXPECT_EQ(end, reinterpret_cast<std::uintptr_t>(record.Out() + 3));
    EXPECT_TRUE(record.RecordMatches({expected_record[0], expected_record[1], expected_record[2]}));

    const std::uintptr_t format_args[] = {reinterpret_cast<std::uintptr_t>(record.Out()),
                                          reinterpret_cast<std::uintptr_t>(record.Out() + 3)};
    const std::uintptr_t text =
        fpi_host::CallWithStackOffset(Address(Entry().format_text), format_args, 2, offset);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text)), expected_report);
  }
}

#endif  // 32-bit Windows

}  // namespace
}  // namespace plug_in_test
