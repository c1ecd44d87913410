#include "table_reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "display_text.h"

namespace fpi_host {
namespace {

// Marks a table whose fields are separated by runs of white space.
constexpr char kWhiteSpace = '\0';

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A '#' inside quotes is part of a name, not a comment.
std::string_view WithoutComment(std::string_view line) {
  const std::size_t hash = line.find('#');
  if (hash == std::string_view::npos || line.substr(0, hash).find('"') == std::string_view::npos) {
    return line.substr(0, hash);
  }
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

enum class TokenValue { kNumber, kNotANumber, kOutOfRange };

// std::from_chars takes no plus sign, but people write one; a sign after it
// ("+-1") is still not a number.
TokenValue ParseNumber(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (!token.empty() && token.front() == '-') return TokenValue::kNotANumber;
  }
  const char* const end = token.data() + token.size();
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  if (result.ptr != end) return TokenValue::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return TokenValue::kOutOfRange;
  return result.ec == std::errc() ? TokenValue::kNumber : TokenValue::kNotANumber;
}

// With a decimal comma a point is refused rather than read: in such exports
// it is a thousands separator, and "1.234" meaning 1234 must not pass as
// 1.234.
TokenValue ParseDecimalCommaNumber(std::string_view token, double& value) {
  if (token.find('.') != std::string_view::npos) return TokenValue::kNotANumber;
  if (token.find(',') == std::string_view::npos) return ParseNumber(token, value);
  std::string with_point(token);
  std::replace(with_point.begin(), with_point.end(), ',', '.');
  return ParseNumber(with_point, value);
}

TokenValue ParseField(std::string_view token, bool decimal_comma, double& value) {
  return decimal_comma ? ParseDecimalCommaNumber(token, value) : ParseNumber(token, value);
}

// The field opened by the quote at `position`, its doubled quotes undoubled,
// into `text`; `position` moves past the closing quote. False when the line
// ends first.
bool ReadQuoted(std::string_view line, std::size_t& position, std::string& text) {
  text.clear();
  ++position;
  while (true) {
    const std::size_t quote = line.find('"', position);
    if (quote == std::string_view::npos) return false;
    text.append(line.substr(position, quote - position));
    position = quote + 1;
    if (position == line.size() || line[position] != '"') return true;
    text += '"';
    ++position;
  }
}

// Calls visit(field) for every field of `line`, blanks around it and its
// quotes removed, until it returns false. Returns the number of the field
// (from 1) whose quote is not closed on the line, or 0. Only a separator
// other than white space leaves empty fields. A quote counts only at the
// start of a field, as spreadsheets write it; what follows the closing
// quote belongs to the field too.
template <typename Visitor>
std::size_t ForEachField(std::string_view line, char separator, std::string& unquoted,
                         Visitor&& visit) {
  const bool blanks = separator == kWhiteSpace;
  std::size_t position = 0;
  for (std::size_t number = 1;; ++number) {
    while (position < line.size() && IsBlank(line[position])) ++position;
    if (blanks && position == line.size()) return 0;
    std::size_t rest = position;
    const bool quoted = position < line.size() && line[position] == '"';
    if (quoted && !ReadQuoted(line, rest, unquoted)) return number;
    std::size_t end = blanks ? rest : std::min(line.find(separator, rest), line.size());
    while (blanks && end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view tail = TrimBlanks(line.substr(rest, end - rest));
    if (!visit(quoted ? std::string_view(unquoted.append(tail)) : tail)) return 0;
    if (end == line.size()) return 0;
    position = end + (blanks ? 0 : 1);
  }
}

// The separator of a table whose first line is `line`: false when it holds
// both a comma and a semicolon outside quotes, which decimal commas explain.
bool ChooseSeparator(std::string_view line, bool decimal_comma, char& separator) {
  bool has_comma = false;
  bool has_semicolon = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    has_comma = has_comma || (!quoted && c == ',');
    has_semicolon = has_semicolon || (!quoted && c == ';');
  }
  has_comma = has_comma && !decimal_comma;
  separator = has_comma ? ',' : has_semicolon ? ';' : kWhiteSpace;
  return !(has_comma && has_semicolon);
}

std::string Quoted(std::string_view token) { return "'" + SafeInputText(token) + "'"; }

ReadOutcome BadLine(const std::string& name, std::size_t line, const std::string& what) {
  return BadData(name + ":" + std::to_string(line) + ": " + what);
}

ReadOutcome UnclosedQuote(const std::string& name, std::size_t line, std::size_t field) {
  return BadLine(name, line, "field " + std::to_string(field) + " has no closing quote");
}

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

// The fields of `line`, unquoted; `unclosed` as ForEachField returns it.
std::vector<std::string> SplitFields(std::string_view line, char separator, std::size_t& unclosed) {
  std::vector<std::string> fields;
  std::string unquoted;
  unclosed = ForEachField(line, separator, unquoted, [&](std::string_view field) {
    fields.emplace_back(field);
    return true;
  });
  return fields;
}

}  // namespace

ReadOutcome BadData(std::string message) { return {ReadStatus::kBadData, std::move(message)}; }

ReadOutcome NoSamples(const std::string& name) { return BadData(name + ": no samples"); }

TableReader::TableReader(std::string name, TextLayout layout, std::size_t line_count)
    : name_(std::move(name)), layout_(std::move(layout)), line_count_(line_count) {}

ReadOutcome TableReader::ReadLines(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    if (++number_ == 1 && line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
      line.remove_prefix(kUtf8ByteOrderMark.size());
    }
    if (number_ <= layout_.skip_lines) continue;
    line = TrimBlanks(WithoutComment(line));
    if (line.empty()) continue;
    ReadOutcome outcome = width_ != 0 ? ReadRow(line, number_) : ReadTableLine(line, number_);
    if (outcome.status != ReadStatus::kOk) return outcome;
  }
  return ReadOutcome();
}

