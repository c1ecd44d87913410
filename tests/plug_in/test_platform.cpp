/*
 * Builds a long run of doubles that costs little memory by mapping one zero-filled block many
 * times in a row, followed by one private writable block, and releases it again; it also scales
 * loop counts by an environment setting. On Windows a page-file-backed section is mapped view by
 * view into a range found by reserving and then releasing it; on Linux a memfd of one block is
 * mapped over an inaccessible reservation; other systems get null. The unmap call must be given
 * the same counts as the map call.
 */
#include "test_platform.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plug_in_test {

#if defined(_WIN32)

namespace {

// Views cannot be placed inside a reservation: find a free range by
// reserving and releasing it, then map into it view by view. Another thread
// could take part of the range meanwhile, so the caller tries again.
char* TryMapZeroBlocksThenOne(HANDLE zeros, std::size_t zero_blocks, std::size_t block_bytes) {
  // One block more than the zero views, for the writable last block: 3 zero blocks of 64 KiB give
  // 256 KiB.
  const std::size_t bytes = (zero_blocks + 1) * block_bytes;
  char* const base = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
  if (base == nullptr) return nullptr;
  // Released at once, since views cannot be mapped inside a reservation; only the address is kept.
  VirtualFree(base, 0, MEM_RELEASE);
  std::size_t mapped = 0;
  for (; mapped < zero_blocks; ++mapped) {
    // Every view maps offset 0 of the same section, so all blocks share one set of zero pages;
    // each view address must be a multiple of the allocation granularity, so block_bytes must be
    // too.
    if (MapViewOfFileEx(zeros, FILE_MAP_READ, 0, 0, block_bytes, base + mapped * block_bytes) ==
        nullptr) {
      break;
    }
  }
  char* const last = base + zero_blocks * block_bytes;
  // The last block is private and committed read-write, so writes to it never reach the shared
  // zero section.
  if (mapped == zero_blocks &&
      VirtualAlloc(last, block_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) == last) {
    return base;
  }
  // Only the views actually made are removed; when the last block could not be had, nothing else
  // is left to release.
  for (std::size_t i = 0; i < mapped; ++i) UnmapViewOfFile(base + i * block_bytes);
  return nullptr;
}

}  // namespace

char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes) {
  // The section size is given as high and low 32-bit halves.
  const unsigned long long size = block_bytes;
  HANDLE zeros =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                         static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
  if (zeros == nullptr) return nullptr;
  char* base = nullptr;
  // Each failed attempt may be another thread taking part of the range, so the whole search is
  // repeated up to five times.
  for (int attempt = 0; attempt < 5 && base == nullptr; ++attempt) {
    base = TryMapZeroBlocksThenOne(zeros, zero_blocks, block_bytes);
  }
  CloseHandle(zeros);  // the views keep the section alive
  return base;
}

void UnmapZeroBlocksThenOne(char* base, std::size_t zero_blocks, std::size_t block_bytes) {
  for (std::size_t i = 0; i < zero_blocks; ++i) UnmapViewOfFile(base + i * block_bytes);
  // A release with size 0 frees the whole allocation made at that address, which is the last block
  // alone.
  VirtualFree(base + zero_blocks * block_bytes, 0, MEM_RELEASE);
}

#else

char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes) {
#if defined(__linux__)
  // A memory file of one block; every zero view maps its offset 0, so they all share the same
  // pages.
  const int zeros = memfd_create("zeros", 0);
  if (zeros == -1) return nullptr;
  if (ftruncate(zeros, static_cast<off_t>(block_bytes)) != 0) {
    close(zeros);
    return nullptr;
  }
  const std::size_t bytes = (zero_blocks + 1) * block_bytes;
  // The inaccessible reservation holds the whole range, so the MAP_FIXED mappings below replace
  // parts of it rather than whatever else lives in the process.
  void* reserved =
      mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  char* base = reserved == MAP_FAILED ? nullptr : static_cast<char*>(reserved);
  for (std::size_t i = 0; base != nullptr && i < zero_blocks; ++i) {
    if (mmap(base + i * block_bytes, block_bytes, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
             zeros, 0) == MAP_FAILED) {
      // One munmap removes the reservation together with the views already placed in it.
      munmap(base, bytes);
      base = nullptr;
    }
  }
  // Anonymous private memory, so the last block is writable and its own.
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
  // The range was one contiguous reservation, so a single munmap removes every part of it.
  munmap(base, (zero_blocks + 1) * block_bytes);
}

#endif

int ScaledCount(int count) {
  const char* setting = std::getenv("FPI_TEST_SCALE_DOWN");
  // strtol gives 0 for text that is not a number; that, negatives and 1 all leave the count
  // unchanged.
  const long divisor = setting == nullptr ? 1 : std::strtol(setting, nullptr, 10);
  if (divisor <= 1) return count;
  // A count of 1000 with a setting of 50 gives 20; a count of 10 gives 0, raised to 1 below.
  const long scaled = count / divisor;
  return scaled < 1 ? 1 : static_cast<int>(scaled);
}

}  // namespace plug_in_test
