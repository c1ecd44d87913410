// The computing entry points. Each checks its arguments, answers a defined
// value for anything it cannot use, and hands the work to internal functions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "empty_text.h"
#include "fpi_interface.h"
#include "report.h"
#include "statistics.h"

namespace {

// Number of samples in [first, last); a null or reversed range is empty.
// std::less gives a total order even for pointers into different arrays.
std::size_t SampleCount(const double* first, const double* last) noexcept {
  if (first == nullptr || last == nullptr || !std::less<const double*>()(first, last)) return 0;
  return static_cast<std::size_t>(last - first);
}

// The report buffer: created empty on first use, destroyed when the library
// is unloaded (static destructors run at unload).
std::string& ReportText() noexcept {
  static std::string text;
  return text;
}

}  // namespace

extern "C" {

FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last,
                                         std::int32_t /*reserved*/, double* out) {
  if (out == nullptr) return nullptr;
  statistics::ComputeStatisticsRecord(first, SampleCount(first, last), out);
  return out + FPI_RECORD_SIZE;
}

FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double* first, const double* last) {
  std::string& report = ReportText();
  report.clear();
  if (SampleCount(first, last) != FPI_RECORD_SIZE) return report.c_str();
  try {
    statistics::AppendReport(report, first);
  } catch (...) {
    // Out of memory: the host gets the empty text, never an exception.
    report.clear();
    return statistics::kEmptyText;
  }
  return report.c_str();
}

}  // extern "C"
