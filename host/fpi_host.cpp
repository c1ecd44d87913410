// fpi_host: a stand-in for the host application. It loads a function
// plug-in by path, as the host does, and either shows what the plug-in says
// about itself or runs it on samples read from files.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "display_text.h"
#include "plugin_loader.h"
#include "progress.h"
#include "sample_reader.h"
#include "standard_streams.h"

namespace {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageOrBadData = 2 };

constexpr const char kUsage[] =
    "Usage: fpi_host info PLUGIN\n"
    "       fpi_host run [OPTION...] PLUGIN [FILE...]\n"
    "       fpi_host --help\n"
    "\n"
    "A stand-in host for function plug-ins of the interface \"fpi_1.0\".\n"
    "PLUGIN is the plug-in file's path; a bare file name means the file in the\n"
    "working directory.\n"
    "\n"
    "  info  show the plug-in's information table, availability and parameter label\n"
    "  run   run the plug-in on each FILE (none, or '-': standard input, at most\n"
    "        once) and print the plug-in's report for every run of samples\n";

constexpr const char kInputRulesAndStatuses[] =
    "Text input is a table: each line a row, its fields the columns, and every\n"
    "column one run. Fields are separated by a comma, a semicolon or white space,\n"
    "one kind a file, as its first line shows. A first line that is not all\n"
    "numbers is the header naming the columns. A single column, or a single\n"
    "line of numbers, is one run. '#' starts a comment to the end of the line;\n"
    "nan, inf and a leading '+' are accepted. Every file is read and checked\n"
    "before the plug-in is called. Binary files are mapped, not copied, and\n"
    "text is read a block at a time: a capture may be as large as the\n"
    "machine can address. On a terminal, inputs of more than 256 MB in all\n"
    "show their progress on standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  plug-in or file failure: the plug-in does not load, lacks an entry point,\n"
    "     reports another interface or is unavailable; a file cannot be read;\n"
    "     not enough memory for the samples; the output cannot be written\n"
    "  2  usage error, or bad data: a token that is not a number or is out of\n"
    "     range, an empty field, a row of another width than the first, a column\n"
    "     that does not exist, a run without samples, a binary input whose size\n"
    "     is not a multiple of 8 bytes\n";

struct InfoEntry {
  int index;
  const char* meaning;
};

constexpr std::array<InfoEntry, 6> kInfoEntries = {{
    {FPI_INFO_INTERFACE, "interface version"},
    {FPI_INFO_NAME, "function name"},
    {FPI_INFO_NAME_AGAIN, "function name (second entry)"},
    {FPI_INFO_VERSION, "plug-in version"},
    {FPI_INFO_COPYRIGHT, "copyright"},
    {FPI_INFO_CATEGORY, "category"},
}};

enum class ReportEncoding { kUtf8, kRaw };

enum class ResultForm { kReports, kCsv };

struct RunRequest {
  fpi_host::SampleFormat format = fpi_host::SampleFormat::kText;
  bool quiet = false;
  fpi_host::TextLayout layout;
  ReportEncoding encoding = ReportEncoding::kUtf8;
  ResultForm form = ResultForm::kReports;
  std::string plugin;
  std::vector<std::string> inputs;
};

struct NamedRun {
  std::string file;
  fpi_host::SampleRun run;
};

// The usage and the input rules are fixed text; the options in between are
// CLI11's own listing of the ones `run` was given, so that they cannot drift
// apart from what is parsed.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string options = make_groups(app->get_subcommand("run"), CLI::AppFormatMode::Normal);
    // CLI11 ends every group with two line ends; one blank line is enough.
    for (std::size_t at = 0; (at = options.find("\n\n\n", at)) != std::string::npos;) {
      options.erase(at, 1);
    }
    return std::string(kUsage) + options + kInputRulesAndStatuses;
  }
};

std::string HelpText();

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "fpi_host: %s\n\n%s", problem.c_str(), HelpText().c_str());
  return kUsageOrBadData;
}

void WriteBytes(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

// Information texts, quoted so that an empty one is visible, in UTF-8.
std::string QuotedDisplayText(const char* text) {
  if (text == nullptr) return "(null)";
  return "\"" + fpi_host::DisplayTextToUtf8(text) + "\"";
}

bool LoadOrComplain(const std::string& path, fpi_host::LoadedPlugin& plugin) {
  std::string error;
  if (fpi_host::LoadPlugin(path, plugin, error)) return true;
  std::fprintf(stderr, "fpi_host: cannot load plug-in '%s': %s\n", path.c_str(), error.c_str());
  return false;
}

// stdout is only checked once, at the end: a full disk or a closed pipe must
// not pass for success.
int FinishOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "fpi_host: cannot write the output\n");
    return kFailure;
  }
  return status;
}

