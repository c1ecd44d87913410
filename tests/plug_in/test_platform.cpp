#include "test_platform.h"

#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <thread>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define FPI_TEST_HAS_MALLINFO2 1
#endif
#endif

namespace plug_in_test {

#if defined(_WIN32)

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

char* ReserveInaccessiblePages(std::size_t pages) {
  return static_cast<char*>(VirtualAlloc(nullptr, pages * PageSize(), MEM_RESERVE, PAGE_NOACCESS));
}

bool MakeReadWrite(char* address, std::size_t pages) {
  return VirtualAlloc(address, pages * PageSize(), MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void ReleasePages(char* address, std::size_t /*pages*/) { VirtualFree(address, 0, MEM_RELEASE); }

namespace {

// Views cannot be placed inside a reservation: find a free range by
// reserving and releasing it, then map into it view by view. Another thread
// could take part of the range meanwhile, so the caller tries again.
char* TryMapZeroBlocksThenOne(HANDLE zeros, std::size_t zero_blocks, std::size_t block_bytes) {
  const std::size_t bytes = (zero_blocks + 1) * block_bytes;
  char* const base = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
  if (base == nullptr) return nullptr;
  VirtualFree(base, 0, MEM_RELEASE);
  std::size_t mapped = 0;
  for (; mapped < zero_blocks; ++mapped) {
    if (MapViewOfFileEx(zeros, FILE_MAP_READ, 0, 0, block_bytes, base + mapped * block_bytes) ==
        nullptr) {
      break;
    }
  }
  char* const last = base + zero_blocks * block_bytes;
  if (mapped == zero_blocks &&
      VirtualAlloc(last, block_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) == last) {
    return base;
  }
  for (std::size_t i = 0; i < mapped; ++i) UnmapViewOfFile(base + i * block_bytes);
  return nullptr;
}

}  // namespace

char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes) {
  const unsigned long long size = block_bytes;
  HANDLE zeros =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                         static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
  if (zeros == nullptr) return nullptr;
  char* base = nullptr;
  for (int attempt = 0; attempt < 5 && base == nullptr; ++attempt) {
    base = TryMapZeroBlocksThenOne(zeros, zero_blocks, block_bytes);
  }
  CloseHandle(zeros);  // the views keep the section alive
  return base;
}

void UnmapZeroBlocksThenOne(char* base, std::size_t zero_blocks, std::size_t block_bytes) {
  for (std::size_t i = 0; i < zero_blocks; ++i) UnmapViewOfFile(base + i * block_bytes);
  VirtualFree(base + zero_blocks * block_bytes, 0, MEM_RELEASE);
}

bool IsLibraryResident(const char* path) {
  char full_path[MAX_PATH];
  const DWORD length = GetFullPathNameA(path, MAX_PATH, full_path, nullptr);
  return length > 0 && length < MAX_PATH && GetModuleHandleA(full_path) != nullptr;
}

namespace {

struct ThreadTask {
  const std::function<void(int)>* body;
  int index;
};

DWORD WINAPI RunThreadTask(void* argument) {
  const ThreadTask& task = *static_cast<const ThreadTask*>(argument);
  (*task.body)(task.index);
  return 0;
}

}  // namespace

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<ThreadTask> tasks;
  for (int i = 0; i < count; ++i) tasks.push_back({&body, i});
  std::vector<HANDLE> threads;
  for (ThreadTask& task : tasks) {
    const HANDLE thread = CreateThread(nullptr, 0, RunThreadTask, &task, 0, nullptr);
    if (thread == nullptr) std::abort();
    threads.push_back(thread);
  }
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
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

#else

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

char* ReserveInaccessiblePages(std::size_t pages) {
  void* mapping = mmap(nullptr, pages * PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

bool MakeReadWrite(char* address, std::size_t pages) {
  return mprotect(address, pages * PageSize(), PROT_READ | PROT_WRITE) == 0;
}

void ReleasePages(char* address, std::size_t pages) { munmap(address, pages * PageSize()); }

char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes) {
#if defined(__linux__)
  const int zeros = memfd_create("zeros", 0);
  if (zeros == -1) return nullptr;
  if (ftruncate(zeros, static_cast<off_t>(block_bytes)) != 0) {
    close(zeros);
    return nullptr;
  }
  const std::size_t bytes = (zero_blocks + 1) * block_bytes;
  void* reserved =
      mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  char* base = reserved == MAP_FAILED ? nullptr : static_cast<char*>(reserved);
  for (std::size_t i = 0; base != nullptr && i < zero_blocks; ++i) {
    if (mmap(base + i * block_bytes, block_bytes, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
             zeros, 0) == MAP_FAILED) {
      munmap(base, bytes);
      base = nullptr;
    }
  }
  if (base != nullptr && mmap(base + zero_blocks * block_bytes, block_bytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
    munmap(base, bytes);
    base = nullptr;
  }
  close(zeros);  // the mappings keep the memory alive
  return base;
#else
  (void)zero_blocks;
  (void)block_bytes;
  return nullptr;
#endif
}

void UnmapZeroBlocksThenOne(char* base, std::size_t zero_blocks, std::size_t block_bytes) {
  munmap(base, (zero_blocks + 1) * block_bytes);
}

bool IsLibraryResident(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& thread : threads) thread.join();
}

std::size_t HeapBytesInUse() {
#if defined(FPI_TEST_HAS_MALLINFO2)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

#endif

int ScaledCount(int count) {
  const char* setting = std::getenv("FPI_TEST_SCALE_DOWN");
  const long divisor = setting == nullptr ? 1 : std::strtol(setting, nullptr, 10);
  if (divisor <= 1) return count;
  const long scaled = count / divisor;
  return scaled < 1 ? 1 : static_cast<int>(scaled);
}

}  // namespace plug_in_test
