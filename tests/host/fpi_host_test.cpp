// fpi_host end to end: the built program runs as a child process, as a user
// runs it, against the built plug-in and the fixture plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "plugin_loader.h"

namespace {

using host_test::ChildResult;
using host_test::SystemLoaderMessage;
using host_test::WriteTemporaryFile;

constexpr const char kHost[] = FPI_HOST_PATH;
constexpr const char kPlugin[] = FPI_TEST_PLUGIN_PATH;
constexpr const char kSamplesDir[] = FPI_SAMPLES_DIR;
constexpr const char kMicroUtf8[] = "\xC2\xB5";

ChildResult RunHost(const std::vector<std::string>& arguments, const std::string& input = "",
                    const host_test::ChildPlacement& placement = {}) {
  return host_test::RunChild(kHost, arguments, input, placement);
}

// A reader written apart from the host's: comments cut, commas and
// semicolons made blanks, every word through strtod.
std::vector<double> ReferenceSamples(const std::string& text) {
  std::string cleaned;
  bool in_comment = false;
  for (const char c : text) {
    if (c == '#') in_comment = true;
    if (c == '\n') in_comment = false;
    cleaned += in_comment ? ' ' : (c == ',' || c == ';') ? ' ' : c;
  }
  std::istringstream words(cleaned);
  std::vector<double> samples;
  std::string word;
  while (words >> word) {
    char* end = nullptr;
    samples.push_back(std::strtod(word.c_str(), &end));
    EXPECT_EQ(*end, '\0') << "reference reader cannot read '" << word << "'";
  }
  return samples;
}

// The report bytes as the plug-in itself gives them for `samples`.
std::string PluginReport(const std::vector<double>& samples) {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  EXPECT_TRUE(fpi_host::LoadPlugin(kPlugin, plugin, error)) << error;
  if (!plugin.library.IsOpen()) return "";
  double record[FPI_RECORD_SIZE];
  const double* end =
      plugin.entry.execute(samples.data(), samples.data() + samples.size(), 0, record);
  return plugin.entry.format_text(record, end);
}

std::string MicroSignAsUtf8(const std::string& display_text) {
  std::string utf8;
  for (const char c : display_text) {
    if (c == '\xEC') {
      utf8 += kMicroUtf8;
    } else {
      EXPECT_GE(static_cast<signed char>(c), 0) << "unexpected display byte in the report";
      utf8 += c;
    }
  }
  return utf8;
}

std::string SamplePath(const std::string& name) { return std::string(kSamplesDir) + "/" + name; }

std::string LittleEndianDoubles(const std::vector<double>& values) {
  std::string bytes;
  for (const double value : values) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Expected reports worked out by hand from the statistics and the report
// format, not taken from a run.
struct HandWorkedRun {
  const char* what;
  std::string input;
  std::string report_utf8;
};

const HandWorkedRun kHandWorkedRuns[] = {
    {"1 to 4", "1 2 3 4\n", Lines({"Mean:  2.5 ", "SDev:  1.29099 ", "PtoP:  3 "})},
    {"micro mean", "1e-6, 1e-6", Lines({"Mean:  1 \xC2\xB5", "SDev:  0 ", "PtoP:  0 "})},
    {"negative millivolts", "# mV\n-1e-3;-3e-3\r\n",
     Lines({"Mean: -2 m", "SDev:  1.41421 m", "PtoP:  2 m"})},
    {"kilo", "+1000 2000 # k\n3000", Lines({"Mean:  2 k", "SDev:  1 k", "PtoP:  2 k"})},
    {"empty run", "# nothing yet\n", Lines({"Mean:  0 ", "SDev:  0 ", "PtoP:  0 "})},
};

TEST(FpiHostRun, PrintsTheReportOfARunFromAFile) {
  for (const HandWorkedRun& run : kHandWorkedRuns) {
    SCOPED_TRACE(run.what);
    const std::string path = WriteTemporaryFile("run.txt", run.input);
    const ChildResult result = RunHost({"run", kPlugin, path});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, run.report_utf8);
  }
}

TEST(FpiHostRun, ReadsStandardInputWithoutFilesOrForADash) {
  for (const HandWorkedRun& run : kHandWorkedRuns) {
    SCOPED_TRACE(run.what);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"run", kPlugin}, std::vector<std::string>{"run", kPlugin, "-"}}) {
      const ChildResult result = RunHost(arguments, run.input);
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.out, run.report_utf8);
    }
  }
}

TEST(FpiHostRun, RawWritesThePluginsBytesUnchanged) {
  const ChildResult result = RunHost({"run", "--raw", kPlugin}, "1e-6 1e-6");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"Mean:  1 \xEC", "SDev:  0 ", "PtoP:  0 "}));
}

