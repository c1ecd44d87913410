// Test fixture: a plug-in that breaks one rule, chosen at build time, so that
// the host's refusal can be seen. A host that refuses it must never run it,
// so its computing entry points end the process.
#include <cstdlib>

#include "fpi_interface.h"

#ifndef FIXTURE_INTERFACE_TAG
#define FIXTURE_INTERFACE_TAG "fpi_1.0"
#endif

#ifdef FIXTURE_UNAVAILABLE
#define FIXTURE_ENABLED false
#else
#define FIXTURE_ENABLED true
#endif

extern "C" {

FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(int32_t index) FPI_NOEXCEPT {
  return index == FPI_INFO_INTERFACE ? FIXTURE_INTERFACE_TAG : "fixture";
}

FPI_EXPORT bool FPI_CALL FPI_IsEnable(void) FPI_NOEXCEPT { return FIXTURE_ENABLED; }

FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void) FPI_NOEXCEPT { return ""; }

#ifndef FIXTURE_WITHOUT_EXECUTE
FPI_EXPORT double* FPI_CALL FPI_Execute(const double*, const double*, int32_t,
                                        double*) FPI_NOEXCEPT {
  std::abort();
}
#endif

FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double*, const double*) FPI_NOEXCEPT {
  std::abort();
}

}  // extern "C"
