// check_platform: what the conformance checks need of the operating system,
// one implementation per platform: whether a library is still in the
// process, the heap, memory and handles the process holds, and on 32-bit
// Windows a call with the stack pointer off its usual alignment (threads
// are common/threads').
//
// Must not know what a plug-in is or decide what a check concludes: it
// only gives the checks their tools and measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace fpi_host {

// Whether the library loaded from `path` is still in this process (asked
// without loading it).
bool IsLibraryResident(const char* path);

// Bytes of heap in use, or 0 where the allocator does not say (under a
// sanitizer, for one).
std::size_t HeapBytesInUse();

// Bytes of memory the process holds as its own, however it was taken: the
// heap, blocks an allocator maps apart from it, pages mapped directly.
// Nothing where the system does not say, or under a sanitizer.
std::optional<std::size_t> PrivateMemoryBytes();

// Handles (file descriptors on POSIX) the process holds open, or nothing
// where the system does not say.
std::optional<std::size_t> OpenHandleCount();

#if defined(_WIN32) && defined(__i386__)
// Calls `function` with the 4-byte argument slots `args` (first argument
// first) on a stack whose pointer, at the call, lies `offset` bytes below a
// 16-byte boundary: what a 32-bit Windows caller, which keeps only 4-byte
// alignment, may hand a plug-in. Returns what the function leaves in eax.
std::uintptr_t CallWithStackOffset(const void* function, const std::uintptr_t* args,
                                   std::uint32_t count, std::uint32_t offset);
#endif

}  // namespace fpi_host
