// The checks of FPI_Execute and FPI_FormatText: what they read, what they
// write, what they return, and whether the same input gives the same
// result. Each hands the plug-in samples that only its own fault can trip
// over: guard pages right at the run's ends for the check of reads, padding
// everywhere else.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "conformance_check.h"

namespace fpi_host {
namespace {

// A run in read-only pages, flush against the guard page right after it,
// or right before it.
class GuardedRun {
 public:
  GuardedRun(const std::vector<double>& samples, bool at_start)
      : pages_(std::max<std::size_t>(
            1, (samples.size() * sizeof(double) + PageSize() - 1) / PageSize())),
        first_(at_start ? reinterpret_cast<double*>(pages_.Begin())
                        : reinterpret_cast<double*>(pages_.End()) - samples.size()),
        size_(samples.size()) {
    std::copy(samples.begin(), samples.end(), first_);
    pages_.MakeReadOnly();
  }
  const double* First() const noexcept { return first_; }
  const double* Last() const noexcept { return first_ + size_; }

 private:
  GuardedPages pages_;
  double* first_;
  std::size_t size_;
};

std::string AtGuard(bool at_start) {
  return at_start ? " starting right after a guard page" : " ending right before a guard page";
}

CheckResult EmptyRun(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  OutputBuffer buffer;
  for (const bool at_start : {false, true}) {
    const GuardedRun run({}, at_start);
    NoteStep("FPI_Execute on an empty run" + AtGuard(at_start));
    entry.execute(run.First(), run.Last(), 0, buffer.Prepare());
  }
  return Pass();
}

// A read or a write outside the run faults: the check fails by crashing,
// and the runner names the step.
CheckResult InputAccess(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  OutputBuffer buffer;
  std::vector<NamedSamples> runs = StandardRuns();
  // Ending at a page, the first sample takes every position in a line.
  const std::vector<double>& many = StandardRuns().back().samples;
  for (std::ptrdiff_t length = 2; length <= 9; ++length) {
    runs.push_back({std::to_string(length) + " samples", {many.begin(), many.begin() + length}});
  }
  for (const NamedSamples& run : runs) {
    for (const bool at_start : {false, true}) {
      const GuardedRun guarded(run.samples, at_start);
      NoteStep("FPI_Execute on " + run.name + AtGuard(at_start));
      entry.execute(guarded.First(), guarded.Last(), 0, buffer.Prepare());
    }
  }
  return Pass();
}

// What a check sees of one run: the plug-in, the buffer FPI_Execute wrote,
// the run, and what the call gave.
struct RunSeen {
  const PluginEntryPoints& entry;
  OutputBuffer& buffer;
  const NamedSamples& run;
  const Execution& execution;
};

using RunJudge = std::function<CheckResult(const RunSeen&)>;

// FPI_Execute on each standard run, in ordinary memory, and `judge` on what
// it gave, until it finds a fault. A run whose record has no end cannot be
// judged: then the check warns that it was not run, unless that is what it
// looks for.
CheckResult OnEveryRun(const std::string& path, const RunJudge& judge, bool judges_return = false) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  OutputBuffer buffer;
  for (const NamedSamples& run : StandardRuns()) {
    const PaddedRun padded(run.samples);
    NoteStep("FPI_Execute on " + run.name);
    const Execution execution = Execute(entry, padded.First(), padded.Last(), buffer);
    if (execution.width < 0 && !judges_return) return Warn(NotRun(run.name, execution));
    CheckResult result = judge({entry, buffer, run, execution});
    if (result.verdict != Verdict::kPass) return result;
  }
  return Pass();
}

// What is wrong with a text FPI_FormatText returned, or the empty text.
std::string TextFault(const char* text) {
  if (text == nullptr) return "a null pointer";
  if (TextBytes(text, kLongestReportText).size() < kLongestReportText) return "";
  return "a text with no end within " + std::to_string(kLongestReportText) + " bytes";
}

CheckResult ReturnPointer(const std::string& path) {
  return OnEveryRun(
      path,
      [](const RunSeen& seen) {
        if (seen.execution.width > 0) return Pass();
        return Fail("on " + seen.run.name + " it " + seen.execution.fault);
      },
      true);
}

CheckResult WritesWithinRecord(const std::string& path) {
  return OnEveryRun(path, [](const RunSeen& seen) {
    if (seen.execution.fault.empty()) return Pass();
    return Fail("on " + seen.run.name + " it " + seen.execution.fault);
  });
}

CheckResult Deterministic(const std::string& path) {
  return OnEveryRun(path, [](const RunSeen& seen) {
    for (std::size_t position = 0; position < 8; ++position) {
      const std::string where =
          position == 0 ? " called again"
                        : " starting at byte " + std::to_string(8 * position) + " of a cache line";
      const PaddedRun placed(seen.run.samples, position);
      NoteStep("FPI_Execute on " + seen.run.name + where);
      const std::string difference = RecordDifference(
          seen.execution, Execute(seen.entry, placed.First(), placed.Last(), seen.buffer));
      if (!difference.empty()) {
        return Fail(std::string("on ").append(seen.run.name).append(where).append(", it gave ") +
                    difference);
      }
    }
    return Pass();
  });
}

CheckResult FormatsRecord(const std::string& path) {
  return OnEveryRun(path, [](const RunSeen& seen) {
    const std::string record = "the record of " + seen.run.name;
    NoteStep("FPI_FormatText on " + record);
    const double* const out = seen.buffer.Out();
    const char* const text = seen.entry.format_text(out, out + seen.execution.width);
    const std::string fault = TextFault(text);
    if (!fault.empty()) return Fail("for " + record + " it returned " + fault);
    const std::string bytes = TextBytes(text, kLongestReportText);
    NoteStep("FPI_FormatText on a copy of " + record);
    const std::vector<double>& copy = seen.execution.record;
    const std::string again = TextBytes(
        seen.entry.format_text(copy.data(), copy.data() + copy.size()), kLongestReportText);
    if (again == bytes) return Pass();
    return Fail(record + " gave " + ShownText(bytes) + ", then " + ShownText(again));
  });
}

CheckResult FormatsOtherWidths(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  OutputBuffer buffer;
  const NamedSamples& run = StandardRuns()[1];
  const PaddedRun padded(run.samples);
  NoteStep("FPI_Execute on " + run.name);
  const Execution execution = Execute(entry, padded.First(), padded.Last(), buffer);
  if (execution.width < 0) return Warn(NotRun(run.name, execution));
  const std::ptrdiff_t width = execution.width;
  std::vector<std::ptrdiff_t> others = {0, width - 1, width + 1, 2 * width + 1};
  others.erase(std::unique(others.begin(), others.end()), others.end());
  for (const std::ptrdiff_t other : others) {
    std::vector<double> values(static_cast<std::size_t>(other) + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = execution.record[i % execution.record.size()];
    }
    const std::string range = "a range of " + std::to_string(other) + " values";
    NoteStep("FPI_FormatText on " + range);
    const std::string fault = TextFault(entry.format_text(values.data(), values.data() + other));
    if (!fault.empty())
      return Fail(std::string("for ").append(range).append(" it returned ") + fault);
  }
  return Pass();
}

}  // namespace

std::vector<ConformanceCheck> RecordChecks() {
  return {
      {"execute.empty-run", "an empty run right at a guard page is read nowhere", kNeedsExecute,
       EmptyRun},
      {"execute.input-access",
       "samples in read-only pages with guard pages at either end: reads stay in the run",
       kNeedsExecute, InputAccess},
      {"execute.return-pointer", "the pointer returned lies after out, within the output buffer",
       kNeedsExecute, ReturnPointer},
      {"execute.writes-within-record",
       "nothing is written outside the record that the pointer returned ends", kNeedsExecute,
       WritesWithinRecord},
      {"execute.deterministic",
       "the same samples give the same record bits, again and at every alignment", kNeedsExecute,
       Deterministic},
      {"format.record", "a record's text ends within 64 KiB, the same for the same record",
       kNeedsExecute | kNeedsFormat, FormatsRecord},
      {"format.other-widths", "ranges of other widths give a text that ends",
       kNeedsExecute | kNeedsFormat, FormatsOtherWidths},
  };
}

}  // namespace fpi_host
