// table_cells: the lines of a table's head cut into cells by one way of
// reading it (a separator and a decimal mark), each cell empty, a number,
// text, or text that is numbers read another way. What the detection of the
// table's shape weighs.
//
// Must not decide the shape: cells in, no verdict out.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "table_shape.h"

namespace fpi_host {

// kOtherNumber: text here, but a number read another way; it names nothing.
enum class Cell : unsigned char { kEmpty, kNumber, kText, kOtherNumber };

inline bool IsText(Cell cell) { return cell == Cell::kText || cell == Cell::kOtherNumber; }

// A way of reading the head.
struct Candidate {
  char separator;
  bool decimal_comma;
};

// A head line as one candidate cuts it.
struct CutLine {
  std::string_view text;
  bool marker = false;  // begins with ';', as instruments write their settings
  bool broken = false;  // a quote not closed on the line
  bool miscut = false;  // a cell of numbers that another separator or mark reads
  std::vector<Cell> cells;
  std::size_t numbers = 0;
  std::size_t texts = 0;
};

// The non-blank lines of `head` as `candidate` cuts them, their numbers in
// the input into `line_numbers`; a line of empty cells alone (",,,") is
// blank too.
std::vector<CutLine> CutHead(const std::vector<HeadLine>& head, const Candidate& candidate,
                             std::vector<std::size_t>& line_numbers);

// Whether `field` holds numbers however it is read: a number with either
// decimal mark, or one between separators. A header of such names may read
// as a row.
bool ReadsAsNumbers(std::string_view field);

// A units cell: short, no digit, no number: "(ms)", "Volt", "second", "°C".
bool IsUnit(std::string_view field);

// The cells up to the last one filled.
std::size_t FilledWidth(const CutLine& line);

}  // namespace fpi_host
