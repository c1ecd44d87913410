// fpi_host check end to end: statistics.fpi and the correct fixture pass
// every check, and each fixture with one planted fault fails exactly the
// check meant for it, whatever the others warn; fpi_host run refuses the
// faults it would otherwise pass on, and info shows a fixture's texts safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using host_test::ChildResult;

constexpr const char kHost[] = FPI_HOST_PATH;

std::string PluginPath(const std::string& fixture) {
  if (fixture == "statistics") return FPI_TEST_PLUGIN_PATH;
  return std::string(FIXTURE_DIR) + "/fixture_" + fixture + "_plugin.fpi";
}

// The checks named on the result lines that begin with `verdict`, but for
// those that warn of what the system cannot measure (Wine counts no
// handles, a sanitizer's allocator reports no heap).
std::set<std::string> ChecksMarked(const std::string& output, const std::string& verdict) {
  std::set<std::string> checks;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (line.rfind(verdict + "  ", 0) == 0 && line.find(": not measured:") != colon) {
      checks.insert(line.substr(6, colon - 6));
    }
  }
  return checks;
}

struct Fault {
  const char* fixture;
  std::set<std::string> failing;
  const char* time_limit = "30";  // seconds a check; the hanging fixture's is short
};

const Fault kFaults[] = {
    {"statistics", {}},
    {"correct", {}},
    {"unavailable", {}},
    {"missing_execute", {"load.exports"}},
    {"wrong_tag", {"info.interface-tag"}},
    {"markup_in_tag", {"info.interface-tag"}},
    {"unterminated_text", {"info.texts"}},
    {"escape_in_text", {"info.texts"}},
    {"unstable_text", {"info.stable"}},
    {"text_out_of_range", {"info.out-of-range"}},
    {"text_at_lowest_index", {"info.out-of-range"}},
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's allocator reports no heap, and it checks no leaks.
    {"keeps_memory_on_load", {}},
    {"keeps_large_block_on_load", {}},
#elif defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer finds the block kept on the heap; pages mapped directly
    // show in no figure that is measured under a sanitizer.
    {"keeps_memory_on_load", {"load.unload-cycles"}},
    {"keeps_large_block_on_load", {}},
#else
    {"keeps_memory_on_load", {"load.unload-cycles"}},
    {"keeps_large_block_on_load", {"load.unload-cycles"}},
#endif
    {"crashes_on_empty_run", {"execute.empty-run"}},
    {"exits_on_empty_run", {"execute.empty-run"}},
    {"exits_after_empty_run", {"execute.empty-run"}},
    {"reads_past_run", {"execute.input-access"}},
    {"returns_outside", {"execute.return-pointer"}},
    {"returns_out", {"execute.return-pointer"}},
    {"writes_past_record", {"execute.writes-within-record"}},
    {"differs_between_calls", {"execute.deterministic"}},
    {"hangs_on_other_width", {"format.other-widths"}, "10"},
    {"static_scratch", {"threads.concurrent-calls"}},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.fixture; }

class FixtureFault : public testing::TestWithParam<Fault> {};

TEST_P(FixtureFault, FailsExactlyTheCheckMeantForIt) {
  const Fault& fault = GetParam();
  const ChildResult result = host_test::RunChild(
      kHost, {"check", "--time-limit", fault.time_limit, PluginPath(fault.fixture)});
  EXPECT_EQ(result.exit_status, fault.failing.empty() ? 0 : 1) << result.out << result.err;
  EXPECT_EQ(ChecksMarked(result.out, "FAIL"), fault.failing) << result.out;
  if (fault.failing.empty()) {
    EXPECT_EQ(ChecksMarked(result.out, "warn"), std::set<std::string>()) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& fixture) {
                           return std::string(fixture.param.fixture);
                         });

