/*
 * Classifies the cells of a table's head for one candidate way of reading it. CutHead cuts each
 * head line with ForEachField, marks each cell empty, number or text, and marks text that IsMiscut
 * finds to be numbers read another way. It counts numbers and texts per line and drops lines that
 * hold only empty cells. ReadsAsNumbers, IsUnit and FilledWidth are smaller tests on single fields
 * and cut lines.
 */
#include "table_cells.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "text_fields.h"

namespace fpi_host {
namespace {

constexpr std::size_t kLongestUnit = 16;

Cell Classify(std::string_view field, bool decimal_comma) {
  if (field.empty()) return Cell::kEmpty;
  double value = 0.0;
  // Only the kind of token counts here; `value` is not used.
  const TokenValue parsed = ParseField(field, decimal_comma, value);
  // A number beyond double's range is still a number: the row reader says so.
  return parsed == TokenValue::kNotANumber ? Cell::kText : Cell::kNumber;
}

// Text that is numbers read another way: "1,5" where the mark is a point,
// "1," cut by blanks out of "1, 2", "5;2.5" cut by commas out of "1,5;2.5".
// A line holding such a cell is not this candidate's to read.
bool IsMiscut(std::string_view field, const Candidate& candidate) {
  // The other decimal mark comes first: "1,5" read with a point mark is text, but with a comma
  // mark it is 1.5.
  if (Classify(field, !candidate.decimal_comma) == Cell::kNumber) return true;
  for (const char other : {',', ';', '\t'}) {
    // The candidate's own separator is never a piece boundary, nor is ',' when it is the decimal
    // mark.
    if (other == candidate.separator || (other == ',' && candidate.decimal_comma)) continue;
    for (std::size_t start = 0, end = 0; end != std::string_view::npos; start = end + 1) {
      end = field.find(other, start);
      // A field holding no `other` at all is not split by it: it was already tried whole.
      if (end == std::string_view::npos && start == 0) break;
      const std::string_view piece =
          field.substr(start, end == std::string_view::npos ? end : end - start);
      // For "5;2.5" with ',' as separator, cutting at ';' gives "5", a number, so the field is
      // miscut.
      if (Classify(TrimBlanks(piece), candidate.decimal_comma) == Cell::kNumber) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<CutLine> CutHead(const std::vector<HeadLine>& head, const Candidate& candidate,
                             std::vector<std::size_t>& line_numbers) {
  std::vector<CutLine> lines;
  std::string unquoted;
  for (const HeadLine& line : head) {
    CutLine cut;
    cut.text = line.text;
    cut.marker = line.text.front() == ';';
    cut.broken = ForEachField(line.text, candidate.separator, unquoted, [&](std::string_view f) {
                   cut.cells.push_back(Classify(f, candidate.decimal_comma));
                   if (cut.cells.back() == Cell::kText && IsMiscut(f, candidate)) {
                     cut.cells.back() = Cell::kOtherNumber;
                     cut.miscut = true;
                   }
                   return true;
                 }) != 0;
    cut.numbers =
        static_cast<std::size_t>(std::count(cut.cells.begin(), cut.cells.end(), Cell::kNumber));
    cut.texts = static_cast<std::size_t>(std::count_if(cut.cells.begin(), cut.cells.end(), IsText));
    // A line whose cells are all empty is blank, unless a quote is left open on it.
    if (cut.numbers + cut.texts == 0 && !cut.broken) continue;
    lines.push_back(std::move(cut));
    line_numbers.push_back(line.number);
  }
  return lines;
}

bool ReadsAsNumbers(std::string_view field) {
  // Read as if separated by blanks with a point mark, IsMiscut then tries the comma mark and
  // cutting at ',', ';' and tab.
  return Classify(field, false) == Cell::kNumber || IsMiscut(field, {kWhiteSpace, false});
}

bool IsUnit(std::string_view field) {
  double value = 0.0;
  return !field.empty() && field.size() <= kLongestUnit &&
         std::none_of(field.begin(), field.end(),
                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
         ParseField(field, false, value) == TokenValue::kNotANumber;
}

std::size_t FilledWidth(const CutLine& line) {
  std::size_t width = line.cells.size();
  while (width > 0 && line.cells[width - 1] == Cell::kEmpty) --width;
  return width;
}

}  // namespace fpi_host
