#include "check_platform.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define FPI_HAS_MALLINFO2 1
#endif
#endif

namespace fpi_host {
namespace {

// A sanitizer's allocator holds freed blocks back for a while, so what the
// process holds grows with every load whatever the plug-in does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

}  // namespace

#if defined(_WIN32)

bool IsLibraryResident(const char* path) {
  char full_path[MAX_PATH];
  const DWORD length = GetFullPathNameA(path, MAX_PATH, full_path, nullptr);
  return length > 0 && length < MAX_PATH && GetModuleHandleA(full_path) != nullptr;
}

std::size_t HeapBytesInUse() {
  _HEAPINFO entry = {};
  std::size_t used = 0;
  int status = _HEAPOK;
  while ((status = _heapwalk(&entry)) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return status == _HEAPEND ? used : 0;
}

// Every committed page that is the process's own: the C runtime's heap and
// any other, blocks they place apart, and what VirtualAlloc gave directly.
std::optional<std::size_t> PrivateMemoryBytes() {
  if (kUnderSanitizer) return std::nullopt;
  std::size_t committed = 0;
  MEMORY_BASIC_INFORMATION region;
  for (std::uintptr_t address = 0;
       VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != 0;) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    const std::uintptr_t next =
        reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;  // the top of the address space
    address = next;
  }
  return committed;
}

std::optional<std::size_t> OpenHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) == 0 || count == 0) return std::nullopt;
  return count;
}

#if defined(__i386__)
std::uintptr_t CallWithStackOffset(const void* function, const std::uintptr_t* args,
                                   std::uint32_t count, std::uint32_t offset) {
  std::uintptr_t result;
  asm volatile(
      "movl %%esp, %%edi\n\t"  // edi survives the call: the stack pointer to restore
      "andl $-16, %%esp\n\t"
      "subl %%edx, %%esp\n\t"
      "subl %%ecx, %%esp\n\t"  // room for the argument slots, 4 bytes each
      "subl %%ecx, %%esp\n\t"
      "subl %%ecx, %%esp\n\t"
      "subl %%ecx, %%esp\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "decl %%ecx\n\t"
      "movl (%%ebx, %%ecx, 4), %%eax\n\t"
      "movl %%eax, (%%esp, %%ecx, 4)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%esi\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(result), "+c"(count), "+d"(offset)
      : "S"(function), "b"(args)
      : "edi", "memory", "cc");
  return result;
}
#endif

#else

bool IsLibraryResident(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// A sanitizer's allocator replaces the C library's, whose figures are then
// 0: its own would count what the sanitizer itself keeps for every
// destructor registered (AddressSanitizer adds an exit handler each time).
std::size_t HeapBytesInUse() {
#if defined(FPI_HAS_MALLINFO2)
  // Large blocks are mapped apart from the arenas: a leak of them counts too.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

// The private writable mappings, as the kernel counts them for VmData: the
// heap, the blocks malloc maps apart, and pages mapped directly, touched or
// not; the main thread's stack apart. Added up from the list of mappings
// rather than read from /proc/self/status, since under a user-mode emulator
// (qemu-aarch64 running the aarch64 build) the list is the program's own
// while the status is the emulator's, which grows as it translates code.
std::optional<std::size_t> PrivateMemoryBytes() {
  if (kUnderSanitizer) return std::nullopt;
  std::FILE* const maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return std::nullopt;
  std::optional<std::size_t> bytes;
  // "start-end perms offset device inode   path", the path only for some.
  // Read without the heap, whose figures are taken apart from these.
  char line[256];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    char permissions[5] = {};
    int path = 0;
    if (std::sscanf(line, "%llx-%llx %4s %*s %*s %*s %n", &start, &end, permissions, &path) >= 3 &&
        permissions[1] == 'w' && permissions[3] == 'p' &&
        std::strncmp(line + path, "[stack]", 7) != 0) {
      bytes = bytes.value_or(0) + static_cast<std::size_t>(end - start);
    }
    // The rest of a line longer than the buffer: a long path.
    for (int c = std::strchr(line, '\n') != nullptr ? '\n' : 0; c != '\n' && c != EOF;) {
      c = std::fgetc(maps);
    }
  }
  std::fclose(maps);
  return bytes;
}

std::optional<std::size_t> OpenHandleCount() {
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  return count;
}

#endif

}  // namespace fpi_host
