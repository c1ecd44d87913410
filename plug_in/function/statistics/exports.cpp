// The plug-in's whole C boundary: the five entry points a host looks up by
// name. Each checks its arguments, answers a defined value for anything it
// cannot use, and hands the work to internal functions. None lets an
// exception out: they are noexcept, so one that slipped through would stop
// the process here rather than unwind into the host's C frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "fpi_interface.h"
#include "fpi_version.h"
#include "report.h"
#include "statistics.h"

namespace {

static_assert(sizeof(bool) == 1, "the interface passes a one-byte boolean");

// Every "nothing" answer points at this one text, so that a host may compare
// pointers as well as contents.
constexpr char kEmptyText[] = "";

// The version and the copyright line come from the build (fpi_version.h), as
// do those of the Windows version resources, so that the two cannot differ.
constexpr const char* kFunctionInfo[] = {
    "fpi_1.0",         // FPI_INFO_INTERFACE
    "Statistics",      // FPI_INFO_NAME
    "Statistics",      // FPI_INFO_NAME_AGAIN
    FPI_VERSION_TEXT,  // FPI_INFO_VERSION
    FPI_COPYRIGHT,     // FPI_INFO_COPYRIGHT
    "math",            // FPI_INFO_CATEGORY
};

// Number of values in [first, last); a null or reversed range is empty.
// std::less gives a total order even for pointers into different arrays.
std::size_t ValueCount(const double* first, const double* last) noexcept {
  if (first == nullptr || last == nullptr || !std::less<const double*>()(first, last)) return 0;
  return static_cast<std::size_t>(last - first);
}

}  // namespace

extern "C" {

FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(std::int32_t index) FPI_NOEXCEPT {
  // Compared as unsigned, so every negative index falls outside the table.
  const auto entry = static_cast<std::uint32_t>(index);
  return entry < std::size(kFunctionInfo) ? kFunctionInfo[entry] : kEmptyText;
}

FPI_EXPORT bool FPI_CALL FPI_IsEnable(void) FPI_NOEXCEPT { return true; }

FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void) FPI_NOEXCEPT { return kEmptyText; }

FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last,
                                        std::int32_t /*reserved*/, double* out) FPI_NOEXCEPT {
  if (out == nullptr) return nullptr;
  statistics::ComputeStatisticsRecord(first, ValueCount(first, last), out);
  return out + FPI_RECORD_SIZE;
}

FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double* first,
                                               const double* last) FPI_NOEXCEPT {
  std::string& report = statistics::ReportText();
  report.clear();
  if (ValueCount(first, last) != FPI_RECORD_SIZE) return report.c_str();
  return statistics::AppendReport(report, first) ? report.c_str() : kEmptyText;
}

}  // extern "C"
