// The exact decimal model of the decimal-text operations: the number a text
// stands for, kept as digits and a power of ten so that plain decimal
// arithmetic, with no floating point, says what each operation must give.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace test_support {

bool IsSignCharacter(char c);

// A decimal text: an optional sign character ('-', ' ' or '+'), at least one
// digit, at most one point and never a point last.
bool IsDecimalText(std::string_view text);

// A number in a form in which equal numbers are equal: the sign character
// ('\0' for none), the significant digits without leading or trailing zeros
// and the power of ten of the last of them. Zero has no digits and power 0.
struct DecimalNumber {
  char sign = '\0';
  std::string digits;
  long long power = 0;

  bool operator==(const DecimalNumber& other) const {
    return sign == other.sign && digits == other.digits && power == other.power;
  }
};

std::ostream& operator<<(std::ostream& out, const DecimalNumber& number);

// The number of `text`: an optional sign character, then digits and points
// (a point after the first is passed over).
DecimalNumber ReadDecimal(std::string_view text);

// Ten to the `power` times `number`.
DecimalNumber TimesPowerOfTen(DecimalNumber number, long long power);

// Applies every decimal-text operation to `text`, ShiftPoint by `count`, and
// checks the results. Any text: each one-place move and the trim add nothing
// but zeros and points, two characters at most, and ShiftPoint by 0 or by the
// most negative count changes nothing. A decimal text: every move gives a
// decimal text whose number is the one exact arithmetic expects (times ten,
// divided by ten, scaled by the count, back where it began after a move right
// then left or left then right), tidy if the text was (a digit before the
// point, no zero in front of another digit); the trim keeps the number and
// leaves no zero after a point, and only a text of zeros behind a leading
// point may be trimmed to nothing but its sign. Returns what failed, or the
// empty text.
std::string CheckDecimalTextOperations(const std::string& text, std::int32_t count);

}  // namespace test_support