// Lines beginning with ';' above the table are an instrument's settings,
// passed over. Only one such line could start a table before they were: a
// header of ';'-separated names with an empty first one, followed by rows
// of its width. That one is still read as a header.
ReadOutcome TableReader::ReadTableLine(std::string_view line, std::size_t number) {
  if (line.front() == ';') {
    if (preamble_lines_++ == 0) {
      held_line_ = line;
      held_number_ = number;
    }
    return ReadOutcome();
  }
  if (preamble_lines_ == 1 && StartsTheTableToday(line)) {
    ReadOutcome outcome = ReadFirstLine(held_line_, held_number_);
    return outcome.status != ReadStatus::kOk ? outcome : ReadRow(line, number);
  }
  return ReadFirstLine(line, number);
}

bool TableReader::StartsTheTableToday(std::string_view next_line) const {
  char separator = kWhiteSpace;
  std::size_t unclosed = 0;
  return ChooseSeparator(held_line_, layout_.decimal_comma, separator) &&
         SplitFields(held_line_, separator, unclosed).size() ==
             SplitFields(next_line, separator, unclosed).size();
}

// Settles the separator, whether there is a header, and the table's width,
// and allocates the columns for every line still to come.
ReadOutcome TableReader::ReadFirstLine(std::string_view line, std::size_t number) {
  if (!ChooseSeparator(line, layout_.decimal_comma, separator_)) {
    return BadLine(name_, number,
                   "fields separated by both ',' and ';' (decimal commas need --decimal-comma)");
  }
  std::size_t unclosed = 0;
  std::vector<std::string> fields = SplitFields(line, separator_, unclosed);
  if (unclosed != 0) return UnclosedQuote(name_, number, unclosed);
  width_ = fields.size();
  // A line with a missing value is a row with a fault, not a header: only a
  // field that reads as no number at all makes one.
  const bool is_header = std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
    double value = 0.0;
    return !f.empty() && ParseField(f, layout_.decimal_comma, value) == TokenValue::kNotANumber;
  });

  // Counting from this line on, the header too: one sample too many is
  // cheaper than a second allocation.
  const std::size_t lines_left = line_count_ >= number ? line_count_ - number + 1 : 0;
  columns_.resize(layout_.flat ? 1 : width_);
  for (std::vector<double>& column : columns_) {
    column.reserve(layout_.flat ? lines_left * width_ : lines_left);
  }
  if (!is_header) return ReadRow(line, number);
  names_ = std::move(fields);
  return ReadOutcome();
}

