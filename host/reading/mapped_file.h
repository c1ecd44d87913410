// A file's bytes seen in place, read-only, through the system's file
// mapping: large captures are handed on where they lie rather than copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fpi_host {

// Stretches in which a mapped file is faulted in while progress is shown,
// or counted and given back.
inline constexpr std::size_t kMappedStretch = std::size_t{32} << 20;

// Only on a little-endian processor are a file's little-endian numbers
// already in place; elsewhere they are read and converted.
inline constexpr bool kLittleEndian =
#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    true;
#else
    false;
#endif

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the whole regular file at `path`. Returns false, leaving the result
  // unmapped, for anything that cannot be mapped: no such file, a pipe or a
  // device, an empty file, or one too large for the address space (on
  // 32-bit Windows, for one view). The caller then reads it the ordinary
  // way, which also gives the system's reason for a file that cannot be
  // opened.
  bool Map(const std::string& path);

  const char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }

  // Faults the pages of [offset, offset + length) in, so that the time a
  // cold file takes to come from the disk can be shown as reading.
  void Prefetch(std::size_t offset, std::size_t length) const noexcept;
  // The whole file so, a stretch at a time, each told to `progress` as the
  // bytes read so far; nothing without a `progress` to tell.
  void PrefetchShowingProgress(const std::function<void(std::uint64_t)>& progress) const;

  // Lets the system take back the pages of [offset, offset + length) that
  // are read and done with: they stay mapped, to be read again from the
  // file if asked for, but no longer count as the process's memory.
  void Release(std::size_t offset, std::size_t length) const noexcept;

  void Unmap() noexcept;

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace fpi_host