TEST(FpiHostRun, BinaryInputGivesTheSameReportAsText) {
  const std::string bytes = LittleEndianDoubles({1, 2, 3, 4});
  const std::string path = WriteTemporaryFile("run.bin", bytes);
  const std::string expected = kHandWorkedRuns[0].report_utf8;
  ChildResult result = RunHost({"run", "--binary", kPlugin, path});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  result = RunHost({"run", kPlugin, "--binary"}, bytes);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
}

const char* const kBundledSamples[] = {"noisy_sine.txt", "step.txt", "with_nan.txt"};

TEST(FpiHostRun, BundledSamplesShowThePluginsOwnReport) {
  for (const char* name : kBundledSamples) {
    SCOPED_TRACE(name);
    const std::string path = SamplePath(name);
    const std::string raw_report = PluginReport(ReferenceSamples(host_test::ReadFile(path)));
    ASSERT_EQ(std::count(raw_report.begin(), raw_report.end(), '\n'), 3) << raw_report;

    ChildResult result = RunHost({"run", kPlugin, path});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, MicroSignAsUtf8(raw_report));

    result = RunHost({"run", "--raw", kPlugin, path});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, raw_report);
  }
}

TEST(FpiHostRun, HeadsEachReportWithItsFileWhenGivenSeveral) {
  const std::string first = WriteTemporaryFile("first.txt", kHandWorkedRuns[0].input);
  const std::string second = WriteTemporaryFile("second.txt", kHandWorkedRuns[2].input);
  const ChildResult result = RunHost({"run", kPlugin, first, "-", second}, kHandWorkedRuns[1].input);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "==> " + first + " <==\n" + kHandWorkedRuns[0].report_utf8 + "\n" +
                            "==> <stdin> <==\n" + kHandWorkedRuns[1].report_utf8 + "\n" +
                            "==> " + second + " <==\n" + kHandWorkedRuns[2].report_utf8);
}

// The plug-in information as the plug-in itself gives it, shown quoted.
TEST(FpiHostInfo, ShowsTheInformationTableAvailabilityAndLabel) {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  ASSERT_TRUE(fpi_host::LoadPlugin(kPlugin, plugin, error)) << error;
  const ChildResult result = RunHost({"info", kPlugin});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  for (int index = 0; index <= 5; ++index) {
    SCOPED_TRACE(index);
    const std::string text = plugin.entry.get_function_info(index);
    const std::string start = "\n  " + std::to_string(index) + "  ";
    const std::size_t line = result.out.find(start);
    ASSERT_NE(line, std::string::npos) << result.out;
    const std::size_t line_end = result.out.find('\n', line + 1);
    EXPECT_NE(result.out.substr(line, line_end - line).find("\"" + text + "\""), std::string::npos)
        << result.out;
  }
  EXPECT_NE(result.out.find("\nAvailable:       yes\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nParameter label: \"\" (empty"), std::string::npos) << result.out;
}

TEST(FpiHostInfo, ShowsAnUnavailableFunctionAsSuch) {
  const ChildResult result = RunHost({"info", FIXTURE_UNAVAILABLE_PLUGIN_PATH});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("\nAvailable:       no\n"), std::string::npos) << result.out;
}

struct Failure {
  const char* what;
  std::vector<std::string> arguments;
  std::string input;
  int exit_status;
  std::string err;  // the whole of standard error
};

void ExpectFailure(const Failure& f) {
  SCOPED_TRACE(f.what);
  const ChildResult result = RunHost(f.arguments, f.input);
  EXPECT_EQ(result.exit_status, f.exit_status);
  EXPECT_EQ(result.err, f.err);
  EXPECT_EQ(result.out, "") << "no result may be shown when anything fails";
}

TEST(FpiHostErrors, BadDataIsNamedByFileLineAndTokenAndNothingRuns) {
  const std::string good = WriteTemporaryFile("good.txt", "1 2 3\n");
  const std::string bad = WriteTemporaryFile("bad.txt", "# volts\n1, 2\nfoo 3\n");
  const std::string huge = WriteTemporaryFile("huge.txt", "1\n1e999\n");
  const std::string odd = WriteTemporaryFile("odd.bin", std::string(12, '\0'));
  const std::string missing = host_test::TemporaryPath("missing.txt");
  const Failure failures[] = {
      {"not a number after a good file", {"run", kPlugin, good, bad}, "", 2,
       bad + ":3: not a number: 'foo'\n"},
      {"not a number on standard input", {"run", kPlugin}, "1\n\n+-2\n", 2,
       "<stdin>:3: not a number: '+-2'\n"},
      {"out of range", {"run", kPlugin, huge}, "", 2, huge + ":2: out of range: '1e999'\n"},
      {"binary size", {"run", "--binary", kPlugin, odd}, "", 2,
       odd + ": size of 12 bytes is not a multiple of 8 (binary input holds 64-bit doubles)\n"},
      {"unreadable file", {"run", kPlugin, good, missing}, "", 1,
       missing + ": " + std::strerror(ENOENT) + "\n"},
      {"every bad input is reported", {"run", kPlugin, missing, bad}, "", 2,
       missing + ": " + std::strerror(ENOENT) + "\n" + bad + ":3: not a number: 'foo'\n"},
      {"the worst failure sets the status, not the last", {"run", kPlugin, bad, missing}, "", 2,
       bad + ":3: not a number: 'foo'\n" + missing + ": " + std::strerror(ENOENT) + "\n"},
      {"'--' ends the options", {"run", kPlugin, "--", "--raw"}, "1", 1,
       std::string("--raw: ") + std::strerror(ENOENT) + "\n"},
  };
  for (const Failure& f : failures) ExpectFailure(f);
}

