#include "capture_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "mapped_file.h"
#include "parallel_rows.h"
#include "terminal.h"
#include "text_fields.h"

namespace fpi_host {
namespace {

constexpr char kStandardInputArgument[] = "-";
constexpr char kStandardInputName[] = "<stdin>";

// Only on a little-endian processor are a binary file's bytes already the
// doubles; elsewhere they are read and converted, never used in place.
constexpr bool kLittleEndian =
#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    true;
#else
    false;
#endif

// Stretches in which a mapped file is faulted in while progress is shown.
constexpr std::size_t kMappedStretch = std::size_t{32} << 20;

ReadOutcome Unreadable(const std::string& name, int error_number) {
  return {ReadStatus::kUnreadable, name + ": " + std::strerror(error_number), {}};
}

ReadOutcome BadBinarySize(const std::string& name, std::uint64_t size) {
  return BadData(name + ": size of " + std::to_string(size) +
                 " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
}

ReadOutcome OutOfMemory(const std::string& name, std::size_t samples) {
  return {ReadStatus::kOutOfMemory,
          name + ": not enough memory after " + std::to_string(samples) + " samples",
          {}};
}

// Runs `read`; samples beyond what memory, or a vector, can hold end it
// with a message saying how many were read.
template <typename Read, typename Count>
ReadOutcome WithinMemory(const std::string& name, Read&& read, Count&& count) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return OutOfMemory(name, count());
}

// The input open for reading, closed with the pointer if opened here;
// null with `error` set when it cannot be opened.
using InputFile = std::unique_ptr<std::FILE, void (*)(std::FILE*)>;
InputFile OpenInput(const CaptureInput& input, int& error) {
  if (input.is_standard_input) return InputFile(stdin, [](std::FILE*) {});
  errno = 0;
  InputFile file(std::fopen(input.path.c_str(), "rb"), [](std::FILE* f) { std::fclose(f); });
  error = errno;
  return file;
}

// The lines of a regular file, counted a block at a time, or 0 for anything
// else (a pipe cannot be read twice). The file is left at its start.
std::size_t CountLines(const CaptureInput& input, std::FILE* file) {
  if (!input.is_regular_file) return 0;
  std::vector<char> block(kTextBlockSize);
  std::size_t lines = 1;
  std::size_t count = 0;
  while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    lines += CountLineEnds(block.data(), count);
  }
  const bool read = std::ferror(file) == 0;
  std::rewind(file);  // also clears the error, for the reading to find again
  return read ? lines : 0;
}

// Binary input that cannot be mapped, read into one buffer; the size only
// reserves it, the reading itself decides.
ReadOutcome ReadBinary(const CaptureInput& input, const ReadProgress& progress,
                       std::vector<double>& samples) {
  int error = 0;
  const InputFile file = OpenInput(input, error);
  if (file == nullptr) return Unreadable(input.name, error);
  if (input.size / sizeof(double) > samples.max_size()) throw std::bad_alloc();
  samples.reserve(static_cast<std::size_t>(input.size / sizeof(double)));
  std::vector<char> block(kTextBlockSize);
  std::uint64_t size = 0;
  std::size_t count = 0;
  errno = 0;
  // fread fills every block but the last, so only the end can be cut short.
  while ((count = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
    size += count;
    if (count % sizeof(double) != 0) break;
    ParseBinarySamples(std::string_view(block.data(), count), input.name, samples);
    if (progress) progress(size);
  }
  if (std::ferror(file.get()) != 0) return Unreadable(input.name, errno);
  if (size % sizeof(double) != 0) {
    while ((count = std::fread(block.data(), 1, block.size(), file.get())) > 0) size += count;
    return BadBinarySize(input.name, size);
  }
  return samples.empty() ? NoSamples(input.name) : ReadOutcome();
}

// A binary file mapped in place, or null when it cannot be, for the caller
// to read it instead.
std::shared_ptr<const MappedFile> MapBinary(const CaptureInput& input) {
  if (!kLittleEndian || !input.is_regular_file) return nullptr;
  auto mapping = std::make_shared<MappedFile>();
  return mapping->Map(input.path) ? mapping : nullptr;
}

ReadOutcome ReadBinaryRun(const CaptureInput& input, const ReadProgress& progress,
                          std::vector<SampleRun>& runs) {
  if (const std::shared_ptr<const MappedFile> mapping = MapBinary(input)) {
    if (mapping->Size() % sizeof(double) != 0) return BadBinarySize(input.name, mapping->Size());
    for (std::size_t offset = 0; progress && offset < mapping->Size(); offset += kMappedStretch) {
      mapping->Prefetch(offset, kMappedStretch);
      progress(std::min<std::uint64_t>(offset + kMappedStretch, mapping->Size()));
    }
    // The mapping's address is page-aligned, so its doubles are aligned too.
    const auto* const first = reinterpret_cast<const double*>(mapping->Data());
    runs.emplace_back(std::string(), first, mapping->Size() / sizeof(double), mapping);
    return ReadOutcome();
  }
  std::vector<double> samples;
  return WithinMemory(
      input.name,
      [&] {
        ReadOutcome outcome = ReadBinary(input, progress, samples);
        if (outcome.status == ReadStatus::kOk) runs.emplace_back(std::string(), std::move(samples));
        return outcome;
      },
      [&] { return samples.size(); });
}

}  // namespace

ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples) {
  constexpr std::size_t kSampleSize = sizeof(double);
  static_assert(kSampleSize == sizeof(std::uint64_t), "double is not 64 bits");
  if (bytes.size() % kSampleSize != 0) return BadBinarySize(name, bytes.size());
  // Called a block at a time on input of unknown length, which resize
  // grows geometrically.
  const std::size_t count = bytes.size() / kSampleSize;
  const std::size_t old_size = samples.size();
  samples.resize(old_size + count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t word = 0;
    for (std::size_t byte = kSampleSize; byte-- > 0;) {
      word = (word << 8) | static_cast<unsigned char>(bytes[i * kSampleSize + byte]);
    }
    std::memcpy(&samples[old_size + i], &word, sizeof word);
  }
  return ReadOutcome();
}

