#include "table_rows.h"

#include <algorithm>

namespace fpi_host {
namespace {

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

TableRows::TableRows(std::string name, const TableShape& shape, bool flat)
    : name_(std::move(name)),
      separator_(shape.separator),
      decimal_comma_(shape.decimal_comma),
      flat_(flat),
      width_(shape.width),
      uses_(shape.uses),
      columns_(flat ? 1 : shape.width),
      empty_cells_(columns_.size()) {}

void TableRows::Reserve(std::size_t rows) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (flat_) columns_[c].reserve(rows * width_);
    if (!flat_ && uses_[c] == ColumnUse::kSamples) columns_[c].reserve(rows);
  }
}

std::size_t TableRows::SampleCount() const noexcept {
  std::size_t count = 0;
  for (const std::vector<double>& column : columns_) count += column.size();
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
      stopped_at_text_ = parsed == TokenValue::kNotANumber;
      fault_ = BadToken(name_, number, parsed, f, decimal_comma_);
      return good = false;
    }
    columns_[flat_ ? 0 : index].push_back(value);
    return true;
  });
  if (unclosed != 0) fault_ = UnclosedQuote(name_, number, unclosed);
  if (unclosed != 0 || !good) return false;
  if (!filled) {
    // Separators alone (",,,") make a blank line, not a row of missing values.
    for (std::size_t c = 0; !flat_ && c < std::min(field_count, width_); ++c) --empty_cells_[c];
    return true;
  }
  if (!flat_ && field_count != width_) {
    fault_ = BadLine(name_, number,
                     CountOf(field_count, "field") + ", expected " + std::to_string(width_));
    return false;
  }
  ++rows_;
  return true;
}

}  // namespace fpi_host
