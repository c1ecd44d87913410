#include "sample_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "display_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace fpi_host {
namespace {

// Marks a table whose fields are separated by runs of white space.
constexpr char kWhiteSpace = '\0';

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

enum class TokenValue { kNumber, kNotANumber, kOutOfRange };

// std::from_chars takes no plus sign, but people write one; a sign after it
// ("+-1") is still not a number.
TokenValue ParseNumber(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (!token.empty() && token.front() == '-') return TokenValue::kNotANumber;
  }
  const char* const end = token.data() + token.size();
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  if (result.ptr != end) return TokenValue::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return TokenValue::kOutOfRange;
  if (result.ec != std::errc()) return TokenValue::kNotANumber;
  return TokenValue::kNumber;
}

// With a decimal comma a point is refused rather than read: in such exports
// it is a thousands separator, and "1.234" meaning 1234 must not pass as
// 1.234.
TokenValue ParseDecimalCommaNumber(std::string_view token, double& value) {
  if (token.find('.') != std::string_view::npos) return TokenValue::kNotANumber;
  if (token.find(',') == std::string_view::npos) return ParseNumber(token, value);
  std::string with_point(token);
  for (char& c : with_point) {
    if (c == ',') c = '.';
  }
  return ParseNumber(with_point, value);
}

