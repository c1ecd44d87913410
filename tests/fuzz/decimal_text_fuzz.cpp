// The decimal-text operations on arbitrary bytes. Any text: no crash and no
// read outside it (the fuzz build checks every std::string index). A text of
// the data model (an optional sign character, at least one digit, at most
// one point and never last): every operation gives a text of the model again
// whose number is the one plain decimal arithmetic expects, and a shift
// right then left, or left then right, gives back the number it began with.
//
// Input: the first byte is the count for ShiftPoint (as a signed byte; -128
// stands for the most negative 32-bit count), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "decimal_number.h"
#include "decimal_text.h"
#include "fuzz_target.h"

namespace {

bool IsSign(char c) { return c == '-' || c == ' ' || c == '+'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool InDataModel(const std::string& text) {
  std::size_t i = (!text.empty() && IsSign(text[0])) ? 1 : 0;
  int digits = 0;
  int points = 0;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.') {
      ++points;
    } else {
      return false;
    }
  }
  return digits > 0 && points <= 1 && text.back() != '.';
}

// A number of the model: its sign character (or none) and its value.
struct Decimal {
  char sign = '\0';
  fuzz::DecimalNumber number;

  bool operator==(const Decimal& other) const {
    return sign == other.sign && number == other.number;
  }
};

Decimal Read(const std::string& text) {
  const bool has_sign = IsSign(text[0]);
  return {has_sign ? text[0] : '\0',
          fuzz::ReadDecimal(std::string_view(text).substr(has_sign ? 1 : 0))};
}

Decimal Scaled(const Decimal& decimal, long long shift_right) {
  return {decimal.sign, fuzz::TimesPowerOfTen(decimal.number, shift_right)};
}

// Applies `edit` to a copy of `text` and checks that the result is of the
// model and reads as `expected`.
template <typename Edit>
std::string CheckEdit(const std::string& text, const Decimal& expected, Edit edit) {
  std::string edited = text;
  edit(edited);
  FUZZ_CHECK(InDataModel(edited));
  FUZZ_CHECK(Read(edited) == expected);
  return edited;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto count_byte = static_cast<std::int8_t>(data[0]);
  const std::int32_t count = count_byte == std::numeric_limits<std::int8_t>::min()
                                 ? std::numeric_limits<std::int32_t>::min()
                                 : count_byte;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (!InDataModel(text)) {
    // Outside the model only survival counts.
    std::string edited = text;
    number_format::TrimTrailingZeros(edited);
    edited = text;
    number_format::ShiftPointRight(edited);
    edited = text;
    number_format::ShiftPointLeft(edited);
    edited = text;
    number_format::ShiftPoint(edited, count);
    return 0;
  }

  const Decimal number = Read(text);
  const std::string right = CheckEdit(text, Scaled(number, 1), number_format::ShiftPointRight);
  const std::string left = CheckEdit(text, Scaled(number, -1), number_format::ShiftPointLeft);
  CheckEdit(right, number, number_format::ShiftPointLeft);
  CheckEdit(left, number, number_format::ShiftPointRight);
  const long long shift = count == std::numeric_limits<std::int32_t>::min() ? 0 : count;
  const std::string shifted = CheckEdit(text, Scaled(number, shift), [count](std::string& t) {
    number_format::ShiftPoint(t, count);
  });
  if (shift == 0) FUZZ_CHECK(shifted == text);

  // Trimming keeps the number, except for a text whose only digits stand
  // after a leading point, which it may empty.
  const std::size_t body = IsSign(text[0]) ? 1 : 0;
  if (text[body] != '.') CheckEdit(text, number, number_format::TrimTrailingZeros);
  return 0;
}
