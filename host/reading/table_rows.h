// table_rows: the rows of a table whose shape is decided, each number
// straight into its column. An empty cell is a missing value, counted for
// its column; a line of separators alone is blank. Owns the messages of
// faults inside a row.
//
// Must not decide where the table is or what its columns are: the shape
// says so.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read_outcome.h"
#include "table_shape.h"
#include "text_fields.h"

namespace fpi_host {

// Makes room without writing it: a column grown for rows that threads will
// place in it touches no page until they do, each on its own thread.
// The names are those the standard's allocators must have.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {                     // NOLINT(readability-identifier-naming)
    using other = UnsetAllocator<U>;  // NOLINT(readability-identifier-naming)
  };
  UnsetAllocator() = default;
  template <typename U>
  explicit UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept {  // NOLINT(readability-identifier-naming)
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {  // NOLINT(readability-identifier-naming)
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

using SampleColumn = std::vector<double, UnsetAllocator<double>>;

class TableRows {
 public:
  TableRows() = default;
  // `name` labels messages; with `flat`, every number of every row, in
  // reading order, goes to one column.
  TableRows(std::string name, const TableShape& shape, bool flat);

  // Room for `rows` rows, taken at once.
  void Reserve(std::size_t rows);
  // Reads the lines of `text` as rows, the first of them line `number` + 1;
  // `number` ends as the last one's. Every '\n' ends a line, and what
  // follows the last is one if it is not blank. False at the first fault,
  // which Fault() then says.
  bool ReadLines(std::string_view text, std::size_t& number);
  // Reads one row, its comment and padding taken off; false at a fault.
  bool ReadRow(std::string_view line, std::size_t number);
  const ReadOutcome& Fault() const noexcept { return fault_; }

  // Takes the rows of `later`, read of the lines after these, leaving it
  // empty with its room kept.
  void Join(TableRows& later);
  // Counts in the empty cells and rows of rows read apart, whose samples
  // were placed in these columns.
  void CountIn(const std::vector<std::size_t>& empty_cells, std::size_t rows);
  // Forgets every row read, keeping the room they took.
  void Clear();

  std::size_t Rows() const noexcept { return rows_; }
  // Whether the fault a row stopped at was text where a number belongs.
  bool StoppedAtText() const noexcept { return stopped_at_text_; }
  std::vector<SampleColumn>& Columns() noexcept { return columns_; }
  const std::vector<SampleColumn>& Columns() const noexcept { return columns_; }
  const std::vector<std::size_t>& EmptyCells() const noexcept { return empty_cells_; }
  std::size_t SampleCount() const noexcept;

 private:
  std::string name_;
  char separator_ = ',';
  bool decimal_comma_ = false;
  bool flat_ = false;
  std::size_t width_ = 0;
  std::vector<ColumnUse> uses_;
  std::size_t rows_ = 0;
  bool stopped_at_text_ = false;
  ReadOutcome fault_;
  std::vector<SampleColumn> columns_;
  std::vector<std::size_t> empty_cells_;
  std::string unquoted_;            // a quoted field, its quotes undone
  std::vector<double> row_values_;  // of the row read, until it is known to be whole
  std::vector<unsigned char> row_filled_;

  enum class Quick { kRow, kBlank, kAskReadRow };
  Quick ReadPlainRow(const char*& position, const char* end);
};

// "NAME:LINE: WHAT", the message of a fault on one line.
ReadOutcome BadLine(const std::string& name, std::size_t line, const std::string& what);
ReadOutcome UnclosedQuote(const std::string& name, std::size_t line, std::size_t field);

// "3 fields", "1 field".
std::string CountOf(std::size_t count, const char* what);

}  // namespace fpi_host
