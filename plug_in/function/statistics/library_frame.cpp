// The library's entry routine on Windows. Loading creates nothing and the
// routine always reports success, for process and thread attach and detach
// alike. Other platforms have no such routine and get none.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
