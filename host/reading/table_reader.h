// table_reader: text to runs of doubles, the way numpy's loadtxt, pandas and
// the spreadsheets read a table: each line a row, its fields the columns,
// and every column a run of its own. One kind of separator a file, chosen
// by its first line outside quotes: a comma if it holds one, else a
// semicolon, else runs of white space. A field in double quotes may hold the
// separator and "" for a quote. `#` starts a comment; lines beginning with
// `;` at the top are an instrument's preamble. Owns the message of every
// fault in the text.
//
// Must not open, read or map anything, nor keep state beyond one reader:
// the tests and the reader's fuzz target drive it with bytes alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fpi_host {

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
  std::size_t skip_lines = 0;  // lines passed over unread, such as a logger's banner
  bool decimal_comma = false;  // ',' is the decimal mark; only white space and ';' separate
  bool flat = false;           // every number of the input, in reading order, is one run
  // Columns to keep, in this order: a number counted from 1, or a header's
  // name. Empty keeps every column.
  std::vector<std::string> columns;
};

// A run of samples: a view of doubles and the owner of the storage they lie
// in, a vector or a mapped file. Copies share the storage, which nothing
// changes once the run exists.
class SampleRun {
 public:
  SampleRun() = default;
  SampleRun(std::string column, std::vector<double> samples) : column_(std::move(column)) {
    auto stored = std::make_shared<const std::vector<double>>(std::move(samples));
    data_ = stored->data();
    size_ = stored->size();
    owner_ = std::move(stored);
  }
  SampleRun(std::string column, const double* data, std::size_t size,
            std::shared_ptr<const void> owner)
      : column_(std::move(column)), owner_(std::move(owner)), data_(data), size_(size) {}

  // The column's name as read from the header (unchecked bytes), or
  // "column N"; empty when the run is the whole input.
  const std::string& Column() const noexcept { return column_; }
  const double* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }
  // What the heading adds about how the run was read, such as a sound
  // file's sample rate; empty when there is nothing to add.
  const std::string& Detail() const noexcept { return detail_; }
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

 private:
  std::string column_;
  std::string detail_;
  std::shared_ptr<const void> owner_;
  const double* data_ = nullptr;
  std::size_t size_ = 0;
};

// Reads one table a line at a time, each number straight into its column.
// A first line (after comments and skipped lines) whose fields are not all
// numbers is the header naming the columns. A single row without a header,
// or a single column without one, is one run of the whole input, as is
// everything with `flat`. Bad data stops at the first fault, "NAME:LINE:
// ..." naming it: a token that is not a number or lies beyond the range of
// double, an empty field, a quote not closed on its line, a row whose
// field count differs from the first line's. A selected column that does
// not exist, or a run without samples, is bad data too.
class TableReader {
 public:
  // `name` only labels messages. Knowing `line_count`, the lines of the
  // whole input (0: unknown), lets every column be allocated once: growing
  // runs of millions costs more than parsing them, and twice the memory.
  TableReader(std::string name, TextLayout layout, std::size_t line_count);

  // Reads the lines of `text`, which may be any piece of the input that
  // cuts no line: every '\n' ends one, and what follows the last is a line
  // only if it is not empty.
  ReadOutcome ReadLines(std::string_view text);
  // Replaces `runs` by the runs of the table read.
  ReadOutcome Finish(std::vector<SampleRun>& runs);
  std::size_t SampleCount() const noexcept {
    std::size_t count = 0;
    for (const std::vector<double>& column : columns_) count += column.size();
    return count;
  }

 private:
  ReadOutcome ReadTableLine(std::string_view line, std::size_t number);
  ReadOutcome ReadFirstLine(std::string_view line, std::size_t number);
  ReadOutcome ReadRow(std::string_view line, std::size_t number);
  bool StartsTheTableToday(std::string_view next_line) const;
  std::string ColumnName(std::size_t index) const;

  std::string name_;
  TextLayout layout_;
  std::size_t line_count_;
  std::size_t number_ = 0;          // of the last line read
  std::size_t preamble_lines_ = 0;  // the first of them held: it may be a header
  std::string held_line_;
  std::size_t held_number_ = 0;
  char separator_ = '\0';
  std::size_t width_ = 0;  // fields of the first line; 0 until it is read
  std::size_t rows_ = 0;
  std::vector<std::string> names_;  // empty without a header
  std::vector<std::vector<double>> columns_;
  std::string unquoted_;  // a quoted field, its quotes undone
};

// Replaces `runs` by the runs of the table `text`; `name` labels messages.
ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs);

// The messages of faults that the input as a whole shows.
ReadOutcome BadData(std::string message);
ReadOutcome NoSamples(const std::string& name);

}  // namespace fpi_host
