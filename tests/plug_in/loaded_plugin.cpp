/*
 * Gives every test in the program one shared loaded plug-in and the ways of filling a statistics
 * record. Plugin() loads the library on its first call and keeps it for the rest of the program;
 * Entry, ExportedAddress, ExecuteOn and the FpiExecute path all go through it, so whichever runs
 * first triggers the load. ExecuteOn and ComputeWith each fill a zeroed record and return the
 * three fields at FPI_RECORD_MEAN, FPI_RECORD_SDEV and FPI_RECORD_PTOP. Describe turns samples
 * into exact text for failure messages.
 */
#include "loaded_plugin.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin_or_abort.h"
#include "statistics_paths.h"

namespace plug_in_test {

const fpi_host::LoadedPlugin& Plugin() {
  // A function-local static is initialised once, even with tests on several threads, and is never
  // closed before the program ends.
  static const fpi_host::LoadedPlugin kPlugin = test_support::LoadPluginOrAbort(kPluginPath);
  return kPlugin;
}

const fpi_host::PluginEntryPoints& Entry() { return Plugin().entry; }

void* ExportedAddress(const char* name) { return Plugin().library.FindSymbol(name); }

StatisticsValues ExecuteOn(const std::vector<double>& samples) {
  // Zeroed so that any slot execute leaves unwritten reads as zero rather than stack garbage; the
  // end pointer execute returns is not used.
  double record[FPI_RECORD_SIZE] = {};
  const double* first = samples.data();
  Entry().execute(first, first + samples.size(), 0, record);
  return {record[FPI_RECORD_MEAN], record[FPI_RECORD_SDEV], record[FPI_RECORD_PTOP]};
}

namespace {

void ExecuteThroughPlugin(const double* first, std::size_t count, double* record) {
  Entry().execute(first, first + count, 0, record);
}

// The runs_here function for paths that need no processor feature.
bool Always() { return true; }

}  // namespace

const std::vector<ComputePath>& ComputePaths() {
  // The Sse2 and Avx2 paths exist only in x86 builds; Avx2 is listed even where the processor
  // lacks it, and runs_here with why_not lets a test skip it with a reason.
  static const std::vector<ComputePath> kPaths = {
    {"Plain", statistics::ComputeStatisticsRecordPlain, Always, ""},
#if defined(FPI_STATISTICS_X86)
    {"Sse2", statistics::ComputeStatisticsRecordSse2, Always, ""},
    {"Avx2", statistics::ComputeStatisticsRecordAvx2, statistics::ProcessorHasAvx2,
     "this processor (or its operating system) has no AVX2"},
#endif
    {"FpiExecute", ExecuteThroughPlugin, Always, ""},
  };
  return kPaths;
}

StatisticsValues ComputeWith(const ComputePath& path, const double* first, std::size_t count) {
  double record[FPI_RECORD_SIZE] = {};
  path.compute(first, count, record);
  return {record[FPI_RECORD_MEAN], record[FPI_RECORD_SDEV], record[FPI_RECORD_PTOP]};
}

std::string Describe(const std::vector<double>& samples) {
  std::string text = "{";
  for (const double sample : samples) {
    // The text holds only "{" before the first sample, so every later sample gets a separator.
    if (text.size() > 1) text += ", ";
    char buffer[40];
    // %a drops a NaN's payload; the bits keep it.
    if (std::isnan(sample)) {
      // The 16 hex digits of the bit pattern keep a NaN's sign and payload, so two different NaNs
      // print differently.
      std::snprintf(buffer, sizeof buffer, "nan(0x%016llx)",
                    static_cast<unsigned long long>(Bits(sample)));
    } else {
      std::snprintf(buffer, sizeof buffer, "%a", sample);
    }
    text += buffer;
  }
  return text + "}";
}

}  // namespace plug_in_test
