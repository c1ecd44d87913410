// The checks of what a host meets first: the file loads, exports the five
// entry points by name, can be loaded and unloaded again and again without
// keeping anything, and answers the queries with texts a host can show.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "conformance_check.h"
#include "display_text.h"

namespace fpi_host {
namespace {

// glibc's loader grows its own books over the first few loads of a library
// (a few hundred bytes each, for about six loads), then stays put.
constexpr int kWarmUpCycles = 20;
constexpr int kMeasuredCycles = 200;

CheckResult FileLoads(const std::string& path) {
  const CheckedPlugin& plugin = PluginUnderCheck(path);
  if (plugin.library.IsOpen()) return Pass();
  return Fail("the system's loader refuses it: " +
              SafeInputText(plugin.load_error, std::string::npos));
}

CheckResult EntryPointsExported(const std::string& path) {
  std::string missing;
  for (const std::string& name : MissingEntryPoints(PluginUnderCheck(path).entry)) {
    missing += (missing.empty() ? "" : ", ") + name;
  }
  if (missing.empty()) return Pass();
  return Fail("not exported by its undecorated name: " + missing);
}

// One host session: load, call whatever the plug-in exports, unload. The
// samples and the output buffer are the caller's, so that the session
// itself leaves nothing on the heap.
std::string LoadUseAndUnload(const std::string& path, const PaddedRun& run, OutputBuffer& buffer) {
  std::string error;
  DynamicLibrary library = DynamicLibrary::Open(path, error);
  if (!library.IsOpen()) return "a load failed: " + SafeInputText(error, std::string::npos);
  const PluginEntryPoints entry = FindEntryPoints(library);
  for (std::int32_t index = -1; entry.get_function_info != nullptr && index <= 6; ++index) {
    entry.get_function_info(index);
  }
  if (entry.is_enable != nullptr) entry.is_enable();
  if (entry.get_param_label != nullptr) entry.get_param_label();
  if (entry.execute != nullptr) {
    const double* const end = entry.execute(run.First(), run.Last(), 0, buffer.Prepare());
    if (entry.format_text != nullptr && buffer.Width(end) > 0) entry.format_text(buffer.Out(), end);
  }
  return "";
}

// What the process holds, as far as the system and the allocator say.
struct Holdings {
  std::size_t heap;  // 0: not reported
  std::optional<std::size_t> memory;
  std::optional<std::size_t> handles;
};

Holdings TakeHoldings() { return {HeapBytesInUse(), PrivateMemoryBytes(), OpenHandleCount()}; }

// Less than a byte a cycle of heap is noise; a block kept by every load is
// not. The heap says nothing of memory taken past the allocator (pages
// mapped directly, another heap): that shows in the memory the process
// holds beyond what the heap grew by, at a page a cycle or more.
CheckResult JudgeHoldings(const Holdings& before, const Holdings& after) {
  std::string grown;
  std::string unmeasured;
  const auto add = [](std::string& list, const std::string& item, const char* joint) {
    list += (list.empty() ? "" : joint) + item;
  };
  const bool heap_measured = before.heap != 0 && after.heap != 0;
  const std::size_t heap_growth =
      heap_measured && after.heap > before.heap ? after.heap - before.heap : 0;
  if (!heap_measured) {
    unmeasured = "the heap in use, which the allocator does not report";
  } else if (heap_growth >= kMeasuredCycles) {
    grown = "the heap in use grew by " + std::to_string(heap_growth) + " bytes";
  }
  if (!before.memory || !after.memory) {
    add(unmeasured, "the memory it holds beyond the heap, which the system does not report",
        "; nor ");
  } else if (*after.memory >= *before.memory + heap_growth + kMeasuredCycles * PageSize()) {
    add(grown,
        "the memory it holds beyond the heap grew by " +
            std::to_string(*after.memory - *before.memory - heap_growth) + " bytes",
        ", and ");
  }
  if (!before.handles || !after.handles) {
    add(unmeasured, "the open handles, which the system does not count", "; nor ");
  } else if (*after.handles > *before.handles) {
    add(grown,
        "open handles went from " + std::to_string(*before.handles) + " to " +
            std::to_string(*after.handles),
        ", and ");
  }
  const std::string cycles = " over " + std::to_string(kMeasuredCycles) + " loads and unloads";
  if (!grown.empty()) return Fail(grown + cycles);
  if (!unmeasured.empty()) return Warn("not measured: " + unmeasured);
  return Pass();
}

CheckResult UnloadCycles(const std::string& path) {
  const std::string loader_path = LoaderPath(path);
  if (IsLibraryResident(loader_path.c_str())) {
    return Warn("not run: this process holds the plug-in open already; run the check alone");
  }
  const PaddedRun run(StandardRuns()[1].samples);
  OutputBuffer buffer;
  NoteStep("loading, using and unloading the plug-in " + std::to_string(kWarmUpCycles) +
           " times before measuring");
  TakeHoldings();  // the first reading of the figures costs the C library some books too
  for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
    const std::string problem = LoadUseAndUnload(path, run, buffer);
    if (!problem.empty() && cycle == 0) return Warn("not run: the plug-in does not load");
    if (!problem.empty()) return Fail(problem);
    if (cycle == 0 && IsLibraryResident(loader_path.c_str())) {
      return Warn("not measured: the plug-in stays in the process after it is unloaded");
    }
  }
  NoteStep("loading, using and unloading the plug-in " + std::to_string(kMeasuredCycles) +
           " times");
  const Holdings before = TakeHoldings();
  for (int cycle = 0; cycle < kMeasuredCycles; ++cycle) {
    const std::string problem = LoadUseAndUnload(path, run, buffer);
    if (!problem.empty()) return Fail(problem);
  }
  return JudgeHoldings(before, TakeHoldings());
}

CheckResult InterfaceTag(const std::string& path) {
  const char* const tag = PluginUnderCheck(path).entry.get_function_info(FPI_INFO_INTERFACE);
  const std::string bytes = TextBytes(tag);
  if (bytes == kInterfaceTag) return Pass();
  if (tag == nullptr)
    return Fail("index 0 is a null pointer, not '" + std::string(kInterfaceTag) + "'");
  return Fail("index 0 is " + ShownText(bytes) + ", not '" + kInterfaceTag + "'");
}

// Printable ASCII, and the display's micro sign.
bool IsDisplayable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F) || byte == 0xEC;
}

