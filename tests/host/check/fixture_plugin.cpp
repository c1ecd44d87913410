// Test fixture: a small, correct plug-in of the interface "fpi_1.0" whose
// record is four values (count, sum, smallest, largest), into which each
// FIXTURE_* switch, chosen at build time, plants one fault for the host or
// its checker to catch. With no switch, every check passes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(FIXTURE_KEEPS_LARGE_BLOCK_ON_LOAD) && defined(_WIN32)
#include <windows.h>
#elif defined(FIXTURE_KEEPS_LARGE_BLOCK_ON_LOAD)
#include <sys/mman.h>
#endif

#include "fpi_interface.h"

#if defined(FIXTURE_MARKUP_IN_TAG)
#define FIXTURE_INTERFACE_TAG "<fpi&1.0>"  // what an XML report must escape
#elif !defined(FIXTURE_INTERFACE_TAG)
#define FIXTURE_INTERFACE_TAG "fpi_1.0"
#endif

namespace {

constexpr int kWidth = 4;

#if defined(FIXTURE_UNTERMINATED_TEXT)
struct Unterminated {
  char bytes[2048];  // longer than a host reads, and no NUL in it
};
constexpr Unterminated MakeUnterminated() {
  Unterminated text{};
  for (char& c : text.bytes) c = 'c';
  return text;
}
constexpr Unterminated kCopyright = MakeUnterminated();
#define FIXTURE_COPYRIGHT kCopyright.bytes
#else
#define FIXTURE_COPYRIGHT "Copyright (c) the fixture's authors"
#endif

#if defined(FIXTURE_ESCAPE_IN_TEXT)
#define FIXTURE_NAME "Fixture\x1B[2J"  // clears a terminal that shows it raw
#else
#define FIXTURE_NAME "Fixture"
#endif

#if defined(FIXTURE_STATIC_SCRATCH)
// One buffer for every call: threads that compute at once mix their samples.
double scratch[1 << 16];
#endif

#if defined(FIXTURE_HANGS_ON_OTHER_WIDTH)
volatile bool stop_spinning = false;
#endif

}  // namespace

#if defined(FIXTURE_KEEPS_MEMORY_ON_LOAD)
// Taken at every load and never given back.
void* kept_at_load = std::malloc(4096);
#endif

#if defined(FIXTURE_KEEPS_LARGE_BLOCK_ON_LOAD)
// 1 MiB of pages taken from the system at every load, as an allocator takes
// a large block, where no allocator's figures show it; never given back.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
#if defined(_WIN32)
void* kept_large_at_load = std::memset(
    VirtualAlloc(nullptr, kLargeBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), 1, kLargeBlock);
#else
void* kept_large_at_load = std::memset(
    mmap(nullptr, kLargeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), 1,
    kLargeBlock);
#endif
#endif

extern "C" {

FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(int32_t index) FPI_NOEXCEPT {
  switch (index) {
    case FPI_INFO_INTERFACE: return FIXTURE_INTERFACE_TAG;
    case FPI_INFO_NAME:
    case FPI_INFO_NAME_AGAIN: return FIXTURE_NAME;
    case FPI_INFO_VERSION: {
#if defined(FIXTURE_UNSTABLE_TEXT)
      static int calls = 0;
      if (++calls % 2 == 0) return "1.1";
#endif
      return "1.0";
    }
    case FPI_INFO_COPYRIGHT: return FIXTURE_COPYRIGHT;
    case FPI_INFO_CATEGORY: return "test \xEC";  // the display's micro sign
#if defined(FIXTURE_TEXT_AT_LOWEST_INDEX)
    case INT32_MIN: return "lowest";  // text at the most negative index alone
#endif
    default:
#if defined(FIXTURE_TEXT_OUT_OF_RANGE)
      return "none";
#else
      return "";
#endif
  }
}

FPI_EXPORT bool FPI_CALL FPI_IsEnable(void) FPI_NOEXCEPT {
#if defined(FIXTURE_UNAVAILABLE)
  return false;
#else
  return true;
#endif
}

FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void) FPI_NOEXCEPT { return ""; }

#if !defined(FIXTURE_WITHOUT_EXECUTE)
FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last, int32_t,
                                        double* out) FPI_NOEXCEPT {
#if defined(FIXTURE_STATIC_SCRATCH)
  if (last - first <= static_cast<std::ptrdiff_t>(std::size(scratch))) {
    last = std::copy(first, last, scratch);
    first = scratch;
  }
#endif
#if defined(FIXTURE_EXITS_ON_EMPTY_RUN)
  if (first == last) std::_Exit(3);  // ends the host's process, not a crash
#elif defined(FIXTURE_EXITS_AFTER_EMPTY_RUN)
  // Ends it later, as it exits, after whatever the host made of the call.
  if (first == last) std::atexit([] { std::_Exit(3); });
#endif
  double count = 0;
  double sum = 0;
#if defined(FIXTURE_CRASHES_ON_EMPTY_RUN)
  double smallest = *first;  // read before the run is known not to be empty
#else
  double smallest = first != last ? *first : 0.0;
#endif
  double largest = smallest;
  for (const double* sample = first; sample != last; ++sample) {
#if defined(FIXTURE_READS_PAST_RUN)
    const volatile double next = sample[1];  // looks ahead, past the last sample too
    static_cast<void>(next);
#endif
    count += 1;
    sum += *sample;
    smallest = std::min(smallest, *sample);
    largest = std::max(largest, *sample);
  }
#if defined(FIXTURE_DIFFERS_BETWEEN_CALLS)
  static int calls = 0;
  sum += static_cast<double>(++calls % 2);
#endif
  out[0] = count;
  out[1] = sum;
  out[2] = smallest;
  out[3] = largest;
#if defined(FIXTURE_WRITES_PAST_RECORD)
  out[kWidth] = 0.0;
#endif
#if defined(FIXTURE_RETURNS_OUTSIDE)
  return out + (1 << 20);
#elif defined(FIXTURE_RETURNS_OUT)
  return out;  // a record of no values
#else
  return out + kWidth;
#endif
}
#endif

// Calls do not overlap, as the interface promises: one buffer serves all.
FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double* first,
                                               const double* last) FPI_NOEXCEPT {
  static char text[200];
  if (last - first != kWidth) {
#if defined(FIXTURE_HANGS_ON_OTHER_WIDTH)
    while (!stop_spinning) {
    }
#endif
    return "";
  }
  std::snprintf(text, sizeof text, "%.17g samples, sum %.17g, from %.17g to %.17g\n", first[0],
                first[1], first[2], first[3]);
  return text;
}

}  // extern "C"
