/*
 * Opens a plug-in library through the platform loader, resolves its five entry points and checks
 * its interface tag. It then runs FPI_Execute into a guarded buffer and judges what the plug-in
 * did. LoadPlugin chains Open, FindEntryPoints, MissingEntryPoints and the tag check. Execute
 * fills the buffer with canaries through Prepare and passes Out() to the plug-in. ExecutionResult
 * sizes the record from the returned end with Width and looks for changed canaries with
 * StrayWrite. Prepare must therefore run before each call.
 */
#include "plugin_loader.h"

#include <cstdint>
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
bool HasDirectory(const std::string& path) {
  // A slash, a backslash or a drive colon each count as a directory, so "C:x.fpi" is left as it
  // is.
  return path.find_first_of("/\\:") != std::string::npos;
}

// The absolute form of `path`, or empty (with the system's error set) when
// there is none.
std::string FullPath(const std::string& path) {
  // Called with size 0, it returns the size needed including the NUL. The second call returns the
  // length without it, so length >= size means the path did not fit.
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
  // Guarantees that memcpy copies exactly the pointer's bytes and nothing more or less.
  static_assert(sizeof(Function) == sizeof(void*), "function and data pointers differ in size");
  Function function;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// A missing symbol leaves `function` as it was, which is null in a fresh PluginEntryPoints.
template <typename Function>
void Find(const DynamicLibrary& library, const char* name, Function& function) {
  void* const address = library.FindSymbol(name);
  if (address != nullptr) function = AsFunction<Function>(address);
}

}  // namespace

#if defined(_WIN32)
std::string SystemErrorMessage(unsigned long code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate `buffer`, which LocalFree gives back.
  // When there is no text, the code is shown as a number instead.
  std::string message = length > 0 ? std::string(buffer, length) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}
#endif

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // The held library is closed before the other's handle is taken, and the self check keeps the
    // handle about to be taken from being closed.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::string LoaderPath(const std::string& path) {
  // A bare "x.fpi" becomes "./x.fpi", which the loader takes as a path rather than a name to
  // search for.
  std::string file = HasDirectory(path) ? path : "./" + path;
#if defined(_WIN32)
  // Windows runs even a relative path such as ".\\x.fpi" through its library
  // search, and hands back an already loaded library of the same name: only
  // a full path means that file and no other.
  return FullPath(file);
#else
  return file;
#endif
}

DynamicLibrary DynamicLibrary::Open(const std::string& path, std::string& error) {
  const std::string file = LoaderPath(path);
#if defined(_WIN32)
  // An empty path means FullPath failed; GetLastError still holds its error for the message.
  HMODULE module =
      file.empty() ? nullptr : LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = SystemErrorMessage(GetLastError());
    return DynamicLibrary();
  }
  return DynamicLibrary(reinterpret_cast<void*>(module));
#else
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than at
  // a later call. RTLD_LOCAL keeps the plug-in's symbols from other libraries.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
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
  handle_ = nullptr;
}

PluginEntryPoints FindEntryPoints(const DynamicLibrary& library) {
  PluginEntryPoints entry;
  // The indexes follow the order of kEntryPointNames.
  Find(library, kEntryPointNames[0], entry.get_function_info);
  Find(library, kEntryPointNames[1], entry.is_enable);
  Find(library, kEntryPointNames[2], entry.get_param_label);
  Find(library, kEntryPointNames[3], entry.execute);
  Find(library, kEntryPointNames[4], entry.format_text);
  return entry;
}

std::vector<std::string> MissingEntryPoints(const PluginEntryPoints& entry) {
  const bool found[] = {entry.get_function_info != nullptr, entry.is_enable != nullptr,
                        entry.get_param_label != nullptr, entry.execute != nullptr,
                        entry.format_text != nullptr};
  std::vector<std::string> missing;
  // found[] is in the order of kEntryPointNames, so index i names the entry point that is missing.
  for (std::size_t i = 0; i < std::size(found); ++i) {
    if (!found[i]) missing.emplace_back(kEntryPointNames[i]);
  }
  return missing;
}

bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
  DynamicLibrary library = DynamicLibrary::Open(path, error);
  if (!library.IsOpen()) return false;

  const PluginEntryPoints entry = FindEntryPoints(library);
  const std::vector<std::string> missing = MissingEntryPoints(entry);
  if (!missing.empty()) {
    // Only the first missing name is reported.
    error = "missing entry point '" + missing.front() + "'";
    return false;
  }

  // Safe to call only because the check above proved every entry point present.
  const char* tag = entry.get_function_info(FPI_INFO_INTERFACE);
  // Comparing sizeof kInterfaceTag bytes (8, the NUL included) rejects a longer tag such as
  // "fpi_1.0x" and reads no more than 8 bytes.
  if (tag == nullptr || std::strncmp(tag, kInterfaceTag, sizeof kInterfaceTag) != 0) {
    // The shown tag is capped at 8 bytes and escaped, so an unterminated or binary tag cannot
    // flood or garble the message.
    const std::string_view shown = tag != nullptr ? BoundedText(tag, sizeof kInterfaceTag) : "";
    error = "unsupported plug-in interface '" + SafeDisplayText(shown) + "' (expected '" +
            kInterfaceTag + "')";
    return false;
  }

  // The library is moved only after every check passes, so `plugin` is untouched on failure.
  plugin.library = std::move(library);
  plugin.entry = entry;
  return true;
}

