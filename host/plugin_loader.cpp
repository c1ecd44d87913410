/*
 * Opens a plug-in with the platform loader, looks up its five FPI_ entry points by name and checks
 * its interface tag before giving library and pointers to the caller together. DynamicLibrary owns
 * the loader handle and can only be moved: moving empties the source, and Close unloads at most
 * once. LoadPlugin keeps the library local until every lookup and the tag check pass, so a failing
 * plug-in is unloaded on return and `plugin` is left as it was. ComputeRecord runs FPI_Execute
 * into a zeroed buffer of FPI_RECORD_SIZE doubles and keeps the part the returned pointer bounds.
 */
#include "plugin_loader.h"

#include <cstring>
#include <utility>

#include "display_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fpi_host {
namespace {

#if defined(_WIN32)
// A drive letter's colon counts as a directory, so "C:x.fpi" is left as given.
bool HasDirectory(const std::string& path) {
  return path.find_first_of("/\\:") != std::string::npos;
}

// The absolute form of `path`, or empty (with the system's error set) when
// there is none.
std::string FullPath(const std::string& path) {
  // Called with no buffer, GetFullPathNameA returns the size needed including the terminator; the
  // second call returns the length without it, so a length not below size means the buffer did not
  // hold the path.
  const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::string();
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::string();
  full.resize(length);
  return full;
}
#else
bool HasDirectory(const std::string& path) { return path.find('/') != std::string::npos; }
#endif

// Function pointers and object pointers need not share a representation in
// ISO C++; copying the bits is what every loader interface relies on anyway.
template <typename Function>
Function AsFunction(void* address) noexcept {
  // Keeps the memcpy below from copying only part of a pointer.
  static_assert(sizeof(Function) == sizeof(void*), "function and data pointers differ in size");
  Function function;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// On a missing symbol `function` is left unset and `error` names the symbol; LoadPlugin chains
// these with ||, so the first missing name stops the lookups and is the one reported.
template <typename Function>
bool Resolve(const DynamicLibrary& library, const char* name, Function& function,
             std::string& error) {
  void* address = library.FindSymbol(name);
  if (address == nullptr) {
    error = std::string("missing entry point '") + name + "'";
    return false;
  }
  function = AsFunction<Function>(address);
  return true;
}

}  // namespace

#if defined(_WIN32)
std::string SystemErrorMessage(unsigned long code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text for LocalFree below; with no
  // text the code alone is shown, as "error 126".
  std::string message = length > 0 ? std::string(buffer, length) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}
#endif

DynamicLibrary::~DynamicLibrary() { Close(); }

// The source is left null so that its destructor unloads nothing.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  // Without this check a self-move would unload the handle and then take back the null it left.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary DynamicLibrary::Open(const std::string& path, std::string& error) {
  // "x.fpi" becomes "./x.fpi": a name with a slash makes dlopen open that file instead of
  // searching library paths.
  const std::string file = HasDirectory(path) ? path : "./" + path;
#if defined(_WIN32)
  // Windows runs even a relative path such as ".\\x.fpi" through its library
  // search, and hands back an already loaded library of the same name: only
  // a full path means that file and no other.
  const std::string full_path = FullPath(file);
  HMODULE module = full_path.empty()
                       ? nullptr
                       : LoadLibraryExA(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = SystemErrorMessage(GetLastError());
    return DynamicLibrary();
  }
  return DynamicLibrary(reinterpret_cast<void*>(module));
#else
  // RTLD_NOW binds every symbol at load, so a missing dependency fails here rather than at the
  // first call; RTLD_LOCAL keeps the plug-in's symbols from binding libraries loaded later.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    // dlerror can return null, so the path stands in for the message.
    error = message != nullptr ? message : "cannot load " + path;
    return DynamicLibrary();
  }
  return DynamicLibrary(handle);
#endif
}

void* DynamicLibrary::FindSymbol(const char* name) const noexcept {
  if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

void DynamicLibrary::Close() noexcept {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  // Clearing the handle turns a second Close, such as the destructor's after an explicit one, into
  // nothing.
  handle_ = nullptr;
}

bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
  DynamicLibrary library = DynamicLibrary::Open(path, error);
  if (!library.IsOpen()) return false;

  PluginEntryPoints entry;
  if (!Resolve(library, "FPI_GetFunctionInfo", entry.get_function_info, error) ||
      !Resolve(library, "FPI_IsEnable", entry.is_enable, error) ||
      !Resolve(library, "FPI_GetParamLabel", entry.get_param_label, error) ||
      !Resolve(library, "FPI_Execute", entry.execute, error) ||
      !Resolve(library, "FPI_FormatText", entry.format_text, error)) {
    return false;
  }

  // Comparing sizeof kInterfaceTag bytes includes the terminator, so a longer tag such as
  // "fpi_1.0x" differs at its eighth byte and does not match.
  const char* tag = entry.get_function_info(FPI_INFO_INTERFACE);
  if (tag == nullptr || std::strncmp(tag, kInterfaceTag, sizeof kInterfaceTag) != 0) {
    // The tag shown is read for at most eight bytes and escaped, so an unterminated or unprintable
    // tag cannot run on or garble the message.
    const std::string_view shown = tag != nullptr ? BoundedText(tag, sizeof kInterfaceTag) : "";
    error = "unsupported plug-in interface '" + SafeDisplayText(shown) + "' (expected '" +
            kInterfaceTag + "')";
    return false;
  }

  // Only now does the library move into `plugin`, after every check has passed.
  plugin.library = std::move(library);
  plugin.entry = entry;
  return true;
}

std::vector<double> ComputeRecord(const PluginEntryPoints& entry, const double* first,
                                  std::size_t count) {
  double record[FPI_RECORD_SIZE] = {};
  const double* const end = entry.execute(first, first + count, 0, record);
  // A returned pointer outside the buffer gives an empty record; one three doubles past its start
  // gives three values.
  const std::ptrdiff_t written =
      end >= record && end <= record + FPI_RECORD_SIZE ? end - record : 0;
  return std::vector<double>(record, record + written);
}

}  // namespace fpi_host
