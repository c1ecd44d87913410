#include "table_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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
  if (result.ec != std::errc()) return TokenValue::kNotANumber;
  return TokenValue::kNumber;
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

TokenValue ParseField(std::string_view field, bool decimal_comma, double& value) {
  return decimal_comma ? ParseDecimalCommaNumber(field, value) : ParseNumber(field, value);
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
// (from 1) whose quote is not closed on the line, or 0. `line` has no blanks
// at either end; only a separator other than white space leaves empty
// fields. A quote counts only at the start of a field, as spreadsheets
// write it; what follows the closing quote belongs to the field too.
template <typename Visitor>
std::size_t ForEachField(std::string_view line, char separator, std::string& unquoted,
                         Visitor&& visit) {
  const std::size_t size = line.size();
  const bool has_quotes = line.find('"') != std::string_view::npos;
  const auto field_end = [&](std::size_t from) {
    if (separator != kWhiteSpace) return std::min(line.find(separator, from), size);
    while (from < size && !IsBlank(line[from])) ++from;
    return from;
  };
  std::size_t position = 0;
  for (std::size_t number = 1;; ++number) {
    while (separator == kWhiteSpace && position < size && IsBlank(line[position])) ++position;
    if (separator == kWhiteSpace && position == size) return 0;
    std::string_view field;
    std::size_t end = 0;
    std::size_t start = position;
    while (has_quotes && start < size && IsBlank(line[start])) ++start;
    if (has_quotes && start < size && line[start] == '"') {
      position = start;
      if (!ReadQuoted(line, position, unquoted)) return number;
      end = field_end(position);
      unquoted.append(TrimBlanks(line.substr(position, end - position)));
      field = unquoted;
    } else {
      end = field_end(position);
      field = TrimBlanks(line.substr(position, end - position));
    }
    if (!visit(field)) return 0;
    if (end == size && separator != kWhiteSpace) return 0;
    position = end + (separator != kWhiteSpace ? 1 : 0);
  }
}

// The separator of a table whose first line is `line`: false when it holds
// both a comma and a semicolon outside quotes, which only decimal commas
// explain.
bool ChooseSeparator(std::string_view line, bool decimal_comma, char& separator) {
  bool has_comma = false;
  bool has_semicolon = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    has_comma = has_comma || (!quoted && c == ',');
    has_semicolon = has_semicolon || (!quoted && c == ';');
  }
  if (decimal_comma) {
    separator = has_semicolon ? ';' : kWhiteSpace;
    return true;
  }
  separator = has_comma ? ',' : has_semicolon ? ';' : kWhiteSpace;
  return !(has_comma && has_semicolon);
}

bool IsColumnNumber(std::string_view selector) {
  return !selector.empty() &&
         std::all_of(selector.begin(), selector.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view token) { return "'" + SafeInputText(token) + "'"; }

ReadOutcome BadLine(const std::string& name, std::size_t line, const std::string& what) {
  return BadData(name + ":" + std::to_string(line) + ": " + what);
}

ReadOutcome BadToken(const std::string& name, std::size_t line, TokenValue value,
                     std::string_view token, bool decimal_comma) {
  if (value == TokenValue::kOutOfRange)
    return BadLine(name, line, "out of range: " + Quoted(token));
  std::string hint;
  if (decimal_comma && token.find('.') != std::string_view::npos) {
    hint = " ('.' is no decimal mark with --decimal-comma)";
  } else if (!decimal_comma && token.find(',') != std::string_view::npos) {
    hint = " (decimal commas need --decimal-comma)";
  }
  return BadLine(name, line, "not a number: " + Quoted(token) + hint);
}

ReadOutcome UnclosedQuote(const std::string& name, std::size_t line, std::size_t field) {
  return BadLine(name, line, "field " + std::to_string(field) + " has no closing quote");
}

}  // namespace

ReadOutcome BadData(std::string message) { return {ReadStatus::kBadData, std::move(message)}; }

ReadOutcome NoSamples(const std::string& name) { return BadData(name + ": no samples"); }