namespace {

// A bit pattern no computation produces: a signalling NaN with a payload.
constexpr std::uint64_t kCanaryBits = 0x7FF4'DEAD'BEEF'0001ull;

std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace

OutputBuffer::OutputBuffer() : pages_(1) {}

double* OutputBuffer::Out() const noexcept {
  // The record ends against the trailing guard page. On a 4096-byte page, Out() lies 2048 bytes
  // in, and 256 canary slots come before it.
  return reinterpret_cast<double*>(pages_.End()) - kCapacity;
}

double* OutputBuffer::Prepare() noexcept {
  // Every slot of the page gets a canary: both those before Out() and the record's own.
  for (char* slot = pages_.Begin(); slot < pages_.End(); slot += sizeof kCanaryBits) {
    std::memcpy(slot, &kCanaryBits, sizeof kCanaryBits);
  }
  return Out();
}

// Addresses, not pointers, are compared: a pointer from the plug-in may
// point anywhere, and comparing unrelated pointers means nothing in C++.
std::ptrdiff_t OutputBuffer::Width(const double* end) const noexcept {
  const std::uintptr_t out = Address(Out());
  const std::uintptr_t at = Address(end);
  // `end == out` (width 0) is rejected and `end == End()` (width 256) accepted. For example, out +
  // 24 bytes gives 3, and out + 12 bytes gives -1.
  if (at <= out || at > Address(pages_.End()) || (at - out) % sizeof(double) != 0) return -1;
  return static_cast<std::ptrdiff_t>((at - out) / sizeof(double));
}

std::optional<std::ptrdiff_t> OutputBuffer::StrayWrite(std::ptrdiff_t width) const noexcept {
  const auto* const first = reinterpret_cast<const char*>(pages_.Begin());
  // The count of slots from the page's start to Out(): 256 on a 4096-byte page.
  const std::ptrdiff_t before =
      (reinterpret_cast<const char*>(Out()) - first) / static_cast<std::ptrdiff_t>(sizeof(double));
  // Slots run from -before to kCapacity - 1, skipping the record's [0, width), so writes both
  // before and after it are found.
  for (std::ptrdiff_t slot = -before; slot < kCapacity; ++slot) {
    if (slot >= 0 && slot < width) continue;
    std::uint64_t bits;
    std::memcpy(&bits, Out() + slot, sizeof bits);
    if (bits != kCanaryBits) return slot;
  }
  return std::nullopt;
}

std::string OutputBuffer::DescribeEnd(const double* end) const {
  if (end == nullptr) return "a null pointer";
  const std::uintptr_t out = Address(Out());
  const std::uintptr_t at = Address(end);
  // Taken in whichever order keeps the unsigned difference from wrapping.
  const std::uintptr_t distance = at >= out ? at - out : out - at;
  const bool whole = distance % sizeof(double) == 0;
  // An end 12 bytes after out gives "out + 12 bytes"; one 8 bytes before gives "out - 1".
  return std::string("out ") + (at >= out ? "+ " : "- ") +
         std::to_string(whole ? distance / sizeof(double) : distance) + (whole ? "" : " bytes");
}

namespace {

std::string OutputFault(const OutputBuffer& buffer, const double* end) {
  const std::ptrdiff_t width = buffer.Width(end);
  // With no valid width, the canaries are not checked.
  if (width < 0) {
    return "returned " + buffer.DescribeEnd(end) + ", which is not after out within its " +
           std::to_string(OutputBuffer::kCapacity) + "-double output buffer";
  }
  const std::optional<std::ptrdiff_t> stray = buffer.StrayWrite(width);
  if (!stray) return "";
  return "wrote at out[" + std::to_string(*stray) + "], outside the " + std::to_string(width) +
         " values it returned";
}

}  // namespace

Execution Execute(const PluginEntryPoints& entry, const double* first, const double* last,
                  OutputBuffer& buffer) {
  // Prepare() runs as an argument, before the plug-in is called, and its result is the output
  // pointer passed in.
  return ExecutionResult(buffer, entry.execute(first, last, 0, buffer.Prepare()));
}

Execution ExecutionResult(const OutputBuffer& buffer, const double* end) {
  Execution execution;
  execution.fault = OutputFault(buffer, end);
  execution.width = buffer.Width(end);
  // Width is -1 or at least 1, so a record is copied only for a valid end.
  if (execution.width > 0) execution.record.assign(buffer.Out(), buffer.Out() + execution.width);
  return execution;
}

}  // namespace fpi_host
