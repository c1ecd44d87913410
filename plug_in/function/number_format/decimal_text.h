// Editing decimal text: a plain positional number such as " 1.25", "-0.5" or
// "+12", with an optional sign character (minus, blank or plus) first, at
// least one digit, at most one point and no exponent.
//
// The operations move the point and add or drop the zeros its new place
// needs; they never change a digit. Texts outside that form are left in some
// other valid state: no operation reads outside the text. The only failure
// is running out of memory while the text grows: std::bad_alloc, after which
// the text is valid but its number unspecified.
#pragma once

#include <cstdint>
#include <string>

namespace number_format {

// Drops zeros after the point that carry no value, and the point itself when
// nothing is left behind it.
//   "1.2300" -> "1.23"     " 1.00000" -> " 1"     "100" -> "100"
void TrimTrailingZeros(std::string& text);

// Multiplies the number by ten.
//   " 1.25" -> " 12.5"     "0.05" -> "0.5"     " 15" -> " 150"     " 0" -> " 0"
void ShiftPointRight(std::string& text);

// Divides the number by ten.
//   "5" -> "0.5"     " 12" -> " 1.2"     " 1.5" -> " 0.15"     "-.5" -> "-0.05"
void ShiftPointLeft(std::string& text);

// Multiplies the number by ten to the power `count` (divides for a negative
// count); 0 and the most negative 32-bit count leave the text unchanged.
//   (" 1.5", 2) -> " 150"     (" 1.5", -2) -> " 0.015"
void ShiftPoint(std::string& text, std::int32_t count);

}  // namespace number_format
