// Loading, using and unloading the plug-in many times in one process, as a
// host that opens plug-ins on demand does: the report buffer is released at
// every unload, nothing else accumulates, and the library really leaves the
// process, so that the next load starts from nothing.
//
// This is a program of its own: a plug-in kept open by another test in the
// same process would never be unloaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_loader.h"
#include "test_platform.h"

namespace {

constexpr const char kPluginPath[] = FPI_TEST_PLUGIN_PATH;

// Reports long enough to live outside any small-string buffer, so that a
// report buffer surviving the unload would show as heap growth.
const std::vector<std::vector<double>> kRecords = {
    {1234.5678, 0.00123, 0.0},
    {-123456.789, -0.000123456, 9.87654e-20},
    {1.5e27, -3e-30, 1e-6},
};

// One host session: load, call every entry point, report, unload. Returns
// what went wrong, or the empty text.
std::string LoadReportAndUnload() {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  if (!fpi_host::LoadPlugin(kPluginPath, plugin, error)) return "load failed: " + error;
  for (std::int32_t index = -1; index <= FPI_INFO_CATEGORY + 1; ++index) {
    if (plugin.entry.get_function_info(index) == nullptr) return "no information text";
  }
  if (!plugin.entry.is_enable() || plugin.entry.get_param_label() == nullptr) return "not usable";
  const std::vector<double> samples = {1.0, 2.0, 3.0, 4.0};
  double record[FPI_RECORD_SIZE];
  const double* end =
      plugin.entry.execute(samples.data(), samples.data() + samples.size(), 0, record);
  const char* text = plugin.entry.format_text(record, end);
  if (text == nullptr || std::strlen(text) == 0) return "no report";
  for (const std::vector<double>& values : kRecords) {
    text = plugin.entry.format_text(values.data(), values.data() + values.size());
    if (text == nullptr || std::strlen(text) == 0) return "no report";
  }
  plugin.library.Close();
  if (plug_in_test::IsLibraryResident(kPluginPath))
    return "the plug-in stayed loaded after its last close";
  return "";
}

// A long-lived host: also the cycles that the memcheck stage of ./test.sh
// checks for leaks and invalid accesses.
TEST(Lifecycle, EveryUnloadRemovesThePlugInFromTheProcess) {
  ASSERT_FALSE(plug_in_test::IsLibraryResident(kPluginPath)) << "loaded before the test began";
  constexpr int kSessions = 1000;
  for (int session = 0; session < kSessions; ++session) {
    const std::string problem = LoadReportAndUnload();
    ASSERT_EQ(problem, "") << "session " << session;
  }
}

TEST(Lifecycle, RepeatedSessionsDoNotGrowTheHeap) {
  // glibc's loader grows its own bookkeeping over the first few loads of a
  // library (a few hundred bytes each, for about six loads), then stays put.
  for (int session = 0; session < 20; ++session) {
    ASSERT_EQ(LoadReportAndUnload(), "") << "warm-up session " << session;
  }
  constexpr int kSessions = 200;
  std::vector<std::string> problems;
  problems.reserve(kSessions);
  const std::size_t before = plug_in_test::HeapBytesInUse();
  // A replacement allocator (a sanitizer's, say) may not report its heap at
  // all; the comparison would then prove nothing.
  if (before == 0) GTEST_SKIP() << "the allocator does not report the heap in use";
  for (int session = 0; session < kSessions; ++session) problems.push_back(LoadReportAndUnload());
  const std::size_t after = plug_in_test::HeapBytesInUse();
  for (int session = 0; session < kSessions; ++session) {
    ASSERT_EQ(problems[static_cast<std::size_t>(session)], "") << "session " << session;
  }
  EXPECT_LE(after, before) << "heap in use grew by " << (after - before) << " bytes over "
                           << kSessions << " sessions";
}

}  // namespace
