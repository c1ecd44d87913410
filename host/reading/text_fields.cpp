/*
 * Defines the out-of-line helpers for taking one line apart: trimming blanks, cutting off a '#'
 * comment outside quotes, parsing number tokens exactly or with a decimal comma, reading a quoted
 * field, splitting a line into owned strings, and choosing a separator from a first line.
 * SplitFields builds on ForEachField, which uses ReadQuoted. ParseDecimalCommaNumber hands its
 * rewritten token to ParseNumber, which falls back to ParseNumberExactly.
 */
#include "text_fields.h"

#include "display_text.h"

namespace fpi_host {

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string_view WithoutComment(std::string_view line) {
  const std::size_t hash = line.find('#');
  // Fast path: with no '#' (hash is npos, so substr keeps the whole line) or no quote before the
  // first '#', that '#' cannot lie inside quotes; `1,2 # x` gives `1,2 `.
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

TokenValue ParseNumberExactly(std::string_view token, double& value) {
  const char* const end = token.data() + token.size();
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  // Trailing characters make the token no number even when a prefix parsed, and this is tested
  // before the range, so `1e999x` is not reported out of range.
  if (result.ptr != end) return TokenValue::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return TokenValue::kOutOfRange;
  return result.ec == std::errc() ? TokenValue::kNumber : TokenValue::kNotANumber;
}

TokenValue ParseDecimalCommaNumber(std::string_view token, double& value) {
  // A '.' is refused outright, so `1.234,5` is not read as a number.
  if (token.find('.') != std::string_view::npos) return TokenValue::kNotANumber;
  if (token.find(',') == std::string_view::npos) return ParseNumber(token, value);
  // Every comma in a copy becomes a point, as the parsers take only '.': `3,14` becomes `3.14`,
  // while `1,2,3` becomes `1.2.3` and fails to parse.
  std::string with_point(token);
  std::replace(with_point.begin(), with_point.end(), ',', '.');
  return ParseNumber(with_point, value);
}

bool ReadQuoted(std::string_view line, std::size_t& position, std::string& text) {
  text.clear();
  // Steps past the opening quote at `position`.
  ++position;
  while (true) {
    const std::size_t quote = line.find('"', position);
    if (quote == std::string_view::npos) return false;
    text.append(line.substr(position, quote - position));
    position = quote + 1;
    // A quote directly followed by another is a doubled quote and stays in the text: `"a""b"`
    // yields `a"b`.
    if (position == line.size() || line[position] != '"') return true;
    text += '"';
    ++position;
  }
}

std::vector<std::string> SplitFields(std::string_view line, char separator, std::size_t& unclosed) {
  std::vector<std::string> fields;
  std::string unquoted;
  unclosed = ForEachField(line, separator, unquoted, [&](std::string_view field) {
    fields.emplace_back(field);
    return true;
  });
  return fields;
}

bool ChooseSeparator(std::string_view line, bool decimal_comma, char& separator) {
  bool has_comma = false;
  bool has_semicolon = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    has_comma = has_comma || (!quoted && c == ',');
    has_semicolon = has_semicolon || (!quoted && c == ';');
  }
  // With a decimal comma a comma cannot separate, so a line holding both commas and semicolons
  // then picks ';' and returns true.
  has_comma = has_comma && !decimal_comma;
  separator = has_comma ? ',' : has_semicolon ? ';' : kWhiteSpace;
  return !(has_comma && has_semicolon);
}

std::string Quoted(std::string_view token) { return "'" + SafeInputText(token) + "'"; }

}  // namespace fpi_host