int ShowInfo(const std::string& path) {
  fpi_host::LoadedPlugin plugin;
  if (!LoadOrComplain(path, plugin)) return kFailure;
  const fpi_host::PluginEntryPoints& entry = plugin.entry;
  std::printf("Plug-in: %s\n\nInformation table:\n", path.c_str());
  for (const InfoEntry& info : kInfoEntries) {
    std::printf("  %d  %-29s %s\n", info.index, info.meaning,
                QuotedDisplayText(entry.get_function_info(info.index)).c_str());
  }
  const char* label = entry.get_param_label();
  const bool label_is_empty = label != nullptr && label[0] == '\0';
  std::printf("\nAvailable:       %s\n", entry.is_enable() ? "yes" : "no");
  std::printf("Parameter label: %s%s\n", QuotedDisplayText(label).c_str(),
              label_is_empty ? " (empty: the function takes no parameter)" : "");
  return FinishOutput(kSuccess);
}

// Standard input and anything without a size count as 0: how much they
// hold is known only once they are read.
std::uint64_t InputSize(const std::string& path) {
  if (path == "-") return 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::uint64_t InputBytes(const std::vector<std::string>& inputs) {
  std::uint64_t total = 0;
  for (const std::string& path : inputs) total += InputSize(path);
  return total;
}

// Reads every input before the plug-in sees any, so that bad data never
// yields a partial set of results. Every failing input is reported; bad data
// outranks an unreadable file in the exit status.
int ReadAllRuns(const RunRequest& request, std::vector<NamedRun>& runs) {
  int status = kSuccess;
  const bool show_progress = !request.quiet && fpi_host::StandardErrorIsTerminal() &&
                             InputBytes(request.inputs) > fpi_host::kProgressThresholdBytes;
  fpi_host::ProgressLine progress(stderr, show_progress);
  const fpi_host::ReadProgress report = [&progress](std::uint64_t bytes_read) {
    progress.Update(bytes_read);
  };
  std::vector<fpi_host::SampleRun> file_runs;
  for (const std::string& path : request.inputs) {
    const std::string name = fpi_host::InputDisplayName(path);
    progress.Start(name, InputSize(path));
    fpi_host::ReadOutcome outcome =
        fpi_host::ReadSampleRuns(path, request.format, request.layout, file_runs,
                                 show_progress ? report : fpi_host::ReadProgress());
    progress.Clear();
    if (outcome.status == fpi_host::ReadStatus::kOk) {
      try {
        for (fpi_host::SampleRun& run : file_runs) runs.push_back({name, std::move(run)});
        continue;
      } catch (const std::bad_alloc&) {
        std::size_t samples = 0;
        for (const fpi_host::SampleRun& run : file_runs) samples += run.Size();
        outcome.status = fpi_host::ReadStatus::kOutOfMemory;
        outcome.message =
            name + ": not enough memory after " + std::to_string(samples) + " samples";
      }
    }
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    const int failure =
        outcome.status == fpi_host::ReadStatus::kBadData ? kUsageOrBadData : kFailure;
    if (failure > status) status = failure;
  }
  return status;
}

// The report is in the display's character set; --raw hands it on as is.
void PrintReport(const char* report, ReportEncoding encoding) {
  const std::string_view bytes = report != nullptr ? report : "";
  WriteBytes(encoding == ReportEncoding::kRaw ? std::string(bytes)
                                              : fpi_host::DisplayTextToUtf8(bytes));
}

// The host's road of one result: the record goes to FPI_FormatText exactly
// as FPI_Execute delimited it. Returns the record's end.
const double* ComputeRecord(const fpi_host::PluginEntryPoints& entry,
                            const fpi_host::SampleRun& run, double* record) {
  const double* const first = run.Data();
  return entry.execute(first, first + run.Size(), 0, record);
}

// The shortest text that reads back as the same double; NaN has no sign
// worth keeping in a table, and Python's float() reads every form written.
std::string CsvNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 32> text;
  const std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void PrintCsvLine(const fpi_host::PluginEntryPoints& entry, const NamedRun& named) {
  double record[FPI_RECORD_SIZE] = {};
  const double* const end = ComputeRecord(entry, named.run, record);
  // A column's name is kept whole here, for programs to match, but still
  // made safe: a table can end up on a terminal too.
  std::string line = CsvField(named.file) + "," +
                     CsvField(fpi_host::SafeInputText(named.run.column, std::string::npos)) + "," +
                     std::to_string(named.run.Size());
  // Fields the plug-in left out of its record stay empty rather than show
  // the zeros the buffer started with.
  const std::ptrdiff_t written = end != nullptr ? end - record : 0;
  for (std::ptrdiff_t i = 0; i < FPI_RECORD_SIZE; ++i) {
    line += ",";
    if (i < written) line += CsvNumber(record[i]);
  }
  WriteBytes(line + "\n");
}

std::string Heading(const NamedRun& named) {
  std::string heading = "==> " + named.file;
  if (!named.run.column.empty()) heading += ": " + fpi_host::SafeInputText(named.run.column);
  return heading + " <==\n";
}

int RunPlugin(const RunRequest& request) {
  fpi_host::LoadedPlugin plugin;
  if (!LoadOrComplain(request.plugin, plugin)) return kFailure;
  if (!plugin.entry.is_enable()) {
    std::fprintf(stderr, "fpi_host: plug-in '%s' reports its function as unavailable\n",
                 request.plugin.c_str());
    return kFailure;
  }
  std::vector<NamedRun> runs;
  const int read_status = ReadAllRuns(request, runs);
  if (read_status != kSuccess) return read_status;

  if (request.form == ResultForm::kCsv) {
    WriteBytes("file,column,count,mean,sdev,ptp\n");
    for (const NamedRun& named : runs) PrintCsvLine(plugin.entry, named);
    return FinishOutput(kSuccess);
  }
  const bool with_headings = runs.size() > 1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (with_headings) {
      if (i > 0) WriteBytes("\n");
      WriteBytes(Heading(runs[i]));
    }
    double record[FPI_RECORD_SIZE] = {};
    const double* const end = ComputeRecord(plugin.entry, runs[i].run, record);
    PrintReport(plugin.entry.format_text(record, end), request.encoding);
  }
  return FinishOutput(kSuccess);
}

