// Loading a function plug-in the way a host does: the operating system's
// loader opens the file, then every entry point is looked up by its
// undecorated name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fpi_interface.h"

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

struct LoadedPlugin {
  DynamicLibrary library;
  PluginEntryPoints entry;
};

// The interface tag a plug-in must report at information index 0.
inline constexpr const char kInterfaceTag[] = "fpi_1.0";

// Opens the plug-in at `path`, looks up every entry point and checks the
// interface tag. On failure returns false and `error` says what went wrong:
// the loader's message, the name of a missing entry point, or the tag found.
bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);

// The record FPI_Execute writes for the `count` samples at `first`: the
// values from the buffer's start to the pointer it returns.
std::vector<double> ComputeRecord(const PluginEntryPoints& entry, const double* first,
                                  std::size_t count);

#if defined(_WIN32)
// The system's text for an error code of GetLastError(), without its line end.
std::string SystemErrorMessage(unsigned long code);
#endif

}  // namespace fpi_host
