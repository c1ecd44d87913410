#include "table_shape.h"

#include <algorithm>
#include <cctype>

#include "table_cells.h"
#include "text_fields.h"

namespace fpi_host {
namespace {

// In the order that settles a tie: today's reading of a plain table first
// (a comma, a semicolon, white space), then tabs that leave empty cells,
// then decimal commas, which only win where the numbers show them.
constexpr Candidate kCandidates[] = {{',', false},  {';', false}, {kWhiteSpace, false},
                                     {'\t', false}, {';', true},  {kWhiteSpace, true},
                                     {'\t', true}};

// One candidate's reading of the head: the body, the columns' uses, and the
// lines above the body.
class ShapeFinder {
 public:
  ShapeFinder(const std::vector<HeadLine>& head, const Candidate& candidate, char first_separator,
              bool forced_decimal_comma)
      : candidate_(candidate),
        first_separator_(first_separator),
        forced_decimal_comma_(forced_decimal_comma),
        lines_(CutHead(head, candidate, numbers_)) {}

  bool Find();
  long Score() const noexcept { return score_; }
  // A header as wide as the rows: white space does not cut its names apart.
  bool HeaderFits() const noexcept {
    return header_ == kNone || lines_[header_].cells.size() == shape_.width;
  }
  TableShape Shape() const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  bool IsRowLike(const CutLine& line) const {
    return !line.marker && !line.broken && line.numbers > 0 && line.cells.size() == shape_.width;
  }
  bool IsBodyRow(const CutLine& line, const std::vector<bool>& samples) const;
  bool CanName(const CutLine& line) const;
  bool IsUnitsRow(const CutLine& line) const;
  bool UnitsMatch(const CutLine& header, const CutLine& units) const;
  void FindHeader();

