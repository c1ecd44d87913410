/*
 * Fills the columns of a table whose shape is already decided, one line at a time, and words the
 * messages for faults found inside rows. ReadLines first tries ReadPlainRow on text that has no
 * quote and no '#'. It hands any line that path declines to ReadRow, so every fault message comes
 * from ReadRow. Both paths count empty sample cells per column, and count a row only once it
 * proves whole. Rows read apart by another TableRows of the same shape are appended in reading
 * order by Join, or added to the counts by CountIn.
 */
#include "table_rows.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace fpi_host {
namespace {

// An out-of-range token gets no hint. Any other bad token that holds the mark the layout does not
// use ('.' with decimal comma, ',' without) is pointed at the decimal-comma option; for example,
// "1,5" read with '.' gets the --decimal-comma hint.
ReadOutcome BadToken(const std::string& name, std::size_t line, TokenValue value,
                     std::string_view token, bool decimal_comma) {
  if (value == TokenValue::kOutOfRange)
    return BadLine(name, line, "out of range: " + Quoted(token));
  const char* hint = "";
  if (token.find(decimal_comma ? '.' : ',') != std::string_view::npos) {
    hint = decimal_comma ? " ('.' is no decimal mark with --decimal-comma)"
                         : " (decimal commas need --decimal-comma)";
  }
  return BadLine(name, line, "not a number: " + Quoted(token) + hint);
}

// A zero fast_float gives is a zero written, not a value too small for
// double: no digit but 0 before the exponent.
bool IsWrittenZero(const char* first, const char* last) {
  for (; first != last && *first != 'e' && *first != 'E'; ++first) {
    if (*first >= '1' && *first <= '9') return false;
  }
  return true;
}

}  // namespace

ReadOutcome BadLine(const std::string& name, std::size_t line, const std::string& what) {
  return BadData(name + ":" + std::to_string(line) + ": " + what);
}

ReadOutcome UnclosedQuote(const std::string& name, std::size_t line, std::size_t field) {
  return BadLine(name, line, "field " + std::to_string(field) + " has no closing quote");
}

std::string CountOf(std::size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// In flat mode a single column takes every number. Otherwise there is one column per column of the
// shape, and text and unused columns stay empty. row_values_ and row_filled_ are always as wide as
// the shape, since ReadPlainRow indexes them by field.
TableRows::TableRows(std::string name, const TableShape& shape, bool flat)
    : name_(std::move(name)),
      separator_(shape.separator),
      decimal_comma_(shape.decimal_comma),
      flat_(flat),
      width_(shape.width),
      uses_(shape.uses),
      columns_(flat ? 1 : shape.width),
      empty_cells_(columns_.size()),
      row_values_(shape.width),
      row_filled_(shape.width) {}

// A flat column receives every field of every row, so it reserves rows times width. Otherwise only
// sample columns get room, since nothing is ever pushed to the others.
void TableRows::Reserve(std::size_t rows) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (flat_) columns_[c].reserve(rows * width_);
    if (!flat_ && uses_[c] == ColumnUse::kSamples) columns_[c].reserve(rows);
  }
}

bool TableRows::ReadLines(std::string_view text, std::size_t& number) {
  // Lines without quotes or comments, the common case, are read in place by
  // ReadPlainRow: numbers straight from the text, no search for the line's
  // end or its separators first.
  const bool plain = !flat_ && text.find('"') == std::string_view::npos &&
                     text.find('#') == std::string_view::npos;
  const char* position = text.data();
  const char* const end = position + text.size();
  while (position < end) {
    ++number;
    // ReadPlainRow moves position only when it accepts the line as a row or a blank. On
    // kAskReadRow, position still points at the line's start, so the same line is cut out below
    // and given to ReadRow to find and word the fault. number counts the line once either way.
    if (plain && ReadPlainRow(position, end) != Quick::kAskReadRow) continue;
    const auto* const line_end = static_cast<const char*>(
        std::memchr(position, '\n', static_cast<std::size_t>(end - position)));
    const std::string_view line(position,
                                static_cast<std::size_t>((line_end ? line_end : end) - position));
    position = line_end ? line_end + 1 : end;
    const std::string_view row = TrimBlanks(WithoutComment(line));
    // A line left empty once its comment and padding are removed is skipped and counts no row.
    if (!row.empty() && !ReadRow(row, number)) return false;
  }
  return true;
}