// A line count is a plain decimal number: CLI11's own conversion would take
// "-1" for the largest count and "010" for eight.
std::string CheckLineCount(const std::string& text) {
  std::size_t count = 0;
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, count);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) {
    return "needs a number of lines, not '" + text + "'";
  }
  return "";
}

std::string CheckColumn(const std::string& column) {
  if (column.empty() || column.find_first_not_of('0') == std::string::npos) {
    return "needs a column number from 1 or a name";
  }
  return "";
}

// The whole command line as CLI11 sees it, and where it puts what it reads.
struct CommandLine {
  CLI::App app{"", "fpi_host"};
  CLI::App* info = nullptr;
  CLI::App* run = nullptr;
  std::string info_plugin;
  std::string skip_lines = "0";
  std::vector<std::string> run_arguments;  // PLUGIN [FILE...]
  RunRequest request;

  CommandLine() {
    app.formatter(std::make_shared<HelpFormatter>());
    // Paths such as /tmp/x.csv are files on every platform, never options.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    info = app.add_subcommand("info", "show the plug-in's information table");
    info->add_option("PLUGIN", info_plugin, "the plug-in file")->required();
    run = app.add_subcommand("run", "run the plug-in on files");
    fpi_host::TextLayout& layout = request.layout;
    constexpr const char kTables[] = "Options of run (anywhere on the line; '--' ends them)";
    run->add_option("--column", layout.columns,
                    "keep only this column (a number from 1, or a header's\n"
                    "name); repeat it for several, reported in that order")
        ->type_name("N|NAME")
        ->allow_extra_args(false)
        ->check(CLI::Validator(CheckColumn, "", "column"))
        ->group(kTables);
    run->add_flag("--flat", layout.flat, "every number of a file, in reading order, is one run")
        ->group(kTables);
    run->add_option("--skip", skip_lines, "pass over the first N lines of every file")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)  // as a wrapper may rely on
        ->check(CLI::Validator(CheckLineCount, "", "line count"))
        ->group(kTables);
    run->add_flag("--decimal-comma", layout.decimal_comma,
                  "',' is the decimal mark; only white space and ';' separate")
        ->group(kTables);
    run->add_flag("--csv", csv_, "write file,column,count,mean,sdev,ptp lines, not reports")
        ->group(kTables);
    run->add_flag("--binary", binary_,
                  "inputs are raw little-endian 64-bit doubles, one run a file")
        ->group(kTables);
    run->add_flag("--raw", raw_, "write the plug-in's report bytes unchanged instead of UTF-8")
        ->group(kTables);
    run->add_flag("--quiet", request.quiet, "show no progress while reading")->group(kTables);
    run->add_option("PLUGIN FILE", run_arguments)->group("");
  }

  // Settles the request from what was parsed.
  void Finish() {
    request.format = binary_ ? fpi_host::SampleFormat::kBinary : fpi_host::SampleFormat::kText;
    request.encoding = raw_ ? ReportEncoding::kRaw : ReportEncoding::kUtf8;
    request.form = csv_ ? ResultForm::kCsv : ResultForm::kReports;
    std::from_chars(skip_lines.data(), skip_lines.data() + skip_lines.size(),
                    request.layout.skip_lines);
  }

 private:
  bool csv_ = false;
  bool binary_ = false;
  bool raw_ = false;
};