  Candidate candidate_;
  char first_separator_;              // the table's first line shows, as a plain table's
  bool forced_decimal_comma_;         // asked for, not seen
  std::vector<std::size_t> numbers_;  // of the lines, in the input
  std::vector<CutLine> lines_;
  TableShape shape_;
  std::size_t body_ = 0;  // the body's first line, in lines_
  std::size_t header_ = kNone;
  std::size_t units_ = kNone;
  std::size_t last_sample_ = 0;  // the last column of samples
  long score_ = 0;
};

bool ShapeFinder::IsBodyRow(const CutLine& line, const std::vector<bool>& samples) const {
  if (!IsRowLike(line)) return false;
  bool number = false;
  for (std::size_t c = 0; c < samples.size(); ++c) {
    if (samples[c] && IsText(line.cells[c])) return false;
    number = number || (samples[c] && line.cells[c] == Cell::kNumber);
  }
  return number;
}

// The body is the table's last stretch of rows: the head ends inside it. Its
// rows are as wide as the last, and the columns of samples are those that
// hold numbers and no text in its lower half, where settings written beside
// the first rows have ended. Going up, the body ends at a line with text
// where the samples are.
bool ShapeFinder::Find() {
  const std::size_t n = lines_.size();
  if (n == 0) return false;
  shape_.width = lines_.back().cells.size();
  if (!IsRowLike(lines_.back())) return false;
  std::size_t block = n - 1;
  while (block > 0 && IsRowLike(lines_[block - 1])) --block;

  const std::size_t width = shape_.width;
  std::vector<bool> steady_number(width), steady_text(width);
  for (std::size_t k = block + (n - block) / 2; k < n; ++k) {
    for (std::size_t c = 0; c < width; ++c) {
      steady_number[c] = steady_number[c] || lines_[k].cells[c] == Cell::kNumber;
      steady_text[c] = steady_text[c] || IsText(lines_[k].cells[c]);
    }
  }
  std::vector<bool> samples(width);
  for (std::size_t c = 0; c < width; ++c) samples[c] = steady_number[c] && !steady_text[c];
  if (!IsBodyRow(lines_.back(), samples)) return false;
  body_ = n - 1;
  while (body_ > block && IsBodyRow(lines_[body_ - 1], samples)) --body_;

  std::vector<bool> body_number(width), body_text(width);
  for (std::size_t k = body_; k < n; ++k) {
    for (std::size_t c = 0; c < width; ++c) {
      body_number[c] = body_number[c] || lines_[k].cells[c] == Cell::kNumber;
      body_text[c] = body_text[c] || IsText(lines_[k].cells[c]);
    }
  }
  shape_.uses.assign(width, ColumnUse::kUnused);
  for (std::size_t c = 0; c < width; ++c) {
    if (samples[c] || (body_number[c] && !body_text[c])) {
      shape_.uses[c] = ColumnUse::kSamples;
      last_sample_ = c;
    } else if (steady_text[c]) {
      // Text where numbers were is a number gone wrong, not a column of text.
      if (body_number[c]) return false;
      shape_.uses[c] = ColumnUse::kText;
    }
  }

  // A single column shows no separator: it is the one the table's first
  // line shows, as a plain table's always was. Nor does it show a decimal
  // comma: "1,5" may as well be two numbers of a comma's.
  if (width == 1 && (candidate_.decimal_comma || candidate_.separator != first_separator_)) {
    return false;
  }
  for (std::size_t k = body_; k < n; ++k) {
    if (lines_[k].miscut) return false;
  }

  FindHeader();
  // A line of numbers alone above the body belongs to no preamble: the
  // table is broken, not found.
  for (std::size_t k = 0; k < body_; ++k) {
    const CutLine& line = lines_[k];
    if (k != header_ && k != units_ && !line.marker && line.numbers > 0 && line.texts == 0) {
      return false;
    }
  }
  for (std::size_t k = body_; k < n; ++k) {
    for (std::size_t c = 0; c < width; ++c) {
      if (shape_.uses[c] == ColumnUse::kSamples && lines_[k].cells[c] == Cell::kNumber) ++score_;
      if (shape_.uses[c] == ColumnUse::kText && IsText(lines_[k].cells[c])) --score_;
    }
  }
  return true;
}

// A header names the samples: text over one of their columns at least.
bool ShapeFinder::CanName(const CutLine& line) const {
  if (line.marker || line.broken || line.cells.size() <= last_sample_) return false;
  for (std::size_t c = 0; c < shape_.width; ++c) {
    if (shape_.uses[c] == ColumnUse::kSamples && line.cells[c] == Cell::kText) return true;
  }
  return false;
}

bool ShapeFinder::IsUnitsRow(const CutLine& line) const {
  if (!CanName(line)) return false;
  std::size_t unclosed = 0;
  const std::vector<std::string> fields = SplitFields(line.text, candidate_.separator, unclosed);
  for (std::size_t c = 0; c < shape_.uses.size(); ++c) {
    if (shape_.uses[c] == ColumnUse::kSamples && (c >= fields.size() || !IsUnit(fields[c]))) {
      return false;
    }
  }
  return true;
}

// A units row gives a unit to every column the header names, but to those
// of the body that hold no samples.
bool ShapeFinder::UnitsMatch(const CutLine& header, const CutLine& units) const {
  for (std::size_t c = 0; c < FilledWidth(header); ++c) {
    const bool unitless = c < shape_.width && shape_.uses[c] != ColumnUse::kSamples;
    if (c >= units.cells.size() || (units.cells[c] == Cell::kEmpty && !unitless)) return false;
  }
  return true;
}

// The header is the line right above the body; a units row may stand
// between them. A line shaped like the settings above it (as many cells
// filled) is one of them, not a header over units.
void ShapeFinder::FindHeader() {
  if (body_ == 0) return;
  const std::size_t above = body_ - 1;
  const CutLine& line = lines_[above];
  if (line.marker) {
    // A single ';' line as wide as the rows names them, as it always has.
    const auto markers =
        std::count_if(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(body_),
                      [](const CutLine& l) { return l.marker; });
    char separator = kWhiteSpace;
    const bool as_ever = ChooseSeparator(line.text, forced_decimal_comma_, separator) &&
                         separator == candidate_.separator &&
                         candidate_.decimal_comma == forced_decimal_comma_;
    if (markers == 1 && as_ever && !line.broken && line.cells.size() == shape_.width) {
      header_ = above;
    }
    return;
  }
  if (above > 0 && IsUnitsRow(line) && CanName(lines_[above - 1]) &&
      UnitsMatch(lines_[above - 1], line)) {
    const std::size_t header = above - 1;
    if (header == 0 || lines_[header - 1].marker ||
        FilledWidth(lines_[header - 1]) != FilledWidth(lines_[header])) {
      header_ = header;
      units_ = above;
      return;
    }
  }
  if (CanName(line)) header_ = above;
}

TableShape ShapeFinder::Shape() const {
  TableShape shape = shape_;
  shape.separator = candidate_.separator;
  shape.decimal_comma = candidate_.decimal_comma;
  shape.body_line = numbers_[body_];
  std::size_t unclosed = 0;
  std::vector<std::string> units;
  if (header_ != kNone) {
    shape.header_line = numbers_[header_];
    shape.header = SplitFields(lines_[header_].text, candidate_.separator, unclosed);
  }
  if (units_ != kNone) {
    shape.units_line = numbers_[units_];
    units = SplitFields(lines_[units_].text, candidate_.separator, unclosed);
  }
  shape.names.resize(shape.width);
  for (std::size_t c = 0; c < shape.width; ++c) {
    std::string& name = shape.names[c];
    if (c < shape.header.size()) name = shape.header[c];
    if (c >= units.size() || !IsUnit(units[c])) continue;
    if (name.empty()) name = "column " + std::to_string(c + 1);
    const char open = units[c].front();
    name += open == '(' || open == '[' ? " " + units[c] : " (" + units[c] + ")";
  }
  return shape;
}

}  // namespace

std::optional<TableShape> DetectTableShape(const std::vector<HeadLine>& head, bool decimal_comma) {
  bool has[256] = {};
  for (const HeadLine& line : head) {
    for (const char c : line.text) has[static_cast<unsigned char>(c)] = true;
  }
  const auto first = std::find_if(head.begin(), head.end(),
                                  [](const HeadLine& line) { return line.text.front() != ';'; });
  char first_separator = ',';
  if (first == head.end() || !ChooseSeparator(first->text, decimal_comma, first_separator)) {
    first_separator = '\n';  // no candidate's
  }
  std::optional<TableShape> best;
  long best_score = 0;
  bool best_fits = false;
  for (const Candidate& candidate : kCandidates) {
    const auto separator = static_cast<unsigned char>(candidate.separator);
    if (candidate.decimal_comma != decimal_comma &&
        (decimal_comma || !has[static_cast<unsigned char>(',')]))
      continue;
    if (separator != kWhiteSpace && !has[separator]) continue;
    ShapeFinder finder(head, candidate, first_separator, decimal_comma);
    if (!finder.Find()) continue;
    const bool wins = !best || finder.Score() > best_score ||
                      (finder.Score() == best_score && finder.HeaderFits() && !best_fits);
    if (!wins) continue;
    best = finder.Shape();
    best_score = finder.Score();
    best_fits = finder.HeaderFits();
  }
  return best;
}

bool HoldsAnyNumber(const std::vector<HeadLine>& head) {
  for (const Candidate& candidate : kCandidates) {
    std::vector<std::size_t> numbers;
    for (const CutLine& line : CutHead(head, candidate, numbers)) {
      if (!line.marker && line.numbers > 0) return true;
    }
  }
  return false;
}

}  // namespace fpi_host
