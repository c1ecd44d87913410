#include "mapped_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fpi_host {
namespace {

constexpr std::size_t kPageSize = 4096;

}  // namespace

void MappedFile::PrefetchShowingProgress(const std::function<void(std::uint64_t)>& progress) const {
  for (std::size_t offset = 0; progress && offset < size_; offset += kMappedStretch) {
    Prefetch(offset, kMappedStretch);
    progress(std::min<std::uint64_t>(offset + kMappedStretch, size_));
  }
}

MappedFile::~MappedFile() { Unmap(); }

#if defined(_WIN32)

bool MappedFile::Map(const std::string& path) {
  Unmap();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  const bool is_disk_file = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) != 0;
  // A view of zero bytes cannot be made, and a 32-bit process has no room
  // for a view of 4 GiB or more.
  if (!is_disk_file || size.QuadPart <= 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max()) {
    CloseHandle(file);
    return false;
  }
  const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return false;
  void* const view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // the view keeps the mapping alive
  if (view == nullptr) return false;
  data_ = static_cast<const char*>(view);
  size_ = static_cast<std::size_t>(size.QuadPart);
  return true;
}

void MappedFile::Unmap() noexcept {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::Prefetch(std::size_t offset, std::size_t length) const noexcept {
  if (offset >= size_) return;
  if (length > size_ - offset) length = size_ - offset;
  volatile const char* const bytes = data_;
  for (std::size_t i = offset; i < offset + length; i += kPageSize) static_cast<void>(bytes[i]);
}

// Pages that are not locked leave the working set when unlocked, which is
// what a release asks; the call says they were not locked, as expected.
void MappedFile::Release(std::size_t offset, std::size_t length) const noexcept {
  if (offset >= size_) return;
  if (length > size_ - offset) length = size_ - offset;
  VirtualUnlock(const_cast<char*>(data_) + offset, length);
}

#else

bool MappedFile::Map(const std::string& path) {
  Unmap();
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  const bool is_regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  if (!is_regular || status.st_size <= 0 ||
      static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
    close(descriptor);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  void* const address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  close(descriptor);  // the mapping keeps the file open
  if (address == MAP_FAILED) return false;
  // The plug-in reads it once, front to back: read far ahead, drop behind.
  madvise(address, size, MADV_SEQUENTIAL);
  data_ = static_cast<const char*>(address);
  size_ = size;
  return true;
}

void MappedFile::Unmap() noexcept {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::Prefetch(std::size_t offset, std::size_t length) const noexcept {
  if (offset >= size_) return;
  if (length > size_ - offset) length = size_ - offset;
  const std::size_t start = offset / kPageSize * kPageSize;
#if defined(MADV_POPULATE_READ)
  // One call maps a whole stretch, far cheaper than a fault a page; older
  // kernels refuse it, and the touching below does the same work.
  if (madvise(const_cast<char*>(data_) + start, offset + length - start, MADV_POPULATE_READ) == 0) {
    return;
  }
#endif
  volatile const char* const bytes = data_;
  for (std::size_t i = start; i < offset + length; i += kPageSize) static_cast<void>(bytes[i]);
}

void MappedFile::Release(std::size_t offset, std::size_t length) const noexcept {
  if (offset >= size_) return;
  if (length > size_ - offset) length = size_ - offset;
  // Whole pages only: the ones at either end may hold the neighbours' lines.
  const std::size_t first = (offset + kPageSize - 1) / kPageSize * kPageSize;
  const std::size_t last = (offset + length) / kPageSize * kPageSize;
  if (first < last) madvise(const_cast<char*>(data_) + first, last - first, MADV_DONTNEED);
}

#endif

}  // namespace fpi_host
