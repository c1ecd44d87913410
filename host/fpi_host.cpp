// fpi_host: a stand-in for the host application. It loads a function
// plug-in by path, as the host does, and either shows what the plug-in says
// about itself or runs it on samples read from files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display_text.h"
#include "plugin_loader.h"
#include "sample_reader.h"
#include "standard_streams.h"

namespace {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageOrBadData = 2 };

constexpr const char kUsage[] =
    "Usage: fpi_host info PLUGIN\n"
    "       fpi_host run [--binary] [--raw] PLUGIN [FILE...]\n"
    "       fpi_host --help\n"
    "\n"
    "A stand-in host for function plug-ins of the interface \"fpi_1.0\".\n"
    "PLUGIN is the plug-in file's path; a bare file name means the file in the\n"
    "working directory.\n"
    "\n"
    "  info  show the plug-in's information table, availability and parameter label\n"
    "  run   run the plug-in on each FILE (none, or '-': standard input, at most\n"
    "        once), every file being one run of samples, and print the plug-in's\n"
    "        report for each\n"
    "\n"
    "Options of run (anywhere on the line; '--' ends them):\n"
    "  --binary  inputs are raw little-endian 64-bit doubles instead of text\n"
    "  --raw     write the plug-in's report bytes unchanged instead of UTF-8\n"
    "\n"
    "Text input: decimal numbers separated by white space, commas or semicolons,\n"
    "in one column or several; '#' starts a comment to the end of the line;\n"
    "nan, inf and a leading '+' are accepted. Every file is read and checked\n"
    "before the plug-in is called.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  plug-in or file failure: the plug-in does not load, lacks an entry point,\n"
    "     reports another interface or is unavailable; a file cannot be read\n"
    "  2  usage error, or bad data: a token that is not a number or is out of\n"
    "     range, a binary input whose size is not a multiple of 8 bytes\n";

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

struct RunRequest {
  fpi_host::SampleFormat format = fpi_host::SampleFormat::kText;
  ReportEncoding encoding = ReportEncoding::kUtf8;
  std::string plugin;
  std::vector<std::string> inputs;
};

struct SampleRun {
  std::string name;
  std::vector<double> samples;
};

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "fpi_host: %s\n\n%s", problem.c_str(), kUsage);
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

// Reads every input before the plug-in sees any, so that bad data never
// yields a partial set of results. Every failing input is reported; bad data
// outranks an unreadable file in the exit status.
int ReadAllRuns(const RunRequest& request, std::vector<SampleRun>& runs) {
  int status = kSuccess;
  for (const std::string& path : request.inputs) {
    SampleRun run;
    run.name = fpi_host::InputDisplayName(path);
    const fpi_host::ReadOutcome outcome = fpi_host::ReadSampleRun(path, request.format, run.samples);
    if (outcome.status == fpi_host::ReadStatus::kOk) {
      runs.push_back(std::move(run));
      continue;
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
// as FPI_Execute delimited it.
const char* ComputeReport(const fpi_host::PluginEntryPoints& entry, const SampleRun& run) {
  double record[FPI_RECORD_SIZE] = {};
  const double* const samples = run.samples.data();
  const double* const end = entry.execute(samples, samples + run.samples.size(), 0, record);
  return entry.format_text(record, end);
}

int RunPlugin(const RunRequest& request) {
  fpi_host::LoadedPlugin plugin;
  if (!LoadOrComplain(request.plugin, plugin)) return kFailure;
  if (!plugin.entry.is_enable()) {
    std::fprintf(stderr, "fpi_host: plug-in '%s' reports its function as unavailable\n",
                 request.plugin.c_str());
    return kFailure;
  }
  std::vector<SampleRun> runs;
  const int read_status = ReadAllRuns(request, runs);
  if (read_status != kSuccess) return read_status;

  const bool with_headings = runs.size() > 1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (with_headings) {
      if (i > 0) WriteBytes("\n");
      WriteBytes("==> " + runs[i].name + " <==\n");
    }
    PrintReport(ComputeReport(plugin.entry, runs[i]), request.encoding);
  }
  return FinishOutput(kSuccess);
}

bool IsOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

// Options may follow the plug-in's path too, so that a wrapper can put the
// path first and pass the user's arguments behind it.
int ParseRunArguments(const std::vector<std::string>& arguments, RunRequest& request) {
  bool options_ended = false;
  std::vector<std::string> positional;
  for (const std::string& argument : arguments) {
    if (options_ended || !IsOption(argument)) {
      positional.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--binary") {
      request.format = fpi_host::SampleFormat::kBinary;
    } else if (argument == "--raw") {
      request.encoding = ReportEncoding::kRaw;
    } else {
      return UsageError("unknown option '" + argument + "'");
    }
  }
  if (positional.empty()) return UsageError("run needs a PLUGIN");
  request.plugin = positional.front();
  request.inputs.assign(positional.begin() + 1, positional.end());
  if (request.inputs.empty()) request.inputs.push_back("-");
  // Standard input can be read once: a second '-' would be a silent empty run.
  if (std::count(request.inputs.begin(), request.inputs.end(), "-") > 1) {
    return UsageError("standard input ('-') named more than once");
  }
  return kSuccess;
}

int Main(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return UsageError("no command given");
  const std::string& command = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "-h" || command == "--help") {
    std::fputs(kUsage, stdout);
    return FinishOutput(kSuccess);
  }
  if (command == "info") {
    if (rest.size() != 1 || IsOption(rest.front())) return UsageError("info needs one PLUGIN");
    return ShowInfo(rest.front());
  }
  if (command == "run") {
    RunRequest request;
    const int status = ParseRunArguments(rest, request);
    return status != kSuccess ? status : RunPlugin(request);
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  const fpi_host::StandardStreams streams;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return Main(arguments);
}
