// What the plug-in tests need of the operating system, one implementation
// per platform, so that the test bodies are the same everywhere: runs far
// larger than memory here; guard pages, whether a library is still loaded,
// how much heap is in use and threads from the host, which needs them too.
#pragma once

#include <cstddef>

#include "check_platform.h"
#include "guarded_pages.h"
#include "threads.h"

namespace plug_in_test {

using fpi_host::GuardedPages;
using fpi_host::HeapBytesInUse;
using fpi_host::IsLibraryResident;
using fpi_host::RunOnThreads;

// `zero_blocks` read-only views of one zero-filled block of `block_bytes`,
// followed by one writable zero block of memory of its own, contiguous: a run
// of doubles far larger than the memory it takes. Null when the address space
// cannot be had.
char* MapZeroBlocksThenOne(std::size_t zero_blocks, std::size_t block_bytes);
void UnmapZeroBlocksThenOne(char* base, std::size_t zero_blocks, std::size_t block_bytes);

// `count` divided by the environment variable FPI_TEST_SCALE_DOWN (a whole
// number, 1 when unset or not a positive number), at least 1: the memcheck
// stage of ./test.sh, some fifty times slower than the processor, shortens
// the longest loops with it. The plug-in itself reads no environment.
int ScaledCount(int count);

}  // namespace plug_in_test