// Calls visit(field) for every field of `line`, blanks around it removed,
// until it returns false; returns whether it went through. `line` has no
// blanks at either end. Only a separator other than white space leaves
// empty fields.
template <typename Visitor>
bool ForEachField(std::string_view line, char separator, Visitor&& visit) {
  const std::size_t size = line.size();
  if (separator == kWhiteSpace) {
    std::size_t i = 0;
    while (i < size) {
      const std::size_t start = i;
      while (i < size && !IsBlank(line[i])) ++i;
      if (!visit(line.substr(start, i - start))) return false;
      while (i < size && IsBlank(line[i])) ++i;
    }
    return true;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    const std::size_t length = end == std::string_view::npos ? size - start : end - start;
    if (!visit(TrimBlanks(line.substr(start, length)))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

ReadOutcome BadData(std::string message) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::kBadData;
  outcome.message = std::move(message);
  return outcome;
}

ReadOutcome BadLine(const std::string& name, std::size_t line, const std::string& what) {
  return BadData(name + ":" + std::to_string(line) + ": " + what);
}

std::string Quoted(std::string_view token) { return "'" + SafeInputText(token) + "'"; }

// Spreadsheets quote their header cells.
std::string_view Unquoted(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    return name.substr(1, name.size() - 2);
  }
  return name;
}

bool IsColumnNumber(std::string_view selector) {
  return !selector.empty() &&
         std::all_of(selector.begin(), selector.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one table, line by line, each number straight into its column: no
// second pass over the numbers. Lines may come in pieces of the input, as
// long as no line is cut. Knowing how many lines the input holds lets every
// column be allocated once, since growing runs of millions step by step
// costs more than parsing them, and twice the memory at the moment of
// growth.
class TableReader {
 public:
  TableReader(const std::string& name, const TextLayout& layout, std::size_t line_count)
      : name_(name), layout_(layout), line_count_(line_count) {}

  // Reads the lines of `text`: every '\n' ends one, and what follows the
  // last is a line only if it is not empty.
  ReadOutcome ReadLines(std::string_view text);
  ReadOutcome Finish(std::vector<SampleRun>& runs);

  // How many samples have been read so far.
  std::size_t SampleCount() const {
    std::size_t count = 0;
    for (const std::vector<double>& column : columns_) count += column.size();
    return count;
  }

 private:
  ReadOutcome ReadFirstLine(std::string_view line, std::size_t number);
  ReadOutcome ReadRow(std::string_view line, std::size_t number);
  ReadOutcome BadToken(std::size_t line, TokenValue value, std::string_view token) const;
  std::string ColumnName(std::size_t index) const;

  TokenValue ParseField(std::string_view field, double& value) const {
    return layout_.decimal_comma ? ParseDecimalCommaNumber(field, value)
                                 : ParseNumber(field, value);
  }

  const std::string& name_;
  const TextLayout& layout_;
  std::size_t line_count_;  // 0 when unknown
  std::size_t number_ = 0;  // of the last line read
  char separator_ = kWhiteSpace;
  std::size_t width_ = 0;  // fields of the first line; 0 until it is read
  std::size_t rows_ = 0;
  std::vector<std::string> names_;  // empty without a header
  std::vector<std::vector<double>> columns_;
};

ReadOutcome TableReader::ReadLines(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    if (++number_ == 1 && line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
      line.remove_prefix(kUtf8ByteOrderMark.size());
    }
    if (number_ <= layout_.skip_lines) continue;
    line = TrimBlanks(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    ReadOutcome outcome = width_ == 0 ? ReadFirstLine(line, number_) : ReadRow(line, number_);
    if (outcome.status != ReadStatus::kOk) return outcome;
  }
  return ReadOutcome();
}

// Settles the separator, whether there is a header, and the table's width,
// and allocates the columns for every line still to come.
ReadOutcome TableReader::ReadFirstLine(std::string_view line, std::size_t number) {
  // A quoted header name may hold either mark without separating anything.
  bool has_comma = false;
  bool has_semicolon = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    has_comma = has_comma || (!quoted && c == ',');
    has_semicolon = has_semicolon || (!quoted && c == ';');
  }
  if (layout_.decimal_comma) {
    separator_ = has_semicolon ? ';' : kWhiteSpace;
  } else if (has_comma && has_semicolon) {
    return BadLine(name_, number,
                   "fields separated by both ',' and ';' (decimal commas need --decimal-comma)");
  } else {
    separator_ = has_comma ? ',' : has_semicolon ? ';' : kWhiteSpace;
  }

  // A line with a missing value is a row with a fault, not a header: only a
  // field that reads as no number at all makes one.
  std::vector<std::string_view> fields;
  bool is_header = false;
  ForEachField(line, separator_, [&](std::string_view field) {
    fields.push_back(field);
    double value = 0.0;
    if (!field.empty() && ParseField(field, value) == TokenValue::kNotANumber) is_header = true;
    return true;
  });
  width_ = fields.size();

  // Counting from this line on, the header too: one sample too many is
  // cheaper than a second allocation.
  const std::size_t lines_left = line_count_ >= number ? line_count_ - number + 1 : 0;
  columns_.resize(layout_.flat ? 1 : width_);
  for (std::vector<double>& column : columns_) {
    column.reserve(layout_.flat ? lines_left * width_ : lines_left);
  }
  if (!is_header) return ReadRow(line, number);
  for (const std::string_view field : fields) names_.emplace_back(Unquoted(field));
  return ReadOutcome();
}

ReadOutcome TableReader::ReadRow(std::string_view line, std::size_t number) {
  std::size_t field_count = 0;
  ReadOutcome outcome;
  const bool flat = layout_.flat;
  ForEachField(line, separator_, [&](std::string_view field) {
    const std::size_t index = field_count++;
    if (!flat && index >= width_) return true;  // only counted, for the message
    if (field.empty()) {
      outcome = BadLine(name_, number, "field " + std::to_string(index + 1) + " is empty");
      return false;
    }
    double value = 0.0;
    const TokenValue parsed = ParseField(field, value);
    if (parsed != TokenValue::kNumber) {
      outcome = BadToken(number, parsed, field);
      return false;
    }
    columns_[flat ? 0 : index].push_back(value);
    return true;
  });
  if (outcome.status != ReadStatus::kOk) return outcome;
  if (!flat && field_count != width_) {
    return BadLine(name_, number,
                   std::to_string(field_count) + (field_count == 1 ? " field" : " fields") +
                       ", expected " + std::to_string(width_));
  }
  ++rows_;
  return outcome;
}

ReadOutcome TableReader::BadToken(std::size_t line, TokenValue value,
                                  std::string_view token) const {
  if (value == TokenValue::kOutOfRange)
    return BadLine(name_, line, "out of range: " + Quoted(token));
  std::string hint;
  if (layout_.decimal_comma && token.find('.') != std::string_view::npos) {
    hint = " ('.' is no decimal mark with --decimal-comma)";
  } else if (!layout_.decimal_comma && token.find(',') != std::string_view::npos) {
    hint = " (decimal commas need --decimal-comma)";
  }
  return BadLine(name_, line, "not a number: " + Quoted(token) + hint);
}

std::string TableReader::ColumnName(std::size_t index) const {
  if (index < names_.size() && !names_[index].empty()) return names_[index];
  return "column " + std::to_string(index + 1);
}

ReadOutcome TableReader::Finish(std::vector<SampleRun>& runs) {
  runs.clear();
  if (width_ == 0) return BadData(name_ + ": no samples");

  // One row of numbers, or one column, is a series as it stands; more
  // columns than that are runs of their own.
  const bool whole_input =
      layout_.flat || (layout_.columns.empty() && names_.empty() && (width_ == 1 || rows_ == 1));
  if (whole_input) {
    SampleRun run;
    if (layout_.flat || width_ == 1) {
      run.samples = std::move(columns_.front());
    } else {
      for (const std::vector<double>& column : columns_) run.samples.push_back(column.front());
    }
    if (run.samples.empty()) return BadData(name_ + ": no samples");
    runs.push_back(std::move(run));
    return ReadOutcome();
  }

  std::vector<std::size_t> chosen;
  for (const std::string& selector : layout_.columns) {
    std::size_t index = width_;
    if (IsColumnNumber(selector)) {
      std::size_t column_number = 0;
      const char* const end = selector.data() + selector.size();
      if (std::from_chars(selector.data(), end, column_number).ptr == end && column_number >= 1) {
        index = std::min(column_number - 1, width_);
      }
    } else {
      index = static_cast<std::size_t>(std::find(names_.begin(), names_.end(), selector) -
                                       names_.begin());
      if (names_.empty()) index = width_;
    }
    if (index >= width_) return BadData(name_ + ": no column " + Quoted(selector));
    chosen.push_back(index);
  }
  if (layout_.columns.empty()) {
    for (std::size_t index = 0; index < width_; ++index) chosen.push_back(index);
  }

  if (rows_ == 0) {
    std::string message;
    for (const std::size_t index : chosen) {
      if (!message.empty()) message += "\n";
      message += name_ + ": " + SafeInputText(ColumnName(index)) + ": no samples";
    }
    return BadData(message);
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    SampleRun run;
    run.column = ColumnName(chosen[i]);
    // A column asked for twice is copied; otherwise its samples move.
    std::vector<double>& column = columns_[chosen[i]];
    if (std::find(chosen.begin() + static_cast<std::ptrdiff_t>(i) + 1, chosen.end(), chosen[i]) !=
        chosen.end()) {
      run.samples = column;
    } else {
      run.samples = std::move(column);
    }
    runs.push_back(std::move(run));
  }
  return ReadOutcome();
}

ReadOutcome Unreadable(const std::string& name, int error_number) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::kUnreadable;
  outcome.message = name + ": " + std::strerror(error_number);
  return outcome;
}

std::uint64_t LittleEndianWord(const char* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) {
    word = (word << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return word;
}

ReadOutcome OutOfMemory(const std::string& name, std::size_t samples) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::kOutOfMemory;
  outcome.message = name + ": not enough memory after " + std::to_string(samples) + " samples";
  return outcome;
}

ReadOutcome BadBinarySize(const std::string& name, std::uint64_t size) {
  return BadData(name + ": size of " + std::to_string(size) +
                 " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
}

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

// Opens `path` for reading ("-": standard input, already open) and closes
// what it opened.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    if (path == "-") {
#if defined(_WIN32)
      _setmode(_fileno(stdin), _O_BINARY);
#endif
      file_ = stdin;
    } else {
      errno = 0;
      file_ = std::fopen(path.c_str(), "rb");
      owned_ = true;
    }
    error_ = errno;
  }
  ~InputFile() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::FILE* Get() const { return file_; }
  int OpenError() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
};

