// Reading runs of samples for the host.
//
// Text input is a table, read the way numpy's loadtxt and pandas read one:
// each line is a row and its fields are the columns, and every column is a
// run of its own. A file's fields are separated by one kind of separator,
// chosen by its first line: a comma if it holds one, else a semicolon, else
// runs of white space. White space around a comma or semicolon is padding,
// so header names may hold blanks. `#` starts a comment that ends with the
// line. "nan", "inf" and "infinity" in any letter case, and one leading plus
// sign, are accepted.
// Binary input: little-endian IEEE-754 doubles, eight bytes each, one run.
//
// Files are never held whole: text is read and parsed a block at a time, so
// a text run costs its samples and one block; a binary file is mapped and
// its doubles are used where they lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapped_file.h"

namespace fpi_host {

enum class SampleFormat { kText, kBinary };

enum class ReadStatus {
  kOk,
  kUnreadable,   // the input could not be read at all
  kBadData,      // the input was read, but does not hold a valid run
  kOutOfMemory,  // the input's samples did not fit in memory
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::kOk;
  std::string message;  // why, naming the input, a line each; empty when kOk
};

// How text input is cut into runs.
struct TextLayout {
  std::size_t skip_lines = 0;  // lines passed over unread, such as an instrument's preamble
  bool decimal_comma = false;  // ',' is the decimal mark; only white space and ';' separate
  bool flat = false;           // every number of the input, in reading order, is one run
  // Columns to keep, in this order: a number counted from 1, or a header's
  // name. Empty keeps every column.
  std::vector<std::string> columns;
};

struct SampleRun {
  SampleRun() = default;
  SampleRun(std::string column_name, std::vector<double> values)
      : column(std::move(column_name)), samples(std::move(values)) {}

  // The column's name as read from the header (unchecked bytes), or
  // "column N"; empty when the run is the whole input.
  std::string column;
  std::vector<double> samples;
  // A binary file mapped in place: its doubles are the run and `samples`
  // stays empty.
  std::shared_ptr<const MappedFile> mapping;

  const double* Data() const noexcept {
    return mapping ? reinterpret_cast<const double*>(mapping->Data()) : samples.data();
  }
  std::size_t Size() const noexcept {
    return mapping ? mapping->Size() / sizeof(double) : samples.size();
  }
};

// Told, now and then, how many bytes of the input have been read.
using ReadProgress = std::function<void(std::uint64_t bytes_read)>;

// About how much text is read and parsed at a time.
inline constexpr std::size_t kTextBlockSize = std::size_t{1} << 20;

// The name under which standard input appears in messages and headings.
inline constexpr const char kStandardInputName[] = "<stdin>";

// Replaces `runs` by the runs of the table `text`. `name` only labels
// messages. A first line (after comments and skipped lines) whose fields are
// not all numbers is the header naming the columns. A single row without a
// header, or a single column without one, is one run of the whole input, as
// is everything with `flat`. Bad data stops at the first fault, "NAME:LINE:
// ..." naming it: a token that is not a number or lies beyond the range of
// double, an empty field, a row whose field count differs from the first
// line's. A selected column that does not exist, or a run without samples,
// is bad data too.
ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs);

// Appends the doubles of `bytes` to `samples`; a size that is not a multiple
// of eight is kBadData, naming the input.
ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples);

// Reads text from `file` a block of `block_size` bytes at a time and parses
// it as ParseTextRuns does; `line_count`, when not 0, is how many lines the
// input holds, so that the runs are allocated once.
ReadOutcome StreamTextRuns(std::FILE* file, const std::string& name, const TextLayout& layout,
                           std::size_t line_count, std::size_t block_size,
                           const ReadProgress& progress, std::vector<SampleRun>& runs);

// Reads and parses one input ("-" means standard input) into `runs`;
// binary input ignores `layout` and is one run, which must not be empty.
// A file that cannot be opened is kUnreadable with the system's reason;
// samples beyond the memory to be had are kOutOfMemory,
// "NAME: not enough memory after N samples". `progress`, when set, hears
// of the reading as it goes.
ReadOutcome ReadSampleRuns(const std::string& path, SampleFormat format, const TextLayout& layout,
                           std::vector<SampleRun>& runs, const ReadProgress& progress = {});

// How an input is named in messages: its path, or kStandardInputName.
std::string InputDisplayName(const std::string& path);

}  // namespace fpi_host
