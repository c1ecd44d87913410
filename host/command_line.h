// command_line: the program's arguments to one request, or to a usage error.
//
// Owns the commands, their options (through CLI11), the checks of what the
// options say, and the help text, so that the command line can be tested in
// process without starting the program.
//
// Must not open a file, load a plug-in or write anything: it only says what
// was asked.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "capture_input.h"
#include "check_runner.h"
#include "table_reader.h"

namespace fpi_host {

enum class ReportEncoding { kUtf8, kRaw };

enum class ResultForm { kReports, kCsv };

struct ShowHelp {};

struct ShowVersion {};

struct UsageError {
  std::string problem;
};

struct InfoRequest {
  std::string plugin;
};

struct RunRequest {
  std::string plugin;
  std::vector<std::string> inputs;  // as named; none means standard input
  SampleFormat format = SampleFormat::kText;
  TextLayout layout;
  ReportEncoding encoding = ReportEncoding::kUtf8;
  ResultForm form = ResultForm::kReports;
  bool quiet = false;
  std::size_t threads = 1;  // that read text
};

// Where the table of each input lies, as `run` would read it.
struct SniffRequest {
  std::vector<std::string> inputs;  // as named; none means standard input
  TextLayout layout;
};

using Request = std::variant<ShowHelp, ShowVersion, UsageError, InfoRequest, RunRequest,
                             CheckRequest, SniffRequest>;

// The request of `arguments`, the program's name left out.
Request ParseCommandLine(std::vector<std::string> arguments);

// The usage, the options and the input rules: what --help prints.
const std::string& HelpText();

// What --version prints: the host's name, version and copyright, and the
// formats this build reads.
std::string VersionText();

// What a usage error prints: the problem, then the help.
std::string UsageMessage(const std::string& problem);

}  // namespace fpi_host
