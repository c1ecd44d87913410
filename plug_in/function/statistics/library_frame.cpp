// The library's entry routine on Windows. Loading creates nothing and the
// routine always reports success, for process and thread attach and detach
// alike. Other platforms have no such routine and get none.
#include <windows.h>

namespace __gnu_cxx {  // NOLINT(readability-identifier-naming): the runtime's name
// Frees what the C++ runtime keeps for the life of a process.
void __freeres() noexcept;  // NOLINT(readability-identifier-naming): the runtime's name
}  // namespace __gnu_cxx

namespace {

#if defined(__GLIBCXX__)
// The C++ runtime is linked into the DLL, and at load it sets aside an
// emergency pool for exceptions (some 73 KB) that it never frees: a host
// that loads and unloads the plug-in again and again would lose that much at
// every unload. Static destructors run at unload, so this gives it back.
struct RuntimePoolRelease {
  ~RuntimePoolRelease() { __gnu_cxx::__freeres(); }
} const kRuntimePoolRelease;
#endif

}  // namespace

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
