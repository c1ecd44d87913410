// result_output: what `info` and `run` write: on standard output the
// plug-in's information, its reports under their headings, or the --csv
// lines; on standard error the messages of inputs that could not be read.
//
// Must not read inputs, call the plug-in's computing entry points or decide
// what runs: it is handed what to write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture_input.h"
#include "command_line.h"
#include "plugin_loader.h"
#include "terminal.h"

namespace fpi_host {

// Each failure's message on standard error; returns the exit status of the
// worst: bad data outranks an input that cannot be read.
int ReportReadFailures(const std::vector<ReadOutcome>& failures);

// What the reading left out of the inputs, a line each on standard error.
void ReportReadNotices(const std::vector<std::string>& notices);

// The plug-in's information table, availability and parameter label, its
// texts shown as safe text.
void WriteInformation(const std::string& plugin_path, const PluginEntryPoints& entry);

// Where the table of `input` lies and which of its columns become runs, as
// `sniff` shows it.
void WriteTableShape(const std::string& input, const TableShape& shape, bool detected,
                     const TextLayout& layout);

// Writes the results of a run, one after another, in the form asked for.
class ResultWriter {
 public:
  // `with_headings`: several runs, each report under its input and column.
  ResultWriter(ResultForm form, ReportEncoding encoding, bool with_headings);

  // One run's result: its record as the plug-in wrote it, and its report.
  void Write(const NamedRun& named, const std::vector<double>& record, const char* report);

 private:
  ResultForm form_;
  ReportEncoding encoding_;
  bool with_headings_;
  bool first_ = true;
};

}  // namespace fpi_host
