/*
 * Takes the inputs whose head shows something other than what was asked for, and either reads them
 * or refuses them in one message. ReadApart checks its refusals in a fixed order, finds the kind's
 * row in kFamilies, and then OpenArrays opens it. HDF5 and MAT-files are opened by path. Sound
 * files and NumPy arrays are first brought whole into memory by LoadWhole. The chosen runs are
 * then drawn from the opened ArrayFile. The same kFamilies table also writes the --version lines.
 */
#include "format_reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "array_file.h"
#include "mapped_file.h"
#include "npy_reader.h"
#if defined(FPI_HAVE_SNDFILE)
#include "sound_file_reader.h"
#endif
#if defined(FPI_HAVE_HDF5)
#include "hdf5_reader.h"
#endif
#if defined(FPI_HAVE_MATIO)
#include "matlab_reader.h"
#endif

namespace fpi_host {
namespace {

// One row per family this code knows, present whether or not it was built, so that refusals and
// --version can name a missing library; `version` is null for NumPy and for families not built.
struct Family {
  const char* formats;  // for --version
  const char* library;  // "" for the project's own reader
  const char* noun;     // what --column names in it
  std::string (*version)();
  FormatFamily family;
  bool built;
  // Read through the library from a named file, not from bytes in memory.
  bool by_path;
};

// The order of these rows is the order in which ReadableFormatsText lists them; NumPy needs no
// library and is always built.
const Family kFamilies[] = {
    {"NumPy .npy", "", "column", nullptr, FormatFamily::kNpy, true, false},
#if defined(FPI_HAVE_SNDFILE)
    {"sound files", "libsndfile", "channel", SoundLibraryVersion, FormatFamily::kSound, true,
     false},
#else
    {"sound files", "libsndfile", "channel", nullptr, FormatFamily::kSound, false, false},
#endif
#if defined(FPI_HAVE_HDF5)
    {"HDF5", "HDF5", "dataset", Hdf5LibraryVersion, FormatFamily::kHdf5, true, true},
#else
    {"HDF5", "HDF5", "dataset", nullptr, FormatFamily::kHdf5, false, true},
#endif
#if defined(FPI_HAVE_MATIO)
    {"MAT-files 5 and 7.3", "matio", "variable", MatlabLibraryVersion, FormatFamily::kMatlab, true,
     true},
#else
    {"MAT-files 5 and 7.3", "matio", "variable", nullptr, FormatFamily::kMatlab, false, true},
#endif
};

// Null for kinds whose family is kNone, such as ZIP, gzip, TDMS or UTF-16 text.
const Family* FindFamily(FormatFamily family) {
  for (const Family& known : kFamilies) {
    if (known.family == family) return &known;
  }
  return nullptr;
}

// A whole input in memory, and what keeps it there.
struct WholeInput {
  std::string_view bytes;
  // Keeps alive whatever `bytes` points into (the mapping or the string), for as long as the
  // reader holds it.
  std::shared_ptr<const void> owner;
};

// A regular file mapped, as binary captures are; anything else, or a file
// that cannot be mapped, read: its head from `head`, the rest from `file`.
ReadOutcome LoadWhole(const CaptureInput& input, std::string_view head, std::FILE* file,
                      const ReadProgress& progress, WholeInput& whole) {
  // Shared so that the mapping itself can become the owner in WholeInput.
  auto mapping = std::make_shared<MappedFile>();
  // Standard input and pipes are not regular files and fall through to reading, as does a file
  // that fails to map.
  if (input.is_regular_file && mapping->Map(input.path)) {
    mapping->PrefetchShowingProgress(progress);
    whole = {std::string_view(mapping->Data(), mapping->Size()), mapping};
    return ReadOutcome();
  }
  // The head has already been taken from `file`, so it goes first and the rest is appended after
  // it.
  auto bytes = std::make_shared<std::string>(head);
  std::string block(kTextBlockSize, '\0');
  std::size_t count = 0;
  // Cleared so that the reason given to Unreadable is the one left by fread, not a stale value.
  errno = 0;
  while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    bytes->append(block, 0, count);
    if (progress) progress(bytes->size());
  }
  // fread returns 0 both at end of input and on error; ferror tells which.
  if (std::ferror(file) != 0) {
    return Unreadable(input.name, errno);
  }
  whole = {*bytes, bytes};
  return ReadOutcome();
}

// The file of arrays in `input`, of a `family` this build reads, or null
// with `failure` set.
std::unique_ptr<ArrayFile> OpenArrays(const CaptureInput& input, ContentKind kind,
                                      const Family& family, std::string_view head, std::FILE* file,
                                      const ReadProgress& progress, ReadOutcome& failure) {
  const std::string_view description = DescribeContent(kind);
  // By-path families here are HDF5 and MAT-files; they are reached only when built, because
  // ReadApart refuses the others first.
  if (family.by_path) {
    if (!input.is_regular_file) {
      failure = BadData(input.name + ": " + std::string(description) +
                        ", which fpi_host reads from a named file only, not from standard input "
                        "or a pipe");
      return nullptr;
    }
#if defined(FPI_HAVE_HDF5)
    if (family.family == FormatFamily::kHdf5) return OpenHdf5File(input.path, input.name, failure);
#endif
#if defined(FPI_HAVE_MATIO)
    if (family.family == FormatFamily::kMatlab) {
      return OpenMatlabFile(input.path, description, input.name, failure);
    }
#endif
  }
  WholeInput whole;
  failure = LoadWhole(input, head, file, progress, whole);
  if (failure.status != ReadStatus::kOk) return nullptr;
#if defined(FPI_HAVE_SNDFILE)
  if (family.family == FormatFamily::kSound) {
    return OpenSoundFile(whole.bytes, std::move(whole.owner), description, input.name, failure);
  }
#endif
  // The only by-bytes family left at this point is NumPy.
  return OpenNpyArray(whole.bytes, std::move(whole.owner), input.name, failure);
}

}  // namespace