bool NamesStandardInput(const std::string& argument) { return argument == kStandardInputArgument; }

CaptureInput::CaptureInput(const std::string& argument)
    : is_standard_input(NamesStandardInput(argument)) {
  name = is_standard_input ? kStandardInputName : argument;
  if (is_standard_input) return;
  path = argument;
  std::error_code error;
  is_regular_file = std::filesystem::is_regular_file(path, error);
  const std::uintmax_t file_size = is_regular_file ? std::filesystem::file_size(path, error) : 0;
  size = error ? 0 : file_size;
}

std::vector<CaptureInput> ResolveInputs(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {CaptureInput(kStandardInputArgument)};
  return std::vector<CaptureInput>(arguments.begin(), arguments.end());
}

ReadOutcome StreamTextRuns(std::FILE* file, const std::string& name, const TextLayout& layout,
                           std::size_t line_count, const TextReading& reading,
                           const ReadProgress& progress, std::vector<SampleRun>& runs) {
  runs.clear();
  TableReader reader(name, layout, line_count, reading.head_lines);
  const auto read = [&] {
    std::vector<char> block(std::max<std::size_t>(reading.block_size, 1));
    std::size_t carried = 0;  // the start of a line whose end is still to come
    std::uint64_t bytes_read = 0;
    std::size_t count = 0;
    errno = 0;
    // Past the head, a table of rows is read on every thread asked for; a
    // --flat one stays on this one, its rows of any width in one run.
    const bool on_threads = reading.threads > 1 && !layout.flat;
    while ((count = std::fread(block.data() + carried, 1, block.size() - carried, file)) > 0) {
      bytes_read += count;
      if (progress) progress(bytes_read);
      const std::size_t filled = carried + count;
      // Only the new bytes can hold a line end: the carried ones hold none.
      const char* const data = block.data();
      std::size_t lines_end = filled;
      while (lines_end > carried && data[lines_end - 1] != '\n') --lines_end;
      if (lines_end == carried) {
        carried = filled;
      } else {
        ReadOutcome outcome = reader.ReadLines(std::string_view(data, lines_end));
        if (outcome.status != ReadStatus::kOk) return outcome;
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(lines_end),
                  block.begin() + static_cast<std::ptrdiff_t>(filled), block.begin());
        carried = filled - lines_end;
      }
      if (on_threads && reader.Decided()) {
        ReadOutcome outcome =
            ReadRowsOnThreads(file, std::string(block.data(), carried), reader, reading.threads - 1,
                              reading.block_size, bytes_read, progress);
        return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
      }
      // A line longer than a block makes the block grow to hold it.
      if (carried == block.size()) {
        ReadOutcome outcome = reader.ExpectLine(carried);
        if (outcome.status != ReadStatus::kOk) return outcome;
        block.resize(2 * block.size());
      }
    }
    if (std::ferror(file) != 0) return Unreadable(name, errno);
    ReadOutcome outcome = reader.ReadLines(std::string_view(block.data(), carried));
    return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
  };
  ReadOutcome outcome = WithinMemory(name, read, [&] { return reader.SampleCount(); });
  if (outcome.status == ReadStatus::kOutOfMemory) runs.clear();
  return outcome;
}

