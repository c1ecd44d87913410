/*
 * Gathers every check into one list and runs one: RunCheck first makes sure the plug-in is loaded
 * and exports what the check's needs name, then calls it. The check files share one plug-in,
 * loaded once per process and never unloaded, the standard runs of samples, and canary-filled
 * memory around those samples. They turn what the plug-in gave into report text by comparing
 * records bit by bit and reading returned texts up to a bound. Steps are printed and flushed as
 * they happen, so a crash can be placed.
 */
#include "conformance_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "display_text.h"

namespace fpi_host {
namespace {

// 8 doubles fill a 64-byte cache line.
constexpr std::size_t kLineDoubles = 64 / sizeof(double);

// A bit pattern no statistic produces: a signalling NaN with a payload.
constexpr std::uint64_t kPaddingBits = 0x7FF4'0BAD'F00D'0001ull;

// Doubles between -1000 and 1000 from a fixed sequence (a 64-bit linear
// congruential generator), the same on every platform.
std::vector<double> PseudoRandomSamples(std::size_t count) {
  std::vector<double> samples(count);
  std::uint64_t state = 0x5eed'fb1c'0000'0001ull;
  for (double& sample : samples) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits scaled by 2^-53 lie in [0, 1); times 2000 minus 1000 gives [-1000, 1000).
    sample = static_cast<double>(state >> 11) * 0x1p-53 * 2000.0 - 1000.0;
  }
  return samples;
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string ShownBits(double value) {
  char text[24];
  // "0x", 16 hex digits and the terminator need 19 bytes of the 24.
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(Bits(value)));
  return text;
}

}  // namespace

const std::vector<ConformanceCheck>& ConformanceChecks() {
  // Built once, on first use. The files' lists follow each other in this order, which keeps the
  // loading checks, and with them the unload cycles, first.
  static const std::vector<ConformanceCheck> kChecks = [] {
    std::vector<ConformanceCheck> checks = LoadingChecks();
    for (const auto& more : {RecordChecks(), ConcurrencyChecks()}) {
      checks.insert(checks.end(), more.begin(), more.end());
    }
    return checks;
  }();
  return kChecks;
}

CheckResult RunCheck(const ConformanceCheck& check, const std::string& plugin_path) {
  // Checks that need nothing skip loading here, so that the unload-cycle check can find the
  // plug-in not yet in the process.
  if (check.needs != kNeedsNothing) {
    const CheckedPlugin& plugin = PluginUnderCheck(plugin_path);
    if (!plugin.library.IsOpen()) return Warn("not run: the plug-in does not load");
    const std::vector<std::string> missing = MissingEntryPoints(plugin.entry);
    for (std::size_t i = 0; i < std::size(kEntryPointNames); ++i) {
      // An entry point's bit plus the load bit; for i = 3 that is (2 << 3) | 1 = 17,
      // kNeedsExecute. kNeedsLoad alone matches no entry point, so only the load is tested.
      const unsigned need = (2u << i) | kNeedsLoad;
      if ((check.needs & need) == need &&
          std::find(missing.begin(), missing.end(), kEntryPointNames[i]) != missing.end()) {
        return Warn(std::string("not run: the plug-in does not export ") + kEntryPointNames[i]);
      }
    }
  }
  return check.run(plugin_path);
}

void NoteStep(const std::string& step) {
  // Flushed at once, so the step reaches the runner even if the next plug-in call kills the
  // process.
  std::printf("%s%s\n", kStepPrefix, step.c_str());
  std::fflush(stdout);
}

// Never destroyed, so never unloaded, not even at exit: a plug-in that
// keeps memory at every load would otherwise show it, to a leak checker, in
// every check rather than the one about it.
const CheckedPlugin& PluginUnderCheck(const std::string& path) {
  // Initialised only on the first call; later calls return this plug-in whatever path they pass.
  static const CheckedPlugin* const kPlugin = [&path] {
    auto* plugin = new CheckedPlugin;
    NoteStep("loading the plug-in");
    plugin->library = DynamicLibrary::Open(path, plugin->load_error);
    plugin->entry = FindEntryPoints(plugin->library);
    return plugin;
  }();
  return *kPlugin;
}

const std::vector<NamedSamples>& StandardRuns() {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The order matters: index 1, "4 samples", and back(), the long run, are taken by position in
  // the check files.
  static const std::vector<NamedSamples> kRuns = {
      {"1 sample", {42.5}},
      {"4 samples", {1.0, 2.0, 3.0, 4.0}},
      {"a NaN first", {kNaN, 1.0, 2.0}},
      {"a NaN among samples", {1.0, kNaN, 3.0}},
      {"infinities", {kInf, 1.0, -kInf}},
      {"100000 samples", PseudoRandomSamples(100000)},
  };
  return kRuns;
}

PaddedRun::PaddedRun(const std::vector<double>& samples, std::size_t line_position)
    : storage_(samples.size() + 3 * kLineDoubles), size_(samples.size()) {
  double padding;
  std::memcpy(&padding, &kPaddingBits, sizeof padding);
  storage_.assign(storage_.size(), padding);
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
  // The double slot within its 64-byte line at which the storage begins.
  const std::size_t misalignment = (address / sizeof(double)) % kLineDoubles;
  // For example, storage at address 40 has misalignment 5; at position 0, first_ = 8 + 3 = 11, and
  // 40 + 11·8 = 128 begins a line.
  first_ = kLineDoubles + (line_position + kLineDoubles - misalignment) % kLineDoubles;
  std::copy(samples.begin(), samples.end(), storage_.begin() + static_cast<std::ptrdiff_t>(first_));
}

std::string RecordDifference(const Execution& first, const Execution& again) {
  if (again.width != first.width) {
    return "a record of " + std::to_string(first.width) + " values, then one of " +
           std::to_string(again.width);
  }
  for (std::size_t i = 0; i < first.record.size(); ++i) {
    // Compared as bits, so the same NaN matches itself while 0 and -0 differ.
    if (Bits(first.record[i]) != Bits(again.record[i])) {
      return "value " + std::to_string(i) + " as " + ShownBits(first.record[i]) + ", then as " +
             ShownBits(again.record[i]);
    }
  }
  return "";
}

std::string NotRun(const std::string& run_name, const Execution& execution) {
  return "not run: on " + run_name + " FPI_Execute " + execution.fault;
}

std::vector<PluginText> InformationTexts(const PluginEntryPoints& entry) {
  std::vector<PluginText> texts;
  // Every information index in order, with the label last; TextsStable matches texts by that
  // position across calls.
  for (std::int32_t index = FPI_INFO_INTERFACE; index <= FPI_INFO_CATEGORY; ++index) {
    texts.push_back({"index " + std::to_string(index), entry.get_function_info(index)});
  }
  texts.push_back({"the parameter label", entry.get_param_label()});
  return texts;
}

std::string TextBytes(const char* text, std::size_t bound) {
  // A NUL followed by "(null)": a text read up to its end never starts with a NUL byte, so a null
  // pointer differs from every real text, the empty one included.
  if (text == nullptr) return std::string("\0(null)", 7);
  return std::string(BoundedText(text, bound));
}

std::string ShownText(const std::string& bytes) { return "'" + SafeInputText(bytes) + "'"; }

}  // namespace fpi_host
