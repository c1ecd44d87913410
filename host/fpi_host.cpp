// fpi_host: a stand-in for the host application. It loads a function
// plug-in by path, as the host does, and shows what the plug-in says about
// itself, runs it on samples read from files, or checks that it keeps the
// rules of its interface. This file only wires the layers together: the
// command line, the plug-in, the inputs, the checks and the output.
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capture_input.h"
#include "check_runner.h"
#include "command_line.h"
#include "plugin_loader.h"
#include "result_output.h"
#include "terminal.h"

namespace {

using namespace fpi_host;

bool LoadOrComplain(const std::string& path, LoadedPlugin& plugin) {
  std::string error;
  if (LoadPlugin(path, plugin, error)) return true;
  ReportProblem("cannot load plug-in '" + path + "': " + error);
  return false;
}

int ShowInfo(const InfoRequest& request) {
  LoadedPlugin plugin;
  if (!LoadOrComplain(request.plugin, plugin)) return kFailure;
  WriteInformation(request.plugin, plugin.entry);
  return FinishOutput(kSuccess);
}

// The host's road of one result: the record goes to FPI_FormatText exactly
// as FPI_Execute delimited it. Every record is computed, and checked, before
// anything is written, so that a plug-in at fault leaves no partial output.
int RunPlugin(const RunRequest& request) {
  LoadedPlugin plugin;
  if (!LoadOrComplain(request.plugin, plugin)) return kFailure;
  if (!plugin.entry.is_enable()) {
    ReportProblem("plug-in '" + request.plugin + "' reports its function as unavailable");
    return kFailure;
  }
  std::vector<NamedRun> runs;
  std::vector<std::string> notices;
  const std::vector<ReadOutcome> failures =
      ReadAllCaptures(ResolveInputs(request.inputs), request.format, request.layout,
                      request.threads, request.quiet, runs, notices);
  if (!failures.empty()) return ReportReadFailures(failures);
  if (!request.quiet) ReportReadNotices(notices);

  OutputBuffer buffer;
  std::vector<std::vector<double>> records(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SampleRun& run = runs[i].run;
    Execution execution = Execute(plugin.entry, run.Data(), run.Data() + run.Size(), buffer);
    if (!execution.fault.empty()) {
      ReportProblem("plug-in '" + request.plugin + "' " + execution.fault);
      return kFailure;
    }
    records[i] = std::move(execution.record);
  }
  // A run with something to say of its reading is shown under its heading
  // even when it is the only one.
  const bool with_headings =
      runs.size() > 1 || (runs.size() == 1 && !runs.front().run.Detail().empty());
  ResultWriter writer(request.form, request.encoding, with_headings);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::vector<double>& record = records[i];
    const char* report =
        request.form == ResultForm::kReports
            ? plugin.entry.format_text(record.data(), record.data() + record.size())
            : nullptr;
    writer.Write(runs[i], record, report);
  }
  return FinishOutput(kSuccess);
}

// What `run` would make of each input's table, without a plug-in.
int ShowTableShapes(const SniffRequest& request) {
  std::vector<ReadOutcome> failures;
  bool first = true;
  for (const CaptureInput& input : ResolveInputs(request.inputs)) {
    TableShape shape;
    bool detected = false;
    ReadOutcome outcome = SniffCapture(input, request.layout, shape, detected);
    if (outcome.status != ReadStatus::kOk) {
      failures.push_back(std::move(outcome));
      continue;
    }
    if (!first) WriteOutput("\n");
    first = false;
    WriteTableShape(input.name, shape, detected, request.layout);
  }
  return FinishOutput(ReportReadFailures(failures));
}

int Main(std::vector<std::string> arguments) {
  const Request request = ParseCommandLine(std::move(arguments));
  if (const auto* error = std::get_if<UsageError>(&request)) {
    std::fputs(UsageMessage(error->problem).c_str(), stderr);
    return kUsageOrBadData;
  }
  if (std::holds_alternative<ShowHelp>(request) || std::holds_alternative<ShowVersion>(request)) {
    WriteOutput(std::holds_alternative<ShowHelp>(request) ? HelpText() : VersionText());
    return FinishOutput(kSuccess);
  }
  if (const auto* info = std::get_if<InfoRequest>(&request)) return ShowInfo(*info);
  if (const auto* check = std::get_if<CheckRequest>(&request)) return RunChecks(*check);
  if (const auto* sniff = std::get_if<SniffRequest>(&request)) return ShowTableShapes(*sniff);
  return RunPlugin(std::get<RunRequest>(request));
}

}  // namespace

int main(int argc, char** argv) {
  const StandardStreams streams;
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // The reading of inputs says which one ran out; anything else still
    // ends with a message and a status rather than a crash.
    ReportProblem("not enough memory");
  } catch (const std::exception& error) {
    ReportProblem(error.what());
  } catch (...) {
    ReportProblem("unexpected failure");
  }
  return kFailure;
}
