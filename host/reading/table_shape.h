// table_shape: where the table of numbers lies in a text, and what each of
// its columns holds, decided once from the head of the input. Instruments
// write their settings, a title or units above the table, columns of dates
// or events beside it, and leave cells empty; the shape says which lines
// and columns are samples, so that the row reader reads only those.
//
// Must not read rows past the head, nor hold the text: lines in, a shape
// out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fpi_host {

// A line of the head: its number in the input (from 1) and its text without
// comment and padding; blank lines are not given.
struct HeadLine {
  std::size_t number = 0;
  std::string_view text;
};

enum class ColumnUse : unsigned char {
  kSamples,  // numbers, and empty cells that are missing values
  kText,     // text all along, such as a date or an event's name: left out, and said so
  kUnused,   // empty throughout, or settings beside the first rows: left out
};

struct TableShape {
  char separator = ',';  // or kWhiteSpace
  bool decimal_comma = false;
  std::size_t header_line = 0;      // naming the columns; 0 for none
  std::size_t units_line = 0;       // under the header; 0 for none
  std::size_t body_line = 0;        // the first row; every line before it is passed over
  std::size_t width = 0;            // fields of every row
  std::vector<std::string> header;  // the header's fields, unchanged
  std::vector<std::string> names;   // a column's name with its unit; empty: unnamed
  std::vector<ColumnUse> uses;      // by column, `width` of them
};

// The shape in which every line of `head` from the body on is a row of
// numbers, and every line above it a header, a units row or a preamble that
// no row could be; nothing when no such shape exists. With `decimal_comma`
// the decimal mark is ',' whatever the numbers show.
std::optional<TableShape> DetectTableShape(const std::vector<HeadLine>& head, bool decimal_comma);

// Whether any line of `head` but a ';' line holds a number, in any range, by
// any separator: a head without one is no table at all.
bool HoldsAnyNumber(const std::vector<HeadLine>& head);

}  // namespace fpi_host