// The lines of a regular file, counted a block at a time, or 0 for anything
// else (a pipe cannot be read twice). The file is left at its start.
std::size_t CountLines(const std::string& path, std::FILE* file, std::size_t block_size) {
  std::error_code error;
  if (path == "-" || !std::filesystem::is_regular_file(path, error)) return 0;
  std::vector<char> block(block_size);
  std::size_t lines = 1;
  std::size_t count = 0;
  while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    lines += static_cast<std::size_t>(std::count(block.data(), block.data() + count, '\n'));
  }
  const bool read = std::ferror(file) == 0;
  std::rewind(file);  // also clears the error, for the reading to find again
  return read ? lines : 0;
}

// Reserving the size up front spares large inputs a chain of copies; the
// size is only a hint, the reading itself decides.
std::uint64_t ExpectedFileSize(const std::string& path) {
  std::error_code error;
  if (path == "-") return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// Binary input that cannot be mapped, read into the run's one buffer.
ReadOutcome ReadBinary(const std::string& path, const std::string& name,
                       const ReadProgress& progress, std::vector<double>& samples) {
  InputFile input(path);
  if (input.Get() == nullptr) return Unreadable(name, input.OpenError());
  const std::uint64_t expected = ExpectedFileSize(path) / sizeof(double);
  if (expected > samples.max_size()) throw std::bad_alloc();
  samples.reserve(static_cast<std::size_t>(expected));
  std::vector<char> block(kTextBlockSize);
  std::uint64_t size = 0;
  std::size_t count = 0;
  errno = 0;
  // fread fills every block but the last, so only the end can be cut short.
  while ((count = std::fread(block.data(), 1, block.size(), input.Get())) > 0) {
    size += count;
    if (count % sizeof(double) != 0) break;
    ReadOutcome outcome = ParseBinarySamples(std::string_view(block.data(), count), name, samples);
    if (outcome.status != ReadStatus::kOk) return outcome;
    if (progress) progress(size);
  }
  if (std::ferror(input.Get()) != 0) return Unreadable(name, errno);
  if (size % sizeof(double) != 0) {
    while ((count = std::fread(block.data(), 1, block.size(), input.Get())) > 0) size += count;
    return BadBinarySize(name, size);
  }
  return ReadOutcome();
}

// A binary file mapped in place; false when it cannot be, for the caller to
// read it instead.
bool MapBinary(const std::string& path, const ReadProgress& progress, SampleRun& run,
               ReadOutcome& outcome) {
  if (!kLittleEndian || path == "-") return false;
  auto mapping = std::make_shared<MappedFile>();
  if (!mapping->Map(path)) return false;
  if (mapping->Size() % sizeof(double) != 0) {
    outcome = BadBinarySize(InputDisplayName(path), mapping->Size());
    return true;
  }
  if (progress) {
    for (std::size_t offset = 0; offset < mapping->Size(); offset += kMappedStretch) {
      mapping->Prefetch(offset, kMappedStretch);
      progress(std::min<std::uint64_t>(offset + kMappedStretch, mapping->Size()));
    }
  }
  run.mapping = std::move(mapping);
  return true;
}

}  // namespace