CheckResult TextsShowable(const std::string& path) {
  std::string faults;
  for (const PluginText& text : InformationTexts(PluginUnderCheck(path).entry)) {
    std::string fault;
    const std::string bytes = TextBytes(text.text);
    const auto stray = std::find_if_not(bytes.begin(), bytes.end(), IsDisplayable);
    if (text.text == nullptr) {
      fault = "is a null pointer";
    } else if (bytes.size() == kLongestInformationText) {
      fault = "has no end within " + std::to_string(kLongestInformationText) +
              " bytes: " + ShownText(bytes);
    } else if (stray != bytes.end()) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(*stray) & 0xFFu);
      fault = "has the byte " + std::string(byte) +
              ", neither printable nor the micro sign: " + ShownText(bytes);
    }
    if (!fault.empty()) faults += (faults.empty() ? "" : "; ") + text.name + " " + fault;
  }
  return faults.empty() ? Pass() : Fail(faults);
}

CheckResult TextsStable(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  std::vector<std::string> first;
  for (const PluginText& text : InformationTexts(entry)) first.push_back(TextBytes(text.text));
  for (int round = 0; round < 3; ++round) {
    const std::vector<PluginText> texts = InformationTexts(entry);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string again = TextBytes(texts[i].text);
      if (again != first[i]) {
        return Fail(texts[i].name + " was " + ShownText(first[i]) + ", then " + ShownText(again));
      }
    }
  }
  return Pass();
}

CheckResult IndexesOutOfRange(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  for (const std::int32_t index : {-1, std::numeric_limits<std::int32_t>::min(), 6, 7, 1000,
                                   std::numeric_limits<std::int32_t>::max()}) {
    const char* const text = entry.get_function_info(index);
    if (text == nullptr || text[0] != '\0') {
      return Fail("index " + std::to_string(index) + " gives " +
                  (text == nullptr ? "a null pointer" : ShownText(TextBytes(text))) +
                  ", not the empty text");
    }
  }
  return Pass();
}

// The byte the plug-in leaves as its result, read as a byte: through its
// own type, a compiler may take any value but 0 for 1.
CheckResult AvailabilityIsBoolean(const std::string& path) {
  using RawBooleanFn = unsigned char(FPI_CALL*)(void);
  RawBooleanFn is_enable;
  const FPI_IsEnableFn declared = PluginUnderCheck(path).entry.is_enable;
  static_assert(sizeof is_enable == sizeof declared, "function pointers differ in size");
  std::memcpy(&is_enable, &declared, sizeof is_enable);
  for (int call = 0; call < 3; ++call) {
    const unsigned value = is_enable();
    if (value > 1) return Fail("FPI_IsEnable returned the byte " + std::to_string(value));
  }
  return Pass();
}

}  // namespace

std::vector<ConformanceCheck> LoadingChecks() {
  // The cycles come first: only a process that has not loaded the plug-in
  // yet can see what loading it costs.
  return {
      {"load.unload-cycles", "200 loads and unloads keep no heap and no handles", kNeedsNothing,
       UnloadCycles},
      {"load.opens", "the system's loader loads the file", kNeedsNothing, FileLoads},
      {"load.exports", "the five entry points are exported by their undecorated names", kNeedsLoad,
       EntryPointsExported},
      {"info.interface-tag", "index 0 is \"fpi_1.0\"", kNeedsInfo, InterfaceTag},
      {"info.texts", "indexes 0 to 5 and the parameter label end within 1024 bytes, printable",
       kNeedsInfo | kNeedsLabel, TextsShowable},
      {"info.stable", "the same index gives the same bytes every time", kNeedsInfo | kNeedsLabel,
       TextsStable},
      {"info.out-of-range", "negative and large indexes give the empty text", kNeedsInfo,
       IndexesOutOfRange},
      {"info.is-enable", "FPI_IsEnable returns the byte 0 or 1", kNeedsIsEnable,
       AvailabilityIsBoolean},
  };
}

}  // namespace fpi_host