// The failure messages of a JUnit file as an XML parser reads them back:
// markup or a bare '&' in an attribute is a file no parser takes.
std::vector<std::string> FailureMessages(const std::string& xml) {
  static const std::map<std::string, char> kEntities = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  const std::regex attribute("<failure message=\"([^\"]*)\""), token("&[a-z]+;|[^&<]");
  std::vector<std::string> messages;
  for (std::sregex_iterator it(xml.begin(), xml.end(), attribute), end; it != end; ++it) {
    const std::string raw = (*it)[1];
    std::string message;
    std::ptrdiff_t read = 0;
    for (std::sregex_iterator t(raw.begin(), raw.end(), token); t != end && t->position() == read;
         ++t) {
      read += t->length();
      message += t->length() == 1            ? t->str()[0]
                 : kEntities.count(t->str()) ? kEntities.at(t->str())
                                             : '?';
    }
    EXPECT_EQ(read, static_cast<std::ptrdiff_t>(raw.size())) << "markup or a bare '&' in " << raw;
    messages.push_back(message);
  }
  return messages;
}

// What a plug-in author reads: only what did not pass with --only-failed,
// where and how it crashed, a summary, and the same in JUnit XML that reads
// back whatever the plug-in's texts hold; status 1.
TEST(FpiHostCheck, ReportsWhatFailedWhereInLinesAndJunit) {
  const ChildResult list = host_test::RunChild(kHost, {"check", "--list"});
  const auto checks = static_cast<std::size_t>(std::count(list.out.begin(), list.out.end(), '\n'));
  const struct {
    const char* fixture;
    std::string check;
    std::string detail_end;
  } fixture_cases[] = {
      {"crashes_on_empty_run", "execute.empty-run",
       ", during FPI_Execute on an empty run ending right before a guard page"},
      {"markup_in_tag", "info.interface-tag", "index 0 is '<fpi&1.0>', not 'fpi_1.0'"},
      {"exits_after_empty_run", "execute.empty-run", " after its result: pass  execute.empty-run"},
  };
  for (const auto& c : fixture_cases) {
    const std::string junit = host_test::TemporaryPath("junit.xml");
    const ChildResult result = host_test::RunChild(
        kHost, {"check", "--only-failed", "--junit", junit, PluginPath(c.fixture)});
    EXPECT_EQ(result.exit_status, 1);
    const std::string detail_start = "FAIL  " + c.check + ": ";
    ASSERT_EQ(result.out.rfind(detail_start, 0), 0u) << result.out;
    const std::string detail =
        result.out.substr(detail_start.size(), result.out.find('\n') - detail_start.size());
    EXPECT_EQ(detail.substr(detail.size() - c.detail_end.size()), c.detail_end) << detail;
    // Wine counts no handles: one check may warn there.
    const std::string summary = result.out.substr(result.out.find('\n') + 1);
    EXPECT_EQ(summary.rfind(std::to_string(checks) + " checks: ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" passed, 1 failed, "), std::string::npos) << summary;

    const std::string xml = host_test::ReadFile(junit);
    EXPECT_NE(xml.find(" tests=\"" + std::to_string(checks) + "\" failures=\"1\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("name=\"" + c.check + "\""), std::string::npos) << xml;
    EXPECT_EQ(FailureMessages(xml), std::vector<std::string>{detail});
    std::size_t cases = 0;
    for (std::size_t at = 0; (at = xml.find("<testcase ", at)) != std::string::npos; ++at) ++cases;
    EXPECT_EQ(cases, checks);
  }
}

// The record is as wide as FPI_Execute says: the fixture's four values reach
// FPI_FormatText, which gives the empty text for any other width.
TEST(FpiHostRun, TakesTheRecordsWidthFromThePlugIn) {
  const ChildResult result = host_test::RunChild(kHost, {"run", PluginPath("correct")}, "1 2 3 4");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "4 samples, sum 10, from 1 to 4\n");
}

// A plug-in's texts reach the terminal as safe text: its escape sequence
// shown, not obeyed; the display's micro sign as "µ".
TEST(FpiHostInfo, ShowsThePlugInsTextsAsSafeText) {
  const ChildResult result = host_test::RunChild(kHost, {"info", PluginPath("escape_in_text")});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("  1  function name                 \"Fixture\\x1B[2J\"\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  5  category                      \"test \xC2\xB5\"\n"),
            std::string::npos)
      << result.out;
}

}  // namespace
