// guarded_pages: memory handed to a plug-in with pages that fault on any
// access around it, so that a read or write past either end shows at once
// rather than corrupting the host: the run buffer of `run` and the
// checks' runs both live in such pages. One implementation per platform.
#pragma once

#include <cstddef>

namespace fpi_host {

std::size_t PageSize();

// `pages` readable and writable pages with an inaccessible page right
// before and right after them: a read or write that strays across either
// end faults. Throws std::bad_alloc when the address space cannot be had.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t pages);
  ~GuardedPages();
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  char* Begin() const noexcept { return base_ + page_size_; }
  char* End() const noexcept { return Begin() + pages_ * page_size_; }
  // From now on a write faults too.
  void MakeReadOnly();

 private:
  std::size_t page_size_;
  std::size_t pages_;
  char* base_;
};

}  // namespace fpi_host
