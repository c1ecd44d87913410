// The command line in process: every argument list to the request it makes,
// or to the usage error it is.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using fpi_host::ParseCommandLine;
using fpi_host::Request;
using fpi_host::RunRequest;

std::string Arguments(const std::vector<std::string>& arguments) {
  return testing::PrintToString(arguments);
}

TEST(CommandLine, UsageErrorsAreRequestsOfNothing) {
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"bogus"},
      {"run"},
      {"run", "--binary"},
      {"run", "--bogus", "p.fpi"},
      {"run", "p.fpi", "-", "-"},
      {"run", "p.fpi", "--column"},
      {"run", "--column", "0", "p.fpi"},
      {"run", "--column", "", "p.fpi"},
      {"run", "--skip", "-1", "p.fpi"},
      {"run", "--skip", "1x", "p.fpi"},
      {"run", "--skip", "", "p.fpi"},
      {"run", "--binary", "--decimal-comma", "p.fpi"},
      {"run", "--binary", "--skip", "1", "p.fpi"},
      {"run", "--binary", "p.fpi", "--flat"},
      {"run", "--binary", "--column", "1", "p.fpi"},
      {"run", "--flat", "p.fpi", "--column", "2"},
      {"info"},
      {"info", "p.fpi", "extra"},
      {"info", "--raw", "p.fpi"},
      {"check"},
      {"check", "--only-failed"},
      {"check", "p.fpi", "q.fpi"},
      {"check", "--time-limit", "0", "p.fpi"},
      {"check", "--time-limit", "-5", "p.fpi"},
      {"check", "--time-limit", "3601", "p.fpi"},
      {"check", "--junit", "p.fpi"},
      {"check", "--column", "1", "p.fpi"},
  };
  for (const std::vector<std::string>& arguments : usage_errors) {
    SCOPED_TRACE(Arguments(arguments));
    const Request request = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<fpi_host::UsageError>(request));
    const std::string message =
        fpi_host::UsageMessage(std::get<fpi_host::UsageError>(request).problem);
    EXPECT_EQ(message.rfind("fpi_host: ", 0), 0u) << message;
    EXPECT_NE(message.find("\n\nUsage: fpi_host info PLUGIN\n"), std::string::npos) << message;
  }
}

TEST(CommandLine, HelpIsAskedForBeforeAnythingElse) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help"}, {"run", "--help", "p.fpi"}}) {
    SCOPED_TRACE(Arguments(arguments));
    EXPECT_TRUE(std::holds_alternative<fpi_host::ShowHelp>(ParseCommandLine(arguments)));
  }
  EXPECT_TRUE(std::holds_alternative<fpi_host::ShowVersion>(ParseCommandLine({"--version"})));
  const std::string& help = fpi_host::HelpText();
  EXPECT_EQ(help.rfind("Usage: fpi_host info PLUGIN\n", 0), 0u) << help;
  for (const char* option : {"--column", "--flat", "--skip", "--decimal-comma", "--csv", "--binary",
                             "--raw", "--quiet", "--only-failed", "--filter", "--list", "--junit",
                             "--time-limit", "--in-process", "Exit status:"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, InfoNamesThePlugIn) {
  const Request request = ParseCommandLine({"info", "dir/p.fpi"});
  ASSERT_TRUE(std::holds_alternative<fpi_host::InfoRequest>(request));
  EXPECT_EQ(std::get<fpi_host::InfoRequest>(request).plugin, "dir/p.fpi");
}

// Options stand anywhere after `run`; `--` ends them.
TEST(CommandLine, RunOptionsShapeTheRequest) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> inputs;
    std::vector<std::string> columns;
    std::size_t skip_lines;
    bool flat, decimal_comma, binary, csv, raw, quiet;
  };
  const Case cases[] = {
      {{"run", "p.fpi"}, {}, {}, 0, false, false, false, false, false, false},
      {{"run", "--column", "c", "p.fpi", "a.txt", "--column", "1"},
       {"a.txt"},
       {"c", "1"},
       0,
       false,
       false,
       false,
       false,
       false,
       false},
      {{"run", "p.fpi", "--flat", "-", "b.txt"},
       {"-", "b.txt"},
       {},
       0,
       true,
       false,
       false,
       false,
       false,
       false},
      {{"run", "--skip", "2", "--decimal-comma", "p.fpi"},
       {},
       {},
       2,
       false,
       true,
       false,
       false,
       false,
       false},
      {{"run", "--skip", "1", "--skip", "0", "p.fpi"},
       {},
       {},
       0,
       false,
       false,
       false,
       false,
       false,
       false},  // the last one counts, as a wrapper may rely on
      {{"run", "--binary", "--csv", "--raw", "--quiet", "p.fpi", "x.bin"},
       {"x.bin"},
       {},
       0,
       false,
       false,
       true,
       true,
       true,
       true},
      {{"run", "p.fpi", "--", "--raw", "-"},
       {"--raw", "-"},
       {},
       0,
       false,
       false,
       false,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Arguments(c.arguments));
    const Request request = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<RunRequest>(request));
    const RunRequest& run = std::get<RunRequest>(request);
    EXPECT_EQ(run.plugin, "p.fpi");
    EXPECT_EQ(run.inputs, c.inputs);
    EXPECT_EQ(run.layout.columns, c.columns);
    EXPECT_EQ(run.layout.skip_lines, c.skip_lines);
    EXPECT_EQ(run.layout.flat, c.flat);
    EXPECT_EQ(run.layout.decimal_comma, c.decimal_comma);
    EXPECT_EQ(run.format == fpi_host::SampleFormat::kBinary, c.binary);
    EXPECT_EQ(run.form == fpi_host::ResultForm::kCsv, c.csv);
    EXPECT_EQ(run.encoding == fpi_host::ReportEncoding::kRaw, c.raw);
    EXPECT_EQ(run.quiet, c.quiet);
  }
}

// Each request as "plugin|filter|junit|seconds" and the flags that are set.
TEST(CommandLine, CheckOptionsShapeTheRequest) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"check", "p.fpi"}, "p.fpi|||30"},
      {{"check", "--list"}, "|||30|list"},
      {{"check", "--only-failed", "p.fpi", "--junit", "r.xml", "--filter", "info"},
       "p.fpi|info|r.xml|30|only-failed"},
      {{"check", "--in-process", "--time-limit", "7", "--filter", "load.opens", "p.fpi"},
       "p.fpi|load.opens||7|in-process"},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(Arguments(arguments));
    const Request request = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<fpi_host::CheckRequest>(request));
    const fpi_host::CheckRequest& check = std::get<fpi_host::CheckRequest>(request);
    EXPECT_EQ(check.plugin + "|" + check.filter + "|" + check.junit + "|" +
                  std::to_string(check.time_limit_seconds) +
                  (check.only_failed ? "|only-failed" : "") + (check.list ? "|list" : "") +
                  (check.in_process ? "|in-process" : ""),
              expected);
  }
}

}  // namespace