std::string InputDisplayName(const std::string& path) {
  return path == "-" ? std::string(kStandardInputName) : path;
}

ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs) {
  runs.clear();
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  TableReader reader(name, layout, lines);
  ReadOutcome outcome = reader.ReadLines(text);
  if (outcome.status != ReadStatus::kOk) return outcome;
  return reader.Finish(runs);
}

ReadOutcome StreamTextRuns(std::FILE* file, const std::string& name, const TextLayout& layout,
                           std::size_t line_count, std::size_t block_size,
                           const ReadProgress& progress, std::vector<SampleRun>& runs) {
  runs.clear();
  TableReader reader(name, layout, line_count);
  try {
    std::vector<char> block(std::max<std::size_t>(block_size, 1));
    std::size_t carried = 0;  // the start of a line whose end is still to come
    std::uint64_t bytes_read = 0;
    std::size_t count = 0;
    errno = 0;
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
      // A line longer than a block makes the block grow to hold it.
      if (carried == block.size()) block.resize(2 * block.size());
    }
    if (std::ferror(file) != 0) return Unreadable(name, errno);
    ReadOutcome outcome = reader.ReadLines(std::string_view(block.data(), carried));
    if (outcome.status != ReadStatus::kOk) return outcome;
    return reader.Finish(runs);
  } catch (const std::bad_alloc&) {
    runs.clear();
    return OutOfMemory(name, reader.SampleCount());
  } catch (const std::length_error&) {  // more than a vector can hold at all
    runs.clear();
    return OutOfMemory(name, reader.SampleCount());
  }
}

ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples) {
  constexpr std::size_t kSampleSize = sizeof(double);
  static_assert(kSampleSize == sizeof(std::uint64_t), "double is not 64 bits");
  if (bytes.size() % kSampleSize != 0) {
    ReadOutcome outcome;
    outcome.status = ReadStatus::kBadData;
    outcome.message = name + ": size of " + std::to_string(bytes.size()) +
                      " bytes is not a multiple of 8 (binary input holds 64-bit doubles)";
    return outcome;
  }
  // Called a block at a time on input of unknown length: growing by half
  // again at least keeps that linear.
  const std::size_t count = bytes.size() / kSampleSize;
  const std::size_t old_size = samples.size();
  if (samples.capacity() - old_size < count) {
    samples.reserve(std::max(old_size + count, old_size + old_size / 2));
  }
  samples.resize(old_size + count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t word = LittleEndianWord(bytes.data() + i * kSampleSize);
    std::memcpy(&samples[old_size + i], &word, sizeof word);
  }
  return ReadOutcome();
}

ReadOutcome ReadSampleRuns(const std::string& path, SampleFormat format, const TextLayout& layout,
                           std::vector<SampleRun>& runs, const ReadProgress& progress) {
  runs.clear();
  const std::string name = InputDisplayName(path);
  if (format == SampleFormat::kText) {
    InputFile input(path);
    if (input.Get() == nullptr) return Unreadable(name, input.OpenError());
    const std::size_t lines = CountLines(path, input.Get(), kTextBlockSize);
    return StreamTextRuns(input.Get(), name, layout, lines, kTextBlockSize, progress, runs);
  }
  SampleRun run;
  try {
    ReadOutcome outcome;
    if (!MapBinary(path, progress, run, outcome)) {
      outcome = ReadBinary(path, name, progress, run.samples);
    }
    if (outcome.status != ReadStatus::kOk) return outcome;
    if (run.Size() == 0) return BadData(name + ": no samples");
    runs.push_back(std::move(run));
    return outcome;
  } catch (const std::bad_alloc&) {
    runs.clear();
    return OutOfMemory(name, run.samples.size());
  } catch (const std::length_error&) {  // more than a vector can hold at all
    runs.clear();
    return OutOfMemory(name, run.samples.size());
  }
}

}  // namespace fpi_host
