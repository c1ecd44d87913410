// The three query entry points: who the plug-in is, whether it is available,
// and its parameter label. They read only constant data.
#include "empty_text.h"
#include "fpi_interface.h"

#include <cstdint>

namespace {

using statistics::kEmptyText;

constexpr const char* kFunctionInfo[] = {
    "fpi_1.0",     // FPI_INFO_INTERFACE
    "Statistics",  // FPI_INFO_NAME
    "Statistics",  // FPI_INFO_NAME_AGAIN
    "1.00",        // FPI_INFO_VERSION
    "Copyright (c) 2026 The statistics.fpi developers",  // FPI_INFO_COPYRIGHT
    "math",        // FPI_INFO_CATEGORY
};
constexpr std::uint32_t kFunctionInfoCount = sizeof(kFunctionInfo) / sizeof(kFunctionInfo[0]);

static_assert(sizeof(bool) == 1, "the interface passes a one-byte boolean");

}  // namespace

extern "C" {

FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(std::int32_t index) {
  // Compared as unsigned, so every negative index falls outside the table.
  const auto entry = static_cast<std::uint32_t>(index);
  return entry < kFunctionInfoCount ? kFunctionInfo[entry] : kEmptyText;
}

FPI_EXPORT bool FPI_CALL FPI_IsEnable(void) { return true; }

FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void) { return kEmptyText; }

}  // extern "C"