TEST(FpiHostErrors, PluginsThatCannotServeAreRefusedWithTheReason) {
  const std::string missing = host_test::TemporaryPath("none.fpi");
  const std::string not_a_library = WriteTemporaryFile("text.fpi", "not a library\n");
  const std::string wrong_tag = FIXTURE_WRONG_TAG_PLUGIN_PATH;
  const std::string no_execute = FIXTURE_MISSING_EXECUTE_PLUGIN_PATH;
  const std::string unavailable = FIXTURE_UNAVAILABLE_PLUGIN_PATH;
  const auto cannot_load = [](const std::string& path, const std::string& reason) {
    return "fpi_host: cannot load plug-in '" + path + "': " + reason + "\n";
  };
  const std::string wrong_tag_reason = "unsupported plug-in interface 'fpi_2.0' (expected 'fpi_1.0')";
  const Failure failures[] = {
      {"no such plug-in", {"run", missing}, "1", 1,
       cannot_load(missing, SystemLoaderMessage(missing))},
      {"not a library", {"info", not_a_library}, "", 1,
       cannot_load(not_a_library, SystemLoaderMessage(not_a_library))},
      {"missing entry point", {"run", no_execute}, "1", 1,
       cannot_load(no_execute, "missing entry point 'FPI_Execute'")},
      {"other interface, run", {"run", wrong_tag}, "1", 1, cannot_load(wrong_tag, wrong_tag_reason)},
      {"other interface, info", {"info", wrong_tag}, "", 1, cannot_load(wrong_tag, wrong_tag_reason)},
      {"unavailable function", {"run", unavailable}, "1", 1,
       "fpi_host: plug-in '" + unavailable + "' reports its function as unavailable\n"},
  };
  for (const Failure& f : failures) ExpectFailure(f);
}

// A bare file name is the file in the working directory. Were it handed to
// the system's library search, a library elsewhere on the search path could
// be loaded in place of the plug-in the user meant.
TEST(FpiHostLoad, ABareNameMeansTheWorkingDirectoryNeverTheSearchPath) {
  const std::string plugin = kPlugin;
  const std::size_t slash = plugin.rfind('/');
  ChildResult result = RunHost({"info", plugin.substr(slash + 1)}, "",
                               {plugin.substr(0, slash), false});
  EXPECT_EQ(result.exit_status, 0) << result.err;

  const std::string system_library = host_test::kSystemLibraryName;
  result = RunHost({"info", system_library}, "", {testing::TempDir(), false});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "fpi_host: cannot load plug-in '" + system_library +
                            "': " + SystemLoaderMessage("./" + system_library) + "\n");
}

// A full disk must not pass for success.
TEST(FpiHostErrors, OutputThatCannotBeWrittenIsAFailure) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"run", kPlugin}, std::vector<std::string>{"info", kPlugin}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ChildResult result = RunHost(arguments, "1 2 3", {"", true});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "fpi_host: cannot write the output\n");
  }
}

TEST(FpiHostErrors, UsageErrorsPrintTheUsage) {
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"bogus"},
      {"run"},
      {"run", "--binary"},
      {"run", "--bogus", kPlugin},
      {"run", kPlugin, "-", "-"},
      {"info"},
      {"info", kPlugin, "extra"},
  };
  for (const std::vector<std::string>& arguments : usage_errors) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ChildResult result = RunHost(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("fpi_host: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nUsage: fpi_host info PLUGIN\n"), std::string::npos) << result.err;
  }
}

TEST(FpiHostHelp, PrintsUsageAndExitStatusesToStandardOutput) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    const ChildResult result = RunHost({option});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: fpi_host info PLUGIN\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Exit status:"), std::string::npos) << result.out;
  }
}

}  // namespace