ReadOutcome BadBinarySize(const std::string& name, std::uint64_t size) {
  return BadData(name + ": size of " + std::to_string(size) +
                 " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
}

TableReader::TableReader(std::string name, TextLayout layout, std::size_t line_count)
    : name_(std::move(name)), layout_(std::move(layout)), line_count_(line_count) {}

std::size_t TableReader::SampleCount() const noexcept {
  std::size_t count = 0;
  for (const std::vector<double>& column : columns_) count += column.size();
  return count;
}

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

bool TableReader::StartsTheTableToday(std::string_view next_line) {
  char separator = kWhiteSpace;
  if (!ChooseSeparator(held_line_, layout_.decimal_comma, separator)) return false;
  bool is_header = false;
  std::size_t held_fields = 0;
  ForEachField(held_line_, separator, unquoted_, [&](std::string_view field) {
    ++held_fields;
    double value = 0.0;
    is_header = is_header || (!field.empty() && ParseField(field, layout_.decimal_comma, value) ==
                                                    TokenValue::kNotANumber);
    return true;
  });
  std::size_t next_fields = 0;
  ForEachField(next_line, separator, unquoted_, [&](std::string_view) {
    ++next_fields;
    return true;
  });
  return is_header && held_fields == next_fields;
}

// Settles the separator, whether there is a header, and the table's width,
// and allocates the columns for every line still to come.
ReadOutcome TableReader::ReadFirstLine(std::string_view line, std::size_t number) {
  if (!ChooseSeparator(line, layout_.decimal_comma, separator_)) {
    return BadLine(name_, number,
                   "fields separated by both ',' and ';' (decimal commas need --decimal-comma)");
  }
  // A line with a missing value is a row with a fault, not a header: only a
  // field that reads as no number at all makes one.
  std::vector<std::string> fields;
  bool is_header = false;
  const std::size_t unclosed = ForEachField(line, separator_, unquoted_, [&](std::string_view f) {
    fields.emplace_back(f);
    double value = 0.0;
    is_header = is_header || (!f.empty() && ParseField(f, layout_.decimal_comma, value) ==
                                                TokenValue::kNotANumber);
    return true;
  });
  if (unclosed != 0) return UnclosedQuote(name_, number, unclosed);
  width_ = fields.size();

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
  const bool flat = layout_.flat;
  const std::size_t unclosed = ForEachField(line, separator_, unquoted_, [&](std::string_view f) {
    const std::size_t index = field_count++;
    if (!flat && index >= width_) return true;  // only counted, for the message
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
    columns_[flat ? 0 : index].push_back(value);
    return true;
  });
  if (unclosed != 0) return UnclosedQuote(name_, number, unclosed);
  if (outcome.status != ReadStatus::kOk) return outcome;
  if (!flat && field_count != width_) {
    return BadLine(name_, number,
                   std::to_string(field_count) + (field_count == 1 ? " field" : " fields") +
                       ", expected " + std::to_string(width_));
  }
  ++rows_;
  return outcome;
}

std::string TableReader::ColumnName(std::size_t index) const {
  if (index < names_.size() && !names_[index].empty()) return names_[index];
  return "column " + std::to_string(index + 1);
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
    std::vector<double> samples;
    if (layout_.flat || width_ == 1) {
      samples = std::move(columns_.front());
    } else {
      for (const std::vector<double>& column : columns_) samples.push_back(column.front());
    }
    if (samples.empty()) return NoSamples(name_);
    runs.emplace_back(std::string(), std::move(samples));
    return ReadOutcome();
  }

  std::vector<std::size_t> chosen;
  for (const std::string& selector : layout_.columns) {
    std::size_t index = width_;
    if (IsColumnNumber(selector)) {
      std::size_t column_number = 0;
      const char* const end = selector.data() + selector.size();
      if (std::from_chars(selector.data(), end, column_number).ptr == end && column_number >= 1) {
        index = std::min(column_number - 1, width_);
      }
    } else if (!names_.empty()) {
      index = static_cast<std::size_t>(std::find(names_.begin(), names_.end(), selector) -
                                       names_.begin());
    }
    if (index >= width_) return BadData(name_ + ": no column " + Quoted(selector));
    chosen.push_back(index);
  }
  if (layout_.columns.empty()) {
    for (std::size_t index = 0; index < width_; ++index) chosen.push_back(index);
  }

  if (rows_ == 0) {
    std::string message;
    for (const std::size_t index : chosen) {
      if (!message.empty()) message += "\n";
      message += name_ + ": " + SafeInputText(ColumnName(index)) + ": no samples";
    }
    return BadData(message);
  }
  // A column asked for twice shares its samples.
  for (auto index = chosen.begin(); index != chosen.end(); ++index) {
    const auto earlier = std::find(chosen.begin(), index, *index);
    if (earlier != index) {
      SampleRun again = runs[static_cast<std::size_t>(earlier - chosen.begin())];
      runs.push_back(std::move(again));
    } else {
      runs.emplace_back(ColumnName(*index), std::move(columns_[*index]));
    }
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
  if (outcome.status != ReadStatus::kOk) return outcome;
  return reader.Finish(runs);
}

ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples) {
  constexpr std::size_t kSampleSize = sizeof(double);
  static_assert(kSampleSize == sizeof(std::uint64_t), "double is not 64 bits");
  if (bytes.size() % kSampleSize != 0) return BadBinarySize(name, bytes.size());
  // Called a block at a time on input of unknown length: growing by half
  // again at least keeps that linear.
  const std::size_t count = bytes.size() / kSampleSize;
  const std::size_t old_size = samples.size();
  if (samples.capacity() - old_size < count) {
    samples.reserve(std::max(old_size + count, old_size + old_size / 2));
  }
  samples.resize(old_size + count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t word = 0;
    for (std::size_t byte = kSampleSize; byte-- > 0;) {
      word = (word << 8) | static_cast<unsigned char>(bytes[i * kSampleSize + byte]);
    }
    std::memcpy(&samples[old_size + i], &word, sizeof word);
  }
  return ReadOutcome();
}

}  // namespace fpi_host