// In text mode only kText stays with capture_input; in binary mode only kUnknownBinary does; any
// recognised format, in either mode, is read or refused here.
bool ReadsApart(ContentKind kind, SampleFormat format) {
  return kind != (format == SampleFormat::kText ? ContentKind::kText : ContentKind::kUnknownBinary);
}

ReadOutcome ReadApart(const CaptureInput& input, ContentKind kind, SampleFormat format,
                      std::string_view head, std::FILE* file,
                      const std::vector<std::string>& columns, const ReadProgress& progress,
                      std::size_t& samples_read, std::vector<SampleRun>& runs) {
  const std::string described = input.name + ": " + std::string(DescribeContent(kind));
  // In binary mode kUnknownBinary never reaches here, so this case is always text mode seeing
  // non-text, hence the hint to use --binary.
  if (kind == ContentKind::kUnknownBinary) {
    return BadData(described + ", not text; for raw doubles use --binary");
  }
  const Family* const family = FindFamily(FamilyOf(kind));
  const bool built = family != nullptr && family->built;
  // A known format given with --binary; the hint to drop --binary is given only when this build
  // could then read it.
  if (format == SampleFormat::kBinary) {
    return BadData(described + ", not raw doubles" + (built ? "; read it without --binary" : ""));
  }
  if (family == nullptr) return BadData(described + ", which fpi_host does not read");
  if (!built) {
    return BadData(described + "; this build does not read it (built without " + family->library +
                   ")");
  }
  // Files read by path move the progress line as their samples come; the
  // others move it while they are brought into memory.
  ReadTally tally(family->by_path ? progress : ReadProgress(), input.size, samples_read);
  ReadOutcome failure;
  const std::unique_ptr<ArrayFile> arrays =
      OpenArrays(input, kind, *family, head, file, progress, failure);
  if (arrays == nullptr) return failure;
  // Picks from the opened file the runs that `columns` names, using the family's noun in its
  // messages.
  return ReadChosenRuns(*arrays, columns, input.name, family->noun, tally, runs);
}

// For example, a build with only libsndfile gives "Reads: text tables, raw doubles (--binary),
// NumPy .npy, sound files (...)" and "Built without: HDF5, MAT-files 5 and 7.3 (matio)". HDF5 gets
// no parenthesis because its library name equals its format name.
std::string ReadableFormatsText() {
  std::string reads = "Reads: text tables, raw doubles (--binary)";
  std::string lacks;
  for (const Family& family : kFamilies) {
    if (family.built) {
      reads += std::string(", ") + family.formats;
      if (family.version != nullptr) reads += " (" + family.version() + ")";
    } else {
      const std::string library = family.library;
      lacks += (lacks.empty() ? "Built without: " : ", ") + std::string(family.formats) +
               (library != family.formats ? " (" + library + ")" : "");
    }
  }
  // With every family built, the result is the single "Reads:" line.
  return reads + "\n" + (lacks.empty() ? "" : lacks + "\n");
}

}  // namespace fpi_host
