// What the plug-in tests need of the operating system, one implementation
// per platform, so that the test bodies are the same everywhere: pages with
// no access around samples, runs far larger than memory, whether a library
// is still loaded, how much heap is in use, and threads.
#pragma once

#include <cstddef>
#include <functional>

namespace plug_in_test {

std::size_t PageSize();

// `pages` pages of address space that any access faults on; null on failure.
char* ReserveInaccessiblePages(std::size_t pages);
// Makes `pages` pages from `address`, inside a reservation, readable and
// writable.
bool MakeReadWrite(char* address, std::size_t pages);
void ReleasePages(char* address, std::size_t pages);

// `zero_blocks` read-only views of one zero-filled block of `block_bytes`,
// followed by one writable zero block of memory of its own, contiguous: a run
// of doubles far larger than the memory it takes. Null when the address space
// cannot be had.
char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes);
void UnmapZeroBlocksThenOne(char* base, std::size_t zero_blocks, std::size_t block_bytes);

// Whether the library loaded from `path` is still in this process (asked
// without loading it).
bool IsLibraryResident(const char* path);

// Bytes of heap in use by malloc, or 0 where the allocator does not say.
std::size_t HeapBytesInUse();

// Runs body(0) ... body(count - 1) at the same time, each on a thread of its
// own, and returns when all have finished. (The Windows builds use the
// toolchain's native thread model, which has no std::thread.)
void RunOnThreads(int count, const std::function<void(int)>& body);

// `count` divided by the environment variable FPI_TEST_SCALE_DOWN (a whole
// number, 1 when unset or not a positive number), at least 1: the memcheck
// stage of ./test.sh, some fifty times slower than the processor, shortens
// the longest loops with it. The plug-in itself reads no environment.
int ScaledCount(int count);

}  // namespace plug_in_test
