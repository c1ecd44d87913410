#include "content_kind.h"

#include <array>

namespace fpi_host {
namespace {

using namespace std::string_view_literals;

// A format's mark: `bytes` at `offset`, and `then` at `then_offset` when
// the first mark is shared (RIFF holds WAV and other kinds).
struct Signature {
  ContentKind kind;
  std::size_t offset;
  std::string_view bytes;
  std::size_t then_offset = 0;
  std::string_view then = {};
  bool strong = true;  // four bytes or more: raw doubles almost never start so
};

constexpr std::string_view kHdf5Mark = "\x89HDF\r\n\x1A\n"sv;

const std::array kSignatures = {
    Signature{ContentKind::kWav, 0, "RIFF"sv, 8, "WAVE"sv},
    Signature{ContentKind::kWav, 0, "RIFX"sv, 8, "WAVE"sv},
    Signature{ContentKind::kRf64, 0, "RF64"sv, 8, "WAVE"sv},
    Signature{ContentKind::kRf64, 0, "BW64"sv, 8, "WAVE"sv},
    Signature{ContentKind::kWave64, 0, "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00"sv},
    Signature{ContentKind::kAiff, 0, "FORM"sv, 8, "AIFF"sv},
    Signature{ContentKind::kAiff, 0, "FORM"sv, 8, "AIFC"sv},
    Signature{ContentKind::kCaf, 0, "caff"sv},
    Signature{ContentKind::kFlac, 0, "fLaC"sv},
    Signature{ContentKind::kOgg, 0, "OggS"sv},
    Signature{ContentKind::kAu, 0, ".snd"sv},
    // HDF5 looks for its mark after a user block of 512 bytes or a power
    // of two times that.
    Signature{ContentKind::kHdf5, 0, kHdf5Mark},
    Signature{ContentKind::kHdf5, 512, kHdf5Mark},
    Signature{ContentKind::kHdf5, 1024, kHdf5Mark},
    Signature{ContentKind::kHdf5, 2048, kHdf5Mark},
    Signature{ContentKind::kNpy, 0, "\x93NUMPY"sv},
    Signature{ContentKind::kZip, 0, "PK\x03\x04"sv},
    Signature{ContentKind::kTdms, 0, "TDSm"sv},
    Signature{ContentKind::kGzip, 0, "\x1F\x8B\x08"sv, 0, {}, false},
    Signature{ContentKind::kUtf16, 0, "\xFF\xFE"sv, 0, {}, false},
    Signature{ContentKind::kUtf16, 0, "\xFE\xFF"sv, 0, {}, false},
};

struct KindInfo {
  ContentKind kind;
  std::string_view description;
  FormatFamily family;
};

const std::array kKinds = {
    KindInfo{ContentKind::kText, "text", FormatFamily::kNone},
    KindInfo{ContentKind::kUnknownBinary, "binary data", FormatFamily::kNone},
    KindInfo{ContentKind::kWav, "a WAV sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kRf64, "an RF64 sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kWave64, "a Wave64 sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kAiff, "an AIFF sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kCaf, "a CAF sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kFlac, "a FLAC sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kOgg, "an Ogg sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kAu, "an AU sound file", FormatFamily::kSound},
    KindInfo{ContentKind::kHdf5, "an HDF5 file", FormatFamily::kHdf5},
    KindInfo{ContentKind::kMatlab5, "a MATLAB 5 MAT-file", FormatFamily::kMatlab},
    KindInfo{ContentKind::kMatlab73, "a MATLAB 7.3 MAT-file", FormatFamily::kMatlab},
    KindInfo{ContentKind::kNpy, "a NumPy .npy file", FormatFamily::kNpy},
    KindInfo{ContentKind::kZip, "a ZIP archive (such as .npz or .xlsx)", FormatFamily::kNone},
    KindInfo{ContentKind::kGzip, "gzip-compressed data", FormatFamily::kNone},
    KindInfo{ContentKind::kTdms, "a LabVIEW TDMS file", FormatFamily::kNone},
    KindInfo{ContentKind::kUtf16, "UTF-16 text", FormatFamily::kNone},
};

bool HasAt(std::string_view head, std::size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() && head.substr(offset, bytes.size()) == bytes;
}

// A MAT-file of version 5 or later starts with 116 bytes of text, and says
// its version and byte order at bytes 124 to 127 ("IM" little-endian).
ContentKind MatlabVersion(std::string_view head) {
  if (!HasAt(head, 0, "MATLAB") || head.size() < 128) return ContentKind::kText;
  const bool little = HasAt(head, 126, "IM");
  if (!little && !HasAt(head, 126, "MI")) return ContentKind::kText;
  const unsigned low = static_cast<unsigned char>(head[little ? 124 : 125]);
  const unsigned high = static_cast<unsigned char>(head[little ? 125 : 124]);
  const unsigned version = (high << 8) | low;
  if (version == 0x0100) return ContentKind::kMatlab5;
  return version == 0x0200 ? ContentKind::kMatlab73 : ContentKind::kText;
}

// Whether a text file could hold `byte` between its lines and fields: white
// space, escape (coloured logs) and Ctrl-Z (the end mark of old DOS files).
bool IsTextControl(unsigned char byte) {
  return (byte >= '\t' && byte <= '\r') || byte == 0x1A || byte == 0x1B;
}

// Text from instruments is not always clean: names in a legacy code page,
// NULs padding the start of a line. So only a share of other control bytes
// that no text has, or a head mostly of NULs, tells binary data, as raw
// doubles and random bytes give at once.
bool LooksBinary(std::string_view head) {
  std::size_t odd = 0;
  std::size_t nuls = 0;
  bool in_padding = true;  // among the NULs that start a line
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      ++nuls;
      if (!in_padding) ++odd;
      continue;
    }
    in_padding = byte == '\n' || byte == '\r';
    if ((byte < 0x20 && !IsTextControl(byte)) || byte == 0x7F) ++odd;
  }
  return odd * 16 > head.size() || nuls * 2 > head.size();
}

}  // namespace

ContentKind SniffContent(std::string_view head, bool as_text) {
  head = head.substr(0, kHeadSize);
  // Before HDF5: a 7.3 MAT-file is an HDF5 file behind a MATLAB header.
  if (const ContentKind matlab = MatlabVersion(head); matlab != ContentKind::kText) return matlab;
  for (const Signature& signature : kSignatures) {
    if ((signature.strong || as_text) && HasAt(head, signature.offset, signature.bytes) &&
        HasAt(head, signature.then_offset, signature.then)) {
      return signature.kind;
    }
  }
  if (!as_text) return ContentKind::kUnknownBinary;
  return LooksBinary(head) ? ContentKind::kUnknownBinary : ContentKind::kText;
}

std::string_view DescribeContent(ContentKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info.description;
  }
  return "binary data";
}

FormatFamily FamilyOf(ContentKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info.family;
  }
  return FormatFamily::kNone;
}

}  // namespace fpi_host
