/*
 * Opens each input, a file or standard input, reads a head to tell what it holds, and sends it
 * down one of three roads: a reader that works apart for formats it knows, 64-bit little-endian
 * doubles mapped or read in blocks, or text read from a mapping on threads or streamed.
 * ReadAllCaptures drives ReadCapture over every input, shares one progress line among them and
 * collects notices and failures rather than stopping at the first. Each input's runs join the
 * named list only under WithinMemory, so running out of memory names the input. After sniffing, a
 * regular file is rewound, while a pipe hands its head on to the reader.
 */
#include "capture_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "content_kind.h"
#include "format_reader.h"
#include "mapped_file.h"
#include "terminal.h"
#include "text_input.h"

namespace fpi_host {
namespace {

constexpr char kStandardInputArgument[] = "-";
constexpr char kStandardInputName[] = "<stdin>";

// 20 bytes, for example, give "NAME: size of 20 bytes is not a multiple of 8 ...".
ReadOutcome BadBinarySize(const std::string& name, std::uint64_t size) {
  return BadData(name + ": size of " + std::to_string(size) +
                 " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
}

// The input open for reading, closed with the pointer if opened here;
// null with `error` set when it cannot be opened.
using InputFile = std::unique_ptr<std::FILE, void (*)(std::FILE*)>;
// Standard input gets a deleter that does nothing, so it is never closed; errno is read right
// after fopen so the caller can say why the file did not open.
InputFile OpenInput(const CaptureInput& input, int& error) {
  if (input.is_standard_input) return InputFile(stdin, [](std::FILE*) {});
  errno = 0;
  InputFile file(std::fopen(input.path.c_str(), "rb"), [](std::FILE* f) { std::fclose(f); });
  error = errno;
  return file;
}

// The input's first `size` bytes or fewer, read before any reader sees it.
ReadOutcome ReadHead(std::FILE* file, const std::string& name, std::size_t size,
                     std::string& head) {
  // fread's count trims the head, so a short head means the input ended sooner or a read failed,
  // which ferror tells apart.
  head.assign(size, '\0');
  errno = 0;
  head.resize(std::fread(head.data(), 1, head.size(), file));
  return std::ferror(file) != 0 ? Unreadable(name, errno) : ReadOutcome();
}

// Binary input that cannot be mapped, read into one buffer after the
// `head` already read from it; the size only reserves it, the reading
// itself decides.
ReadOutcome ReadBinary(const CaptureInput& input, std::FILE* file, std::string_view head,
                       const ReadProgress& progress, std::vector<double>& samples) {
  // Checked before the cast to size_t; the reservation only saves growth, and the reading decides
  // how much is kept.
  if (input.size / sizeof(double) > samples.max_size()) throw std::bad_alloc();
  samples.reserve(static_cast<std::size_t>(input.size / sizeof(double)));
  // The head holds whole doubles, unless it is the whole input.
  std::uint64_t size = head.size();
  // A head that is not a multiple of 8 skips both this and the block loop, so the size check below
  // reports it.
  if (size % sizeof(double) == 0) ParseBinarySamples(head, input.name, samples);
  std::vector<char> block(kTextBlockSize);
  std::size_t count = 0;
  errno = 0;
  // fread fills every block but the last, so only the end can be cut short.
  while (size % sizeof(double) == 0 &&
         (count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    size += count;
    // fread fills each block but the last, so a block not a multiple of 8 ends the input's whole
    // doubles.
    if (count % sizeof(double) != 0) break;
    ParseBinarySamples(std::string_view(block.data(), count), input.name, samples);
    if (progress) progress(size);
  }
  if (std::ferror(file) != 0) return Unreadable(input.name, errno);
  if (size % sizeof(double) != 0) {
    while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) size += count;
    return BadBinarySize(input.name, size);
  }
  return samples.empty() ? NoSamples(input.name) : ReadOutcome();
}

// A binary file mapped in place, or null when it cannot be, for the caller
// to read it instead.
std::shared_ptr<const MappedFile> MapBinary(const CaptureInput& input) {
  // A mapping's bytes are taken as native doubles, so mapping is tried only on a little-endian
  // host and for a regular file.
  if (!kLittleEndian || !input.is_regular_file) return nullptr;
  auto mapping = std::make_shared<MappedFile>();
  return mapping->Map(input.path) ? mapping : nullptr;
}

ReadOutcome ReadBinaryRun(const CaptureInput& input, std::FILE* file, std::string_view head,
                          const ReadProgress& progress, std::vector<SampleRun>& runs) {
  if (const std::shared_ptr<const MappedFile> mapping = MapBinary(input)) {
    if (mapping->Size() % sizeof(double) != 0) return BadBinarySize(input.name, mapping->Size());
    mapping->PrefetchShowingProgress(progress);
    // The mapping's address is page-aligned, so its doubles are aligned too.
    const auto* const first = reinterpret_cast<const double*>(mapping->Data());
    // The run takes the mapping along with the pointer and the count of doubles.
    runs.emplace_back(std::string(), first, mapping->Size() / sizeof(double), mapping);
    return ReadOutcome();
  }
  std::vector<double> samples;
  // WithinMemory is given the samples read so far, for its message if memory runs out.
  return WithinMemory(
      input.name,
      [&] {
        ReadOutcome outcome = ReadBinary(input, file, head, progress, samples);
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
  // 12 bytes, say, are rejected whole, and nothing is appended.
  if (bytes.size() % kSampleSize != 0) return BadBinarySize(name, bytes.size());
  // Called a block at a time on input of unknown length, which resize
  // grows geometrically.
  const std::size_t count = bytes.size() / kSampleSize;
  const std::size_t old_size = samples.size();
  samples.resize(old_size + count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t word = 0;
    // Bytes go from the eighth down to the first, so the first ends lowest: 01 followed by seven
    // 00 bytes gives the word 1, whatever the host's byte order; memcpy then takes its bits as a
    // double.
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
  // Standard input keeps an empty path and a size of 0.
  name = is_standard_input ? kStandardInputName : argument;
  if (is_standard_input) return;
  path = argument;
  std::error_code error;
  is_regular_file = std::filesystem::is_regular_file(path, error);
  // Only a regular file is sized; an error in either call leaves the size 0.
  const std::uintmax_t file_size = is_regular_file ? std::filesystem::file_size(path, error) : 0;
  size = error ? 0 : file_size;
}

std::vector<CaptureInput> ResolveInputs(const std::vector<std::string>& arguments) {
  // No arguments means reading standard input.
  if (arguments.empty()) return {CaptureInput(kStandardInputArgument)};
  return std::vector<CaptureInput>(arguments.begin(), arguments.end());
}

ReadOutcome ReadCapture(const CaptureInput& input, SampleFormat format, const TextLayout& layout,
                        std::vector<SampleRun>& runs, const ReadProgress& progress,
                        std::size_t threads) {
  // Cleared first, since ReadAllCaptures reuses the vector for every input.
  runs.clear();
  int error = 0;
  const InputFile file = OpenInput(input, error);
  if (file == nullptr) return Unreadable(input.name, error);
  // What the input holds is told by its head, before any reader sees it.
  std::string head;
  if (ReadOutcome outcome = ReadHead(file.get(), input.name, kHeadSize, head);
      outcome.status != ReadStatus::kOk) {
    return outcome;
  }
  const ContentKind kind = SniffContent(head, format == SampleFormat::kText);
  if (ReadsApart(kind, format)) {
    std::size_t samples = 0;
    const auto read = [&] {
      return ReadApart(input, kind, format, head, file.get(), layout.columns, progress, samples,
                       runs);
    };
    return WithinMemory(input.name, read, [&] { return samples; });
  }
  // A file is read again from its start; a pipe hands on what was read.
  if (input.is_regular_file) {
    std::rewind(file.get());
    head.clear();
  }
  if (format == SampleFormat::kBinary)
    return ReadBinaryRun(input, file.get(), head, progress, runs);
  TextReading reading;
  reading.threads = threads;
  ReadOutcome outcome;
  // Threads are used only for a regular file, whose path can be mapped; when ReadMappedText
  // returns false, the text is streamed instead.
  const bool on_threads = threads > 1 && input.is_regular_file;
  if (on_threads &&
      ReadMappedText(input.path, input.name, layout, reading, progress, runs, outcome)) {
    return outcome;
  }
  // Lines are counted only for a regular file; a pipe gives 0.
  const std::size_t lines = input.is_regular_file ? CountLines(file.get()) : 0;
  return StreamTextRuns(file.get(), input.name, layout, lines, reading, progress, runs, head);
}

ReadOutcome SniffCapture(const CaptureInput& input, const TextLayout& layout, TableShape& shape,
                         bool& detected) {
  int error = 0;
  const InputFile file = OpenInput(input, error);
  if (file == nullptr) return Unreadable(input.name, error);
  std::string head;
  // Sniffing reads a head of kTextBlockSize bytes, not kHeadSize.
  if (ReadOutcome outcome = ReadHead(file.get(), input.name, kTextBlockSize, head);
      outcome.status != ReadStatus::kOk) {
    return outcome;
  }
  const ContentKind kind = SniffContent(head, true);
  if (ReadsApart(kind, SampleFormat::kText)) {
    return BadData(input.name + ": " + std::string(DescribeContent(kind)) + ", not a table");
  }
  // End of file reached means the head holds the whole input.
  const bool whole_input = std::feof(file.get()) != 0;
  // The head ends at its last line break; with none, rfind's npos plus 1 wraps to 0 and the head
  // becomes empty.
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
  // Progress shows only when not quiet, with standard error a terminal and the inputs' sizes
  // together above kProgressThresholdBytes.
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
    // An empty ReadProgress when progress is hidden, so no reader reports anything.
    ReadOutcome outcome = ReadCapture(input, format, layout, input_runs,
                                      show_progress ? report : ReadProgress(), threads);
    progress.Clear();
    // The samples are counted before the runs are moved, for WithinMemory's message.
    std::size_t samples = 0;
    for (const SampleRun& run : input_runs) samples += run.Size();
    const auto keep = [&] {
      for (SampleRun& run : input_runs) runs.push_back({input.name, std::move(run)});
      return ReadOutcome();
    };
    // A notice is kept even when the read failed.
    if (!outcome.notice.empty()) notices.push_back(std::move(outcome.notice));
    if (outcome.status == ReadStatus::kOk)
      outcome = WithinMemory(input.name, keep, [&] { return samples; });
    // A failed input is kept for the report, and the remaining inputs are still read.
    if (outcome.status != ReadStatus::kOk) failures.push_back(std::move(outcome));
  }
  return failures;
}

}  // namespace fpi_host