std::string HelpText() {
  static const std::string kHelpText = CommandLine().app.help();
  return kHelpText;
}

// Options that only shape text tables make no sense for binary input, nor
// columns for a run that is the whole file: refusing them beats ignoring
// what the user asked for.
int CheckOptionsAgree(const RunRequest& request) {
  const fpi_host::TextLayout& layout = request.layout;
  if (request.format == fpi_host::SampleFormat::kBinary &&
      (!layout.columns.empty() || layout.flat || layout.skip_lines > 0 || layout.decimal_comma)) {
    return UsageError("--binary input has no lines, fields or columns");
  }
  if (layout.flat && !layout.columns.empty()) {
    return UsageError("--flat reads one run a file; it has no columns to choose");
  }
  return kSuccess;
}

// Options may follow the plug-in's path too, so that a wrapper can put the
// path first and pass the user's arguments behind it.
int SettleRunRequest(CommandLine& line) {
  line.Finish();
  RunRequest& request = line.request;
  if (line.run_arguments.empty()) return UsageError("run needs a PLUGIN");
  request.plugin = line.run_arguments.front();
  request.inputs.assign(line.run_arguments.begin() + 1, line.run_arguments.end());
  if (request.inputs.empty()) request.inputs.push_back("-");
  // Standard input can be read once: a second '-' would be a silent empty run.
  if (std::count(request.inputs.begin(), request.inputs.end(), "-") > 1) {
    return UsageError("standard input ('-') named more than once");
  }
  return CheckOptionsAgree(request);
}

int Main(std::vector<std::string> arguments) {
  if (arguments.empty()) return UsageError("no command given");
  CommandLine line;
  // CLI11 hands what follows a "--" inside a subcommand back to the main
  // command, which has no files: they are set apart here instead.
  std::vector<std::string> after_marker;
  if (arguments.front() == "run") {
    const auto marker = std::find(arguments.begin() + 1, arguments.end(), "--");
    if (marker != arguments.end()) {
      after_marker.assign(marker + 1, arguments.end());
      arguments.erase(marker, arguments.end());
    }
  }
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them from the back
  try {
    line.app.parse(arguments);
  } catch (const CLI::CallForHelp&) {
    std::fputs(HelpText().c_str(), stdout);
    return FinishOutput(kSuccess);
  } catch (const CLI::ParseError& error) {
    return UsageError(error.what());
  }
  if (line.info->parsed()) return ShowInfo(line.info_plugin);
  line.run_arguments.insert(line.run_arguments.end(), after_marker.begin(), after_marker.end());
  const int status = SettleRunRequest(line);
  return status != kSuccess ? status : RunPlugin(line.request);
}

}  // namespace

int main(int argc, char** argv) {
  const fpi_host::StandardStreams streams;
  try {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return Main(std::move(arguments));
  } catch (const std::bad_alloc&) {
    // The reading of inputs says which one ran out; anything else still
    // ends with a message and a status rather than a crash.
    std::fputs("fpi_host: not enough memory\n", stderr);
    return kFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fpi_host: %s\n", error.what());
    return kFailure;
  } catch (...) {
    std::fputs("fpi_host: unexpected failure\n", stderr);
    return kFailure;
  }
}
