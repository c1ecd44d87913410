/*
 * Reserves address space with no access at all, then opens every page except the first and the
 * last. A GuardedPages object therefore owns pages + 2 pages, of which only the middle ones can be
 * used. Each platform supplies the same four helpers: reserve, make read-write, make read-only and
 * release. The class is written once on top of them.
 */
#include "guarded_pages.h"

#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fpi_host {

#if defined(_WIN32)

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

namespace {

char* ReserveInaccessiblePages(std::size_t pages) {
  return static_cast<char*>(VirtualAlloc(nullptr, pages * PageSize(), MEM_RESERVE, PAGE_NOACCESS));
}

bool MakeReadWrite(char* address, std::size_t pages) {
  return VirtualAlloc(address, pages * PageSize(), MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

bool MakeReadOnly(char* address, std::size_t pages) {
  DWORD previous = 0;
  return VirtualProtect(address, pages * PageSize(), PAGE_READONLY, &previous) != 0;
}

// MEM_RELEASE needs size 0 and frees the whole reservation from its base, so the page count is not
// used.
void ReleasePages(char* address, std::size_t /*pages*/) { VirtualFree(address, 0, MEM_RELEASE); }

}  // namespace

#else

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

namespace {

char* ReserveInaccessiblePages(std::size_t pages) {
  void* mapping = mmap(nullptr, pages * PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

bool MakeReadWrite(char* address, std::size_t pages) {
  return mprotect(address, pages * PageSize(), PROT_READ | PROT_WRITE) == 0;
}

bool MakeReadOnly(char* address, std::size_t pages) {
  return mprotect(address, pages * PageSize(), PROT_READ) == 0;
}

void ReleasePages(char* address, std::size_t pages) { munmap(address, pages * PageSize()); }

}  // namespace

#endif

GuardedPages::GuardedPages(std::size_t pages)
    : page_size_(PageSize()), pages_(pages), base_(ReserveInaccessiblePages(pages + 2)) {
  if (base_ != nullptr && !MakeReadWrite(Begin(), pages_)) {
    // The reservation is given back before the throw, so a failed constructor keeps nothing.
    ReleasePages(base_, pages_ + 2);
    base_ = nullptr;
  }
  if (base_ == nullptr) throw std::bad_alloc();
}

// The constructor throws rather than leave base_ null, so each object releases a real reservation.
GuardedPages::~GuardedPages() { ReleasePages(base_, pages_ + 2); }

void GuardedPages::MakeReadOnly() {
  // Failure is reported as std::bad_alloc, the same as in the constructor.
  if (!fpi_host::MakeReadOnly(Begin(), pages_)) throw std::bad_alloc();
}

}  // namespace fpi_host
