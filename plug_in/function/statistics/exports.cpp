// The computing entry points. Each checks its arguments, answers a defined
// value for anything it cannot use, and hands the work to internal functions.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "fpi_interface.h"
#include "statistics.h"

namespace {

// Number of samples in [first, last); a null or reversed range is empty.
// std::less gives a total order even for pointers into different arrays.
std::size_t SampleCount(const double* first, const double* last) noexcept {
  if (first == nullptr || last == nullptr || !std::less<const double*>()(first, last)) return 0;
  return static_cast<std::size_t>(last - first);
}

}  // namespace

extern "C" {

FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last,
                                         std::int32_t /*reserved*/, double* out) {
  if (out == nullptr) return nullptr;
  statistics::ComputeStatisticsRecord(first, SampleCount(first, last), out);
  return out + FPI_RECORD_SIZE;
}

}  // extern "C"