// One row of numbers, separators and padding from `position`, read whole
// into the columns, `position` then past its line end; or nothing read, for
// ReadRow to read the line and say what is wrong with it.
TableRows::Quick TableRows::ReadPlainRow(const char*& position, const char* end) {
  const bool blanks = separator_ == kWhiteSpace;
  const fast_float::parse_options options(fast_float::chars_format::general,
                                          decimal_comma_ ? ',' : '.');
  // row_filled_ must be reset for each row. Sample cells this row leaves unmarked are counted as
  // missing only after the row proves as wide as the shape.
  std::fill(row_filled_.begin(), row_filled_.end(), 0);
  std::size_t count = 0;
  bool filled = false;
  const char* at = position;
  while (true) {
    while (at < end && IsPadding(*at, separator_)) ++at;
    if (at == end || *at == '\n') {
      count += !blanks && count > 0 ? 1 : 0;  // after a separator, an empty last field
      break;
    }
    // With a real separator, each separator met ends a field, so two in a row leave an empty one:
    // "1,,3" fills fields 0 and 2 and counts field 1 as empty.
    if (!blanks && *at == separator_) {
      ++count;
      ++at;
      continue;
    }
    // A field beyond the shape's width is handed to ReadRow, which words the field-count fault.
    if (count >= width_) return Quick::kAskReadRow;
    if (uses_[count] != ColumnUse::kSamples) {
      while (at < end && *at != '\n' && (blanks ? !IsBlank(*at) : *at != separator_)) ++at;
    } else {
      double& value = row_values_[count];
      const char* stop = ReadShortDecimal(at, end, options.decimal_point, value);
      if (stop == nullptr) {
        const fast_float::from_chars_result read =
            fast_float::from_chars_advanced(at, end, value, options);
        // value - value is NaN for infinities and NaN, so only finite values pass. A 0 read from a
        // token with a nonzero digit counts as a value too small for double, and the line is
        // handed on.
        const bool finite = value - value == 0.0;
        const bool read_well = read.ec == std::errc() && read.ptr != at && finite;
        if (!read_well || (value == 0.0 && !IsWrittenZero(at, read.ptr))) {
          return Quick::kAskReadRow;
        }
        stop = read.ptr;
      }
      // Blanks alone part fields: "1-2" is one bad field, not two numbers.
      if (blanks && stop < end && *stop != '\n' && !IsBlank(*stop)) return Quick::kAskReadRow;
      row_filled_[count] = 1;
      at = stop;
    }
    filled = true;
    ++count;
    while (at < end && IsPadding(*at, separator_)) ++at;
    if (at == end || *at == '\n') break;
    if (!blanks && *at++ != separator_) return Quick::kAskReadRow;
  }
  // Nothing has been pushed to the columns yet, so declining a row of the wrong width leaves them
  // untouched.
  if (filled && count != width_) return Quick::kAskReadRow;
  position = at == end ? end : at + 1;
  if (!filled) return Quick::kBlank;
  for (std::size_t c = 0; c < width_; ++c) {
    if (row_filled_[c] != 0) columns_[c].push_back(row_values_[c]);
    if (row_filled_[c] == 0 && uses_[c] == ColumnUse::kSamples) ++empty_cells_[c];
  }
  ++rows_;
  return Quick::kRow;
}

// Columns are paired by index, so later must come from the same shape and flat setting. Appending
// keeps reading order when later holds the lines after these.
void TableRows::Join(TableRows& later) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    columns_[c].insert(columns_[c].end(), later.columns_[c].begin(), later.columns_[c].end());
    empty_cells_[c] += later.empty_cells_[c];
  }
  rows_ += later.rows_;
  later.Clear();
}

void TableRows::CountIn(const std::vector<std::size_t>& empty_cells, std::size_t rows) {
  for (std::size_t c = 0; c < empty_cells_.size(); ++c) empty_cells_[c] += empty_cells[c];
  rows_ += rows;
}

void TableRows::Clear() {
  for (SampleColumn& column : columns_) column.clear();
  std::fill(empty_cells_.begin(), empty_cells_.end(), 0);
  rows_ = 0;
  stopped_at_text_ = false;
  fault_ = ReadOutcome();
}

std::size_t TableRows::SampleCount() const noexcept {
  std::size_t count = 0;
  for (const SampleColumn& column : columns_) count += column.size();
  return count;
}

bool TableRows::ReadRow(std::string_view line, std::size_t number) {
  std::size_t field_count = 0;
  bool filled = false;
  bool good = true;
  const std::size_t unclosed = ForEachField(line, separator_, unquoted_, [&](std::string_view f) {
    const std::size_t index = field_count++;
    if (!flat_ && index >= width_) return true;  // only counted, for the message
    if (f.empty()) {
      if (!flat_) ++empty_cells_[index];
      return true;
    }
    filled = true;
    if (!flat_ && uses_[index] != ColumnUse::kSamples) return true;
    double value = 0.0;
    const TokenValue parsed = ParseField(f, decimal_comma_, value);
    if (parsed != TokenValue::kNumber) {
      // Only a non-number sets stopped_at_text_; a number out of range stops the read with it
      // false.
      stopped_at_text_ = parsed == TokenValue::kNotANumber;
      fault_ = BadToken(name_, number, parsed, f, decimal_comma_);
      return good = false;
    }
    columns_[flat_ ? 0 : index].push_back(value);
    return true;
  });
  if (unclosed != 0) fault_ = UnclosedQuote(name_, number, unclosed);
  if (unclosed != 0 || !good) return false;
  // Only indexes below width_ were counted as empty above, so only those are taken back.
  if (!filled) {
    // Separators alone (",,,") make a blank line, not a row of missing values.
    for (std::size_t c = 0; !flat_ && c < std::min(field_count, width_); ++c) --empty_cells_[c];
    return true;
  }
  // With flat, rows of any width are accepted; otherwise the row's field count must equal the
  // shape's width.
  if (!flat_ && field_count != width_) {
    fault_ = BadLine(name_, number,
                     CountOf(field_count, "field") + ", expected " + std::to_string(width_));
    return false;
  }
  ++rows_;
  return true;
}

}  // namespace fpi_host