// A text file mapped in place, read on `threads` threads: its lines counted
// a stretch at a time, each given back once counted, then its head read
// here until the table's shape is decided, and its rows past the head on
// the threads, as views of the mapping.
ReadOutcome ReadMappedText(const MappedFile& mapping, const std::string& name,
                           const TextLayout& layout, std::size_t threads,
                           const ReadProgress& progress, std::vector<SampleRun>& runs) {
  std::size_t lines = 1;
  for (std::size_t offset = 0; offset < mapping.Size(); offset += kMappedStretch) {
    const std::size_t length = std::min(kMappedStretch, mapping.Size() - offset);
    mapping.Prefetch(offset, length);
    lines += CountLineEnds(mapping.Data() + offset, length);
    mapping.Release(offset, length);
  }
  TableReader reader(name, layout, lines);
  const auto read = [&] {
    const std::string_view text(mapping.Data(), mapping.Size());
    std::size_t offset = 0;
    while (offset < text.size() && !reader.Decided()) {
      const std::size_t line_end =
          text.find('\n', std::min(offset + kTextBlockSize, text.size()) - 1);
      const std::size_t next = line_end == text.npos ? text.size() : line_end + 1;
      ReadOutcome outcome = reader.ReadLines(text.substr(offset, next - offset));
      if (outcome.status != ReadStatus::kOk) return outcome;
      offset = next;
      if (progress) progress(offset);
    }
    if (offset < text.size()) {
      ReadOutcome outcome =
          ReadRowsOnThreads(mapping, offset, reader, threads - 1, kTextBlockSize, progress);
      if (outcome.status != ReadStatus::kOk) return outcome;
    }
    return reader.Finish(runs);
  };
  ReadOutcome outcome = WithinMemory(name, read, [&] { return reader.SampleCount(); });
  if (outcome.status == ReadStatus::kOutOfMemory) runs.clear();
  return outcome;
}

ReadOutcome ReadCapture(const CaptureInput& input, SampleFormat format, const TextLayout& layout,
                        std::vector<SampleRun>& runs, const ReadProgress& progress,
                        std::size_t threads) {
  runs.clear();
  if (format == SampleFormat::kBinary) return ReadBinaryRun(input, progress, runs);
  MappedFile mapping;
  if (threads > 1 && !layout.flat && input.is_regular_file && mapping.Map(input.path)) {
    return ReadMappedText(mapping, input.name, layout, threads, progress, runs);
  }
  int error = 0;
  const InputFile file = OpenInput(input, error);
  if (file == nullptr) return Unreadable(input.name, error);
  TextReading reading;
  reading.threads = threads;
  return StreamTextRuns(file.get(), input.name, layout, CountLines(input, file.get()), reading,
                        progress, runs);
}

ReadOutcome SniffCapture(const CaptureInput& input, const TextLayout& layout, TableShape& shape,
                         bool& detected) {
  int error = 0;
  const InputFile file = OpenInput(input, error);
  if (file == nullptr) return Unreadable(input.name, error);
  std::string head(kTextBlockSize, '\0');
  errno = 0;
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  if (std::ferror(file.get()) != 0) return Unreadable(input.name, errno);
  const bool whole_input = std::feof(file.get()) != 0;
  if (!whole_input) head.resize(head.rfind('\n') + 1);  // no line cut short
  return SniffTableShape(head, whole_input, input.name, layout, shape, detected);
}

std::vector<ReadOutcome> ReadAllCaptures(const std::vector<CaptureInput>& inputs,
                                         SampleFormat format, const TextLayout& layout,
                                         std::size_t threads, bool quiet,
                                         std::vector<NamedRun>& runs,
                                         std::vector<std::string>& notices) {
  std::uint64_t total_bytes = 0;
  for (const CaptureInput& input : inputs) total_bytes += input.size;
  const bool show_progress =
      !quiet && StandardErrorIsTerminal() && total_bytes > kProgressThresholdBytes;
  ProgressLine progress(stderr, show_progress);
  const ReadProgress report = [&progress](std::uint64_t bytes_read) {
    progress.Update(bytes_read);
  };
  std::vector<ReadOutcome> failures;
  std::vector<SampleRun> input_runs;
  for (const CaptureInput& input : inputs) {
    progress.Start(input.name, input.size);
    ReadOutcome outcome = ReadCapture(input, format, layout, input_runs,
                                      show_progress ? report : ReadProgress(), threads);
    progress.Clear();
    std::size_t samples = 0;
    for (const SampleRun& run : input_runs) samples += run.Size();
    const auto keep = [&] {
      for (SampleRun& run : input_runs) runs.push_back({input.name, std::move(run)});
      return ReadOutcome();
    };
    if (!outcome.notice.empty()) notices.push_back(std::move(outcome.notice));
    if (outcome.status == ReadStatus::kOk)
      outcome = WithinMemory(input.name, keep, [&] { return samples; });
    if (outcome.status != ReadStatus::kOk) failures.push_back(std::move(outcome));
  }
  return failures;
}

}  // namespace fpi_host
