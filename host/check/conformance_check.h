// conformance_check: the named checks of a plug-in against the rules of the
// interface "fpi_1.0", each run in the calling process, and what the check
// files share: the plug-in under check, the runs of samples they hand it,
// and the memory around them.
//
// Owns what each check calls, with what memory around it, and what it
// concludes. Must not start processes, apply time limits or write results
// (check_runner does): a check returns what it found, and a plug-in that
// crashes one ends the process, which is why each runs in one of its own.
// A check looks only for its own fault: where another fault keeps it from
// judging, it warns that it was not run rather than fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check_platform.h"
#include "plugin_loader.h"

namespace fpi_host {

enum class Verdict { kPass, kFail, kWarn };

struct CheckResult {
  Verdict verdict = Verdict::kPass;
  std::string detail;  // what was seen, as safe text; empty for a plain pass
};

inline CheckResult Pass() { return {}; }
inline CheckResult Fail(std::string detail) { return {Verdict::kFail, std::move(detail)}; }
inline CheckResult Warn(std::string detail) { return {Verdict::kWarn, std::move(detail)}; }

// What a check needs of the plug-in; without it the check is not run. The
// entry points' bits follow the order of kEntryPointNames.
enum Needs : unsigned {
  kNeedsNothing = 0,  // the check loads the plug-in itself, if at all
  kNeedsLoad = 1,
  kNeedsInfo = (2u << 0) | kNeedsLoad,
  kNeedsIsEnable = (2u << 1) | kNeedsLoad,
  kNeedsLabel = (2u << 2) | kNeedsLoad,
  kNeedsExecute = (2u << 3) | kNeedsLoad,
  kNeedsFormat = (2u << 4) | kNeedsLoad,
};

struct ConformanceCheck {
  const char* name;     // "group.what"
  const char* summary;  // what it looks at, in one line
  unsigned needs;
  CheckResult (*run)(const std::string& plugin_path);
};

// Every check, in the order they run.
const std::vector<ConformanceCheck>& ConformanceChecks();

// Runs `check` on the plug-in at `plugin_path` in this process, or says why
// it cannot.
CheckResult RunCheck(const ConformanceCheck& check, const std::string& plugin_path);

// Says on standard output what a check is about to do, so that a crash can
// be placed: the runner shows the last step before it.
inline constexpr const char kStepPrefix[] = "step: ";
void NoteStep(const std::string& step);

// For the check files.

// The plug-in under check: opened on first use and kept open until the
// process ends, since unloading it is the subject of one check only.
struct CheckedPlugin {
  DynamicLibrary library;
  PluginEntryPoints entry;  // an entry point it lacks stays null
  std::string load_error;   // the loader's message when it did not load
};
const CheckedPlugin& PluginUnderCheck(const std::string& path);

// A run of samples the checks hand FPI_Execute, by name: "4 samples".
struct NamedSamples {
  std::string name;
  std::vector<double> samples;
};

// One sample, a few, NaN and infinities, and a long run.
const std::vector<NamedSamples>& StandardRuns();

// A run in ordinary memory with a cache line of canaries on either side,
// its first sample at `line_position` (0 to 7) in a 64-byte line: a plug-in
// that strays a little reads the padding, never another object, so that
// only the check meant for it sees the fault.
class PaddedRun {
 public:
  explicit PaddedRun(const std::vector<double>& samples, std::size_t line_position = 0);
  const double* First() const noexcept { return storage_.data() + first_; }
  const double* Last() const noexcept { return First() + size_; }

 private:
  std::vector<double> storage_;
  std::size_t first_;
  std::size_t size_;
};

// How `again` differs from `first` ("value 1 as 0x..., then as 0x..."), or
// the empty text when they are the same bits.
std::string RecordDifference(const Execution& first, const Execution& again);

// Why a check that needs the record of `run_name` is not run.
std::string NotRun(const std::string& run_name, const Execution& execution);

// The information texts as a check names them: "index 4", "the parameter
// label".
struct PluginText {
  std::string name;
  const char* text;
};
std::vector<PluginText> InformationTexts(const PluginEntryPoints& entry);

// The bytes of a text the plug-in returned, up to its end or `bound`; a null
// pointer as a text no plug-in returns.
std::string TextBytes(const char* text, std::size_t bound = kLongestInformationText);

// A text as a check shows it: quoted, safe, and cut if long.
std::string ShownText(const std::string& bytes);

// The checks of each file, in their order.
std::vector<ConformanceCheck> LoadingChecks();
std::vector<ConformanceCheck> RecordChecks();
std::vector<ConformanceCheck> ConcurrencyChecks();

}  // namespace fpi_host
