// The command line in process: every argument list to the request it makes,
// or to the usage error it is.
#include "command_line.h"
#include "threads.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using fpi_host::ParseCommandLine;
using fpi_host::Request;
using fpi_host::RunRequest;

// Prints the list in gtest's own form so that SCOPED_TRACE names the failing case.
std::string Arguments(const std::vector<std::string>& arguments) {
  return testing::PrintToString(arguments);
}

TEST(CommandLine, UsageErrorsAreRequestsOfNothing) {
  // Each of these lists must be refused. They cover a missing command or plug-in and unknown
  // options or extra operands. They cover option values that are empty, malformed or out of range:
  // --column 0, --skip -1 or 1x, --time-limit 0 or 3601, --threads 0 or 257. They also cover
  // options that do not go together, such as --binary with text layout options, --flat with
  // --column, --raw on info and --column on check.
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
      {"run", "--threads", "0", "p.fpi"},
      {"run", "--threads", "257", "p.fpi"},
      {"sniff", "-", "-"},
      {"sniff", "--skip", "x"},
      {"sniff", "--csv"},
  };
  for (const std::vector<std::string>& arguments : usage_errors) {
    SCOPED_TRACE(Arguments(arguments));
    const Request request = ParseCommandLine(arguments);
    // ASSERT ends this case before std::get could throw on another alternative.
    ASSERT_TRUE(std::holds_alternative<fpi_host::UsageError>(request));
    const std::string message =
        fpi_host::UsageMessage(std::get<fpi_host::UsageError>(request).problem);
    // Each message starts with the program's name and carries the usage lines after a blank line.
    EXPECT_EQ(message.rfind("fpi_host: ", 0), 0u) << message;
    EXPECT_NE(message.find("\n\nUsage: fpi_host info PLUGIN\n"), std::string::npos) << message;
  }
}

TEST(CommandLine, HelpIsAskedForBeforeAnythingElse) {
  // Help wins over everything else, even after a command and with a plug-in given.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help"}, {"run", "--help", "p.fpi"}}) {
    SCOPED_TRACE(Arguments(arguments));
    EXPECT_TRUE(std::holds_alternative<fpi_host::ShowHelp>(ParseCommandLine(arguments)));
  }
  EXPECT_TRUE(std::holds_alternative<fpi_host::ShowVersion>(ParseCommandLine({"--version"})));
  const std::string& help = fpi_host::HelpText();
  // The help text opens with the usage lines and must name every option, the sniff command and the
  // exit status section.
  EXPECT_EQ(help.rfind("Usage: fpi_host info PLUGIN\n", 0), 0u) << help;
  for (const char* option :
       {"--column", "--flat", "--skip", "--decimal-comma", "--csv", "--binary", "--raw", "--quiet",
        "--only-failed", "--filter", "--list", "--junit", "--time-limit", "--in-process",
        "--threads", "sniff", "Exit status:"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, InfoNamesThePlugIn) {
  const Request request = ParseCommandLine({"info", "dir/p.fpi"});
  ASSERT_TRUE(std::holds_alternative<fpi_host::InfoRequest>(request));
  EXPECT_EQ(std::get<fpi_host::InfoRequest>(request).plugin, "dir/p.fpi");
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  // Joins with commas and gives the empty string for an empty list, so a field of the expected
  // text may be empty.
  for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
  return text;
}

// Each request as "plugin|inputs|columns|skip" and the flags that are set.
// Options stand anywhere after `run`; `--` ends them.
TEST(CommandLine, RunOptionsShapeTheRequest) {
  // --column values accumulate in order ("c" then "1" gives c,1). A repeated --skip keeps the last
  // value (1 then 0 gives 0). After "--" even "--raw" is an input.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"run", "p.fpi"}, "p.fpi|||0"},
      {{"run", "--column", "c", "p.fpi", "a.txt", "--column", "1"}, "p.fpi|a.txt|c,1|0"},
      {{"run", "p.fpi", "--flat", "-", "b.txt"}, "p.fpi|-,b.txt||0|flat"},
      {{"run", "--skip", "2", "--decimal-comma", "p.fpi"}, "p.fpi|||2|decimal-comma"},
      {{"run", "--skip", "1", "--skip", "0", "p.fpi"}, "p.fpi|||0"},  // as a wrapper may rely on
      {{"run", "--binary", "--csv", "--raw", "--quiet", "p.fpi", "x.bin"},
       "p.fpi|x.bin||0|binary|csv|raw|quiet"},
      {{"run", "p.fpi", "--", "--raw", "-"}, "p.fpi|--raw,-||0"},
      {{"run", "--threads", "200", "p.fpi"}, "p.fpi|||0|threads 200"},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(Arguments(arguments));
    const Request request = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<RunRequest>(request));
    const RunRequest& run = std::get<RunRequest>(request);
    const fpi_host::TextLayout& layout = run.layout;
    EXPECT_EQ(
        run.plugin + "|" + Joined(run.inputs) + "|" + Joined(layout.columns) + "|" +
            std::to_string(layout.skip_lines) + (layout.flat ? "|flat" : "") +
            (layout.decimal_comma ? "|decimal-comma" : "") +
            (run.format == fpi_host::SampleFormat::kBinary ? "|binary" : "") +
            (run.form == fpi_host::ResultForm::kCsv ? "|csv" : "") +
            (run.encoding == fpi_host::ReportEncoding::kRaw ? "|raw" : "") +
            (run.quiet ? "|quiet" : "") +
            (run.threads != fpi_host::UsableCores() ? "|threads " + std::to_string(run.threads)
                                                    : ""),
        expected);
  }
}

// Likewise "plugin|filter|junit|seconds" and the flags that are set.
TEST(CommandLine, CheckOptionsShapeTheRequest) {
  // Every case without --time-limit expects 30 seconds, and --list alone needs no plug-in, so its
  // plug-in field is empty.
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
