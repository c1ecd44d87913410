// table_reader: text to runs of doubles, the way numpy's loadtxt, pandas and
// the spreadsheets read a table, and the way an instrument's export needs:
// each line a row, its fields the columns, and every column of numbers a
// run of its own. Where the table lies (a preamble of settings above it, a
// header and units row, columns of text or of nothing beside it, the
// separator and the decimal mark) is decided once from the head of the
// input (table_shape); a head that no such shape explains is read by its
// first line, as plain tables always were. A field in double quotes may
// hold the separator and "" for a quote; `#` starts a comment. Owns the
// message of every fault in the text.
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

#include "read_outcome.h"
#include "table_rows.h"
#include "table_shape.h"

namespace fpi_host {

// How text input is cut into runs.
struct TextLayout {
  std::size_t skip_lines = 0;  // lines passed over unread, such as a logger's banner
  bool decimal_comma = false;  // ',' is the decimal mark; only white space, tabs and ';' separate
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
  SampleRun(std::string column, std::vector<double> samples)
      : SampleRun(std::move(column), Stored(std::move(samples))) {}
  // Columns of another allocator, such as a table's SampleColumn; never a
  // braced list of samples, which is the vector's above.
  template <typename Allocator>
  SampleRun(std::string column, std::vector<double, Allocator> samples)
      : SampleRun(std::move(column), Stored(std::move(samples))) {}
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
  template <typename Samples>
  static std::shared_ptr<const Samples> Stored(Samples samples) {
    return std::make_shared<const Samples>(std::move(samples));
  }
  template <typename Samples>
  SampleRun(std::string column, std::shared_ptr<const Samples> stored)
      : SampleRun(std::move(column), stored->data(), stored->size(), stored) {}

  std::string column_;
  std::string detail_;
  std::shared_ptr<const void> owner_;
  const double* data_ = nullptr;
  std::size_t size_ = 0;
};

// Reads one table a line at a time, each number straight into its column.
// The lines of the head are kept until the table's shape is decided, then
// read as rows like every line after them. A single row without a header,
// or a single column without one, is one run of the whole input, as is
// everything with `flat`. An empty cell is a missing value, left out of its
// run and counted in the run's detail. Bad data stops at the first fault,
// "NAME:LINE: ..." naming it: a token that is not a number or lies beyond
// the range of double, a quote not closed on its line, a row whose field
// count differs from the table's. A selected column that does not exist or
// holds text, or a run without samples, is bad data too.
// The lines, at most, that a table's shape is decided from; their bytes are
// bounded too, to 256 KiB.
inline constexpr std::size_t kHeadLines = 4096;

class TableReader {
 public:
  // `name` only labels messages. Knowing `line_count`, the lines of the
  // whole input (0: unknown), lets every column be allocated once: growing
  // runs of millions costs more than parsing them, and twice the memory.
  // The shape is decided from the first `head_lines` lines at most.
  TableReader(std::string name, TextLayout layout, std::size_t line_count,
              std::size_t head_lines = kHeadLines);

  // Reads the lines of `text`, which may be any piece of the input that
  // cuts no line: every '\n' ends one, and what follows the last is a line
  // only if it is not empty.
  ReadOutcome ReadLines(std::string_view text);
  // Told that the next line is at least `length` bytes long: one beyond the
  // head's bound ends the head, so that the lines before it are read.
  ReadOutcome ExpectLine(std::size_t length);
  // Decides the shape from the lines read so far, if it is not decided yet:
  // `at_end` says they are the whole input.
  ReadOutcome DecideShape(bool at_end);
  // Replaces `runs` by the runs of the table read.
  ReadOutcome Finish(std::vector<SampleRun>& runs);
  // The table's shape, once decided; whether it was detected rather than
  // read by the first line.
  const TableShape& Shape() const noexcept { return shape_; }
  bool Detected() const noexcept { return detected_; }
  bool Decided() const noexcept { return decided_; }
  const std::string& Name() const noexcept { return name_; }
  // The number of the last line read.
  std::size_t LineNumber() const noexcept { return number_; }
  // Rows of the decided shape, read apart from this reader's, and joined to
  // its rows after them.
  TableRows NewRows() const { return TableRows(name_, shape_, layout_.flat); }
  void JoinRows(TableRows& rows) { rows_.Join(rows); }
  TableRows& Rows() noexcept { return rows_; }
  std::size_t SampleCount() const noexcept { return rows_.SampleCount(); }

 private:
  void KeepInHead(std::string_view line, std::size_t number);
  ReadOutcome ShapeByFirstLine(const std::vector<HeadLine>& head, bool at_end);
  ReadOutcome ReadFirstLine(std::string_view line, std::size_t number);
  void StartRows(std::size_t first_row);
  ReadOutcome ChooseColumns(std::vector<std::size_t>& chosen) const;
  std::string ColumnName(std::size_t index) const;

  std::string name_;
  TextLayout layout_;
  std::size_t line_count_;
  std::size_t head_lines_;
  std::size_t number_ = 0;  // of the last line read
  bool decided_ = false;
  bool detected_ = false;
  std::string head_text_;  // the head's lines, end to end, until the shape is decided
  std::vector<std::size_t> head_ends_;
  std::vector<std::size_t> head_numbers_;
  bool head_has_table_line_ = false;
  std::size_t preamble_lines_ = 0;  // ';' lines before the table, when read by its first line
  TableShape shape_;
  TableRows rows_;
};

// The shape of the table whose head is `text` (all of the input when
// `whole_input`), as the reader decides it; `name` labels messages.
ReadOutcome SniffTableShape(std::string_view text, bool whole_input, const std::string& name,
                            const TextLayout& layout, TableShape& shape, bool& detected);

// Replaces `runs` by the runs of the table `text`; `name` labels messages.
ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs);

}  // namespace fpi_host
