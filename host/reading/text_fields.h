// text_fields: the cells of one line of text, and the numbers in them. What
// the layout's detection and the row reader both take apart the same way:
// padding, comments, quotes, separators and number tokens.
//
// Must not know of tables, headers or files: a line and its separator in,
// fields and numbers out.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fpi_host {

// Marks a table whose fields are separated by runs of white space.
inline constexpr char kWhiteSpace = '\0';

// Padding around fields: blanks, the CR of CRLF and CR CR LF line ends, and
// the NUL bytes some loggers write at the start of their lines.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

// Padding within a line whose fields `separator` parts: a tab that separates
// is not padding.
inline bool IsPadding(char c, char separator) {
  return IsBlank(c) && (c != separator || separator == kWhiteSpace);
}

std::string_view TrimBlanks(std::string_view text);

// The line without its comment: a '#' outside quotes starts one.
std::string_view WithoutComment(std::string_view line);

enum class TokenValue { kNumber, kNotANumber, kOutOfRange };

// std::from_chars takes no plus sign, but people write one; a sign after it
// ("+-1") is still not a number.
inline TokenValue ParseNumber(std::string_view token, double& value) {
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

TokenValue ParseDecimalCommaNumber(std::string_view token, double& value);

// A decimal number, `inf`, `infinity` or `nan` in any case, with an optional
// sign; correctly rounded, whatever the locale. With `decimal_comma` the
// mark is ',' and a '.' is refused: in such exports it groups thousands.
// Inline: it is the reading's innermost call.
inline TokenValue ParseField(std::string_view token, bool decimal_comma, double& value) {
  return decimal_comma ? ParseDecimalCommaNumber(token, value) : ParseNumber(token, value);
}

// The field opened by the quote at `position`, its doubled quotes undoubled,
// into `text`; `position` moves past the closing quote. False when the line
// ends first.
bool ReadQuoted(std::string_view line, std::size_t& position, std::string& text);

// Calls visit(field) for every field of `line`, padding around it and its
// quotes removed, until it returns false. Returns the number of the field
// (from 1) whose quote is not closed on the line, or 0. Only a separator
// other than white space leaves empty fields. A quote counts only at the
// start of a field, as spreadsheets write it; what follows the closing
// quote belongs to the field too (`"Weg" s / m` is the name `Weg s / m`).
template <typename Visitor>
std::size_t ForEachField(std::string_view line, char separator, std::string& unquoted,
                         Visitor&& visit) {
  const bool blanks = separator == kWhiteSpace;
  std::size_t position = 0;
  for (std::size_t number = 1;; ++number) {
    while (position < line.size() && IsPadding(line[position], separator)) ++position;
    if (blanks && position == line.size()) return 0;
    std::size_t rest = position;
    const bool quoted = position < line.size() && line[position] == '"';
    if (quoted && !ReadQuoted(line, rest, unquoted)) return number;
    std::size_t end = blanks ? rest : std::min(line.find(separator, rest), line.size());
    while (blanks && end < line.size() && !IsBlank(line[end])) ++end;
    std::size_t last = end;
    while (last > rest && IsPadding(line[last - 1], separator)) --last;
    const std::string_view tail = line.substr(rest, last - rest);
    if (!visit(quoted ? std::string_view(unquoted.append(tail)) : tail)) return 0;
    if (end == line.size()) return 0;
    position = end + (blanks ? 0 : 1);
  }
}

// The fields of `line`, unquoted; `unclosed` as ForEachField returns it.
std::vector<std::string> SplitFields(std::string_view line, char separator, std::size_t& unclosed);

// How a table read by its first line alone separates its fields: a comma if
// the line holds one outside quotes (and the decimal mark is not a comma),
// else a semicolon, else white space. False when it holds both a comma and
// a semicolon, which decimal commas explain.
bool ChooseSeparator(std::string_view line, bool decimal_comma, char& separator);

// `token` quoted for a message, as safe text.
std::string Quoted(std::string_view token);

}  // namespace fpi_host
