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
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

namespace fpi_host {

// Marks a table whose fields are separated by runs of white space.
inline constexpr char kWhiteSpace = '\0';

// The '\n' bytes of [data, data + size), eight at a time: no byte-wise loop
// keeps up with reading the text, and the count is needed before the rows
// are, so that each column is allocated once.
inline std::size_t CountLineEnds(const char* data, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kLineEnds = kOnes * '\n';
  constexpr std::size_t kWordsPerSum = 255;  // a byte of `sums` counts no further
  std::size_t count = 0;
  std::size_t i = 0;
  while (i + 8 <= size) {
    std::uint64_t sums = 0;
    for (std::size_t words = 0; words < kWordsPerSum && i + 8 <= size; ++words, i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + i, sizeof word);
      const std::uint64_t zero_at_line_end = word ^ kLineEnds;
      // A byte's top bit set where the byte is not 0: no carry crosses bytes.
      const std::uint64_t not_zero = ((zero_at_line_end & kLow7) + kLow7) | zero_at_line_end;
      sums += (~not_zero >> 7) & kOnes;
    }
    // Bytes to 16-bit lanes, then the lanes added in the top one.
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
    const std::uint64_t pairs = (sums & kEvenBytes) + ((sums >> 8) & kEvenBytes);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
  }
  for (; i < size; ++i) count += data[i] == '\n' ? 1 : 0;
  return count;
}

// Padding around fields: blanks, the CR of CRLF and CR CR LF line ends, and
// the NUL bytes some loggers write at the start of their lines. A table:
// it is asked of nearly every byte read.
inline bool IsBlank(char c) {
  struct Blanks {
    bool is[256] = {};
    constexpr Blanks() {
      for (const char blank : {' ', '\t', '\r', '\v', '\f', '\0'}) {
        is[static_cast<unsigned char>(blank)] = true;
      }
    }
  };
  static constexpr Blanks kBlanks;
  return kBlanks.is[static_cast<unsigned char>(c)];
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

// The value of the eight ASCII digits at `chars`, read as one word, or false
// when they are not all digits: a capture's numbers are mostly long runs of
// digits.
inline bool ReadEightDigits(const char* chars, std::uint32_t& value) {
  std::uint64_t word = 0;
  std::memcpy(&word, chars, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);  // the first digit in the low byte
#endif
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0u;
  const bool digits = ((word & kHighNibbles) |
                       (((word + 0x0606060606060606u) & kHighNibbles) >> 4)) == 0x3333333333333333u;
  if (!digits) return false;
  // Pairs, then fours, then the eight, each step a multiply-add in place.
  std::uint64_t lanes = word - 0x3030303030303030u;
  lanes = lanes * 10 + (lanes >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
  lanes =
      ((lanes & kPairs) * 0x000F424000000064u + ((lanes >> 16) & kPairs) * 0x0000271000000001u) >>
      32;
  value = static_cast<std::uint32_t>(lanes);
  return true;
}

// The commonest number in a capture, "-0.123456": a sign, at most 19 digits
// around the decimal mark and no exponent, read as Clinger's fast path
// does. A mantissa up to 2^53 and a power of ten up to 10^22 are exact as
// doubles, so the one division rounds the decimal value correctly: the
// bits std::from_chars gives. Returns where the number stops, or null for
// anything else, which the full parsers read.
inline const char* ReadShortDecimal(const char* first, const char* last, char decimal_mark,
                                    double& value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::size_t kMostDigits = 19;  // an unsigned 64-bit mantissa holds them all
  const bool negative = first < last && *first == '-';
  const char* at = first + (negative ? 1 : 0);
  std::uint64_t mantissa = 0;
  const char* const digits = at;
  for (; at < last && static_cast<unsigned char>(*at - '0') < 10; ++at) {
    mantissa = mantissa * 10 + static_cast<unsigned char>(*at - '0');
  }
  std::size_t count = static_cast<std::size_t>(at - digits);
  std::size_t fraction = 0;
  if (at < last && *at == decimal_mark) {
    const char* const fraction_digits = ++at;
    std::uint32_t eight = 0;
    while (last - at >= 8 && static_cast<unsigned char>(at[7] - '0') < 10 &&
           count + fraction + 8 <= kMostDigits && ReadEightDigits(at, eight)) {
      mantissa = mantissa * 100000000 + eight;
      at += 8;
      fraction += 8;
    }
    for (;
         at < last && static_cast<unsigned char>(*at - '0') < 10 && count + fraction < kMostDigits;
         ++at, ++fraction) {
      mantissa = mantissa * 10 + static_cast<unsigned char>(*at - '0');
    }
    fraction = static_cast<std::size_t>(at - fraction_digits);
  }
  count += fraction;
  const bool more = at < last && (static_cast<unsigned char>(*at - '0') < 10 || *at == 'e' ||
                                  *at == 'E' || *at == decimal_mark);
  if (count == 0 || count > kMostDigits || more || mantissa > (std::uint64_t{1} << 53)) {
    return nullptr;
  }
  value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  if (negative) value = -value;
  return at;
}

// What std::from_chars makes of `token`: the definition of a number here.
TokenValue ParseNumberExactly(std::string_view token, double& value);

// std::from_chars takes no plus sign, but people write one; a sign after it
// ("+-1") is still not a number. fast_float reads the common token faster;
// it is trusted where it reads the whole token into a finite value other
// than zero, where both round correctly to the same bits. Anything else
// (text, nan, inf, a value beyond double's range, which fast_float gives as
// infinity or zero) is std::from_chars's to say.
inline TokenValue ParseNumber(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (!token.empty() && token.front() == '-') return TokenValue::kNotANumber;
  }
  const char* const end = token.data() + token.size();
  const fast_float::from_chars_result fast = fast_float::from_chars(token.data(), end, value);
  const bool finite = value - value == 0.0;  // false for inf and nan
  if (fast.ptr == end && fast.ec == std::errc() && finite && value != 0.0) {
    return TokenValue::kNumber;
  }
  return ParseNumberExactly(token, value);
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