ReadOutcome TableReader::ReadRow(std::string_view line, std::size_t number) {
  std::size_t field_count = 0;
  ReadOutcome outcome;
  const std::size_t unclosed = ForEachField(line, separator_, unquoted_, [&](std::string_view f) {
    const std::size_t index = field_count++;
    if (!layout_.flat && index >= width_) return true;  // only counted, for the message
    if (f.empty()) {
      outcome = BadLine(name_, number, "field " + std::to_string(index + 1) + " is empty");
      return false;
    }
    double value = 0.0;
    const TokenValue parsed = ParseField(f, layout_.decimal_comma, value);
    if (parsed != TokenValue::kNumber) {
      outcome = BadToken(name_, number, parsed, f, layout_.decimal_comma);
      return false;
    }
    columns_[layout_.flat ? 0 : index].push_back(value);
    return true;
  });
  if (unclosed != 0) return UnclosedQuote(name_, number, unclosed);
  if (outcome.status != ReadStatus::kOk) return outcome;
  if (!layout_.flat && field_count != width_) {
    return BadLine(name_, number,
                   std::to_string(field_count) + (field_count == 1 ? " field" : " fields") +
                       ", expected " + std::to_string(width_));
  }
  ++rows_;
  return outcome;
}

std::string TableReader::ColumnName(std::size_t index) const {
  const bool named = index < names_.size() && !names_[index].empty();
  return named ? names_[index] : "column " + std::to_string(index + 1);
}

ReadOutcome TableReader::Finish(std::vector<SampleRun>& runs) {
  runs.clear();
  if (width_ == 0 && preamble_lines_ == 1) {
    ReadOutcome outcome = ReadFirstLine(held_line_, held_number_);
    if (outcome.status != ReadStatus::kOk) return outcome;
  }
  if (width_ == 0) return NoSamples(name_);

  // One row of numbers, or one column, is a series as it stands; more
  // columns than that are runs of their own.
  const bool whole_input =
      layout_.flat || (layout_.columns.empty() && names_.empty() && (width_ == 1 || rows_ == 1));
  if (whole_input) {
    std::vector<double> samples = std::move(columns_.front());
    for (std::size_t i = 1; !layout_.flat && i < width_; ++i) samples.push_back(columns_[i][0]);
    if (samples.empty()) return NoSamples(name_);
    runs.emplace_back(std::string(), std::move(samples));
    return ReadOutcome();
  }

  std::vector<std::size_t> chosen;
  for (const std::string& selector : layout_.columns) {
    // A number counts from 1; anything else is a header's name.
    std::size_t number = 0;
    const char* const end = selector.data() + selector.size();
    const std::from_chars_result parsed = std::from_chars(selector.data(), end, number);
    const auto named = std::find(names_.begin(), names_.end(), selector);
    std::size_t index = names_.empty() ? width_ : static_cast<std::size_t>(named - names_.begin());
    if (parsed.ptr == end) index = parsed.ec == std::errc() && number >= 1 ? number - 1 : width_;
    if (index >= width_) return BadData(name_ + ": no column " + Quoted(selector));
    chosen.push_back(index);
  }
  for (std::size_t index = 0; layout_.columns.empty() && index < width_; ++index) {
    chosen.push_back(index);
  }

  if (rows_ == 0) {
    std::string message;
    for (const std::size_t index : chosen) {
      message += "\n" + name_ + ": " + SafeInputText(ColumnName(index)) + ": no samples";
    }
    return BadData(message.substr(1));
  }
  // A column asked for twice shares its samples.
  std::vector<SampleRun> by_column(width_);
  for (const std::size_t index : chosen) {
    if (by_column[index].Data() == nullptr) {
      by_column[index] = SampleRun(ColumnName(index), std::move(columns_[index]));
    }
    runs.push_back(by_column[index]);
  }
  return ReadOutcome();
}

ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs) {
  runs.clear();
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  TableReader reader(name, layout, lines);
  ReadOutcome outcome = reader.ReadLines(text);
  return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
}

}  // namespace fpi_host
