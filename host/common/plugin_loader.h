// Loading a function plug-in the way a host does: the operating system's
// loader opens the file, then every entry point is looked up by its
// undecorated name; and the buffer a host hands FPI_Execute.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fpi_interface.h"
#include "guarded_pages.h"

namespace fpi_host {

// An open dynamic library, unloaded when the object goes away.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens the library file at `path`. A bare file name means the file in the
  // working directory, never a search of the system's library paths. On
  // failure the result is closed and `error` holds the loader's message.
  static DynamicLibrary Open(const std::string& path, std::string& error);

  bool IsOpen() const noexcept { return handle_ != nullptr; }

  // The address exported under `name`, or null when there is none.
  void* FindSymbol(const char* name) const noexcept;

  // Unloads the library; a closed library stays closed.
  void Close() noexcept;

 private:
  explicit DynamicLibrary(void* handle) noexcept : handle_(handle) {}
  void* handle_ = nullptr;
};

// The five entry points of an "fpi_1.0" plug-in.
struct PluginEntryPoints {
  FPI_GetFunctionInfoFn get_function_info = nullptr;
  FPI_IsEnableFn is_enable = nullptr;
  FPI_GetParamLabelFn get_param_label = nullptr;
  FPI_ExecuteFn execute = nullptr;
  FPI_FormatTextFn format_text = nullptr;
};

// Their names, in the same order.
inline constexpr const char* kEntryPointNames[] = {
    "FPI_GetFunctionInfo", "FPI_IsEnable", "FPI_GetParamLabel", "FPI_Execute", "FPI_FormatText"};

// Looks up every entry point by its undecorated name; one that `library`
// does not export stays null.
PluginEntryPoints FindEntryPoints(const DynamicLibrary& library);

// The names of the entry points missing from `entry`, in the order above.
std::vector<std::string> MissingEntryPoints(const PluginEntryPoints& entry);

// The path handed to the system's loader for `path`: a bare file name is
// made to mean the file in the working directory (on Windows, every path is
// made absolute).
std::string LoaderPath(const std::string& path);

struct LoadedPlugin {
  DynamicLibrary library;
  PluginEntryPoints entry;
};

// The interface tag a plug-in must report at information index 0.
inline constexpr const char kInterfaceTag[] = "fpi_1.0";

// The longest texts read from a plug-in: a text that lacks its end must not
// send the host reading on.
inline constexpr std::size_t kLongestInformationText = 1024;
inline constexpr std::size_t kLongestReportText = std::size_t{64} << 10;

// Opens the plug-in at `path`, looks up every entry point and checks the
// interface tag. On failure returns false and `error` says what went wrong:
// the loader's message, the name of a missing entry point, or the tag found.
bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);

// The buffer a host hands FPI_Execute. A plug-in's record may be of any
// width, so the buffer holds far more than a record needs; before each call
// every slot of it, and of the page before it, holds a canary, and a guard
// page follows it. The record's width is then what the plug-in returns, and
// a write outside the record shows, or faults.
class OutputBuffer {
 public:
  static constexpr std::ptrdiff_t kCapacity = 256;  // doubles

  OutputBuffer();

  // Puts the canaries in place; returns where the record is to go.
  double* Prepare() noexcept;
  double* Out() const noexcept;

  // The width of the record that ends at `end`, or -1 unless `end` lies
  // after Out() and within the buffer.
  std::ptrdiff_t Width(const double* end) const noexcept;

  // The slot, counted from Out(), of the first write outside a record of
  // `width` values, if there is one.
  std::optional<std::ptrdiff_t> StrayWrite(std::ptrdiff_t width) const noexcept;

  // Where a pointer the plug-in returned lies, for a message: "out + 3",
  // "out - 1", "out + 12 bytes", "a null pointer".
  std::string DescribeEnd(const double* end) const;

 private:
  GuardedPages pages_;
};

// What FPI_Execute gave: the record as wide as the pointer it returned says
// (none when that pointer lies outside the buffer), and what it did wrong
// with its output buffer, for a message ("returned out - 1, which ...",
// "wrote at out[3], ..."); an empty fault when it returned a record and
// wrote nothing beside it.
struct Execution {
  std::ptrdiff_t width = -1;
  std::vector<double> record;
  std::string fault;
};

// FPI_Execute on the samples [first, last), writing into `buffer`.
Execution Execute(const PluginEntryPoints& entry, const double* first, const double* last,
                  OutputBuffer& buffer);

// What a call of FPI_Execute that wrote into `buffer` and returned `end` gave.
Execution ExecutionResult(const OutputBuffer& buffer, const double* end);

#if defined(_WIN32)
// The system's text for an error code of GetLastError(), without its line end.
std::string SystemErrorMessage(unsigned long code);
#endif

}  // namespace fpi_host
