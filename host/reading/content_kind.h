// content_kind: what an input holds, told from its first bytes alone: text,
// a file format known by its signature (sound files, HDF5, MAT-files,
// NumPy arrays, and a few that the host only names), or binary data of no
// known format. Decided before any reader sees the input, so that a
// reader never meets bytes meant for another.
//
// Must not read anything, nor know which formats this build reads
// (format_reader does).
#pragma once

#include <cstddef>
#include <string_view>

namespace fpi_host {

enum class ContentKind {
  kText,
  kUnknownBinary,  // no signature; as text, bytes no text holds
  kWav,
  kRf64,
  kWave64,
  kAiff,
  kCaf,
  kFlac,
  kOgg,
  kAu,
  kHdf5,
  kMatlab5,
  kMatlab73,
  kNpy,
  kZip,
  kGzip,
  kTdms,
  kUtf16,
};

// The library that reads a kind, if any.
enum class FormatFamily { kNone, kSound, kHdf5, kMatlab, kNpy };

// How much of an input's start decides its kind: an HDF5 signature may
// follow a user block of up to 2 KiB. A multiple of 8, so that a head
// read ahead of raw doubles holds whole ones.
inline constexpr std::size_t kHeadSize = 4096;

// The kind of an input whose first bytes are `head`: its first kHeadSize
// bytes, or all of it if shorter. `as_text` when the input is meant as
// text: then weak signatures count too (two or three bytes, such as a
// UTF-16 byte order mark) and so does the share of bytes no text holds;
// otherwise, meant as raw doubles, only a signature of four bytes or more
// tells another format, and anything else is kUnknownBinary.
ContentKind SniffContent(std::string_view head, bool as_text);

// What the kind is, for messages: "a WAV sound file".
std::string_view DescribeContent(ContentKind kind);

FormatFamily FamilyOf(ContentKind kind);

}  // namespace fpi_host
