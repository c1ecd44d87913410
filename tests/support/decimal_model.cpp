/*
 * Models decimal text as a sign character, significant digits and a power of ten, and checks
 * number_format's point-moving and zero-trimming edits against that model. ReadDecimal strips
 * leading and trailing zeros, so two texts of one value compare equal whatever their zeros and
 * point. CheckDecimalTextOperations applies each edit to a copy, compares every result with the
 * value the model predicts and gathers one line per failure, returning the empty text when all
 * hold. Text that is not decimal text gets only the checks that an edit adds nothing but zeros and
 * points and that a zero shift changes nothing.
 */
#include "decimal_model.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "decimal_text.h"

namespace test_support {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the text by value and edits the copy, so the caller's text stays as it was for the next
// edit.
std::string Edited(std::string text, void (*edit)(std::string&)) {
  edit(text);
  return text;
}

// A digit before the point, and no zero in front of another digit: a move
// keeps a text so, adding a leading zero only where the point needs one.
bool IsTidy(const std::string& text) {
  const std::size_t first = !text.empty() && IsSignCharacter(text[0]) ? 1 : 0;
  if (first >= text.size() || text[first] == '.') return false;
  // "0.5", "0" and "-7" are tidy; "05", "00.5" and ".5" are not.
  return text[first] != '0' || first + 1 == text.size() || !IsDigit(text[first + 1]);
}

bool OnlyAddsZerosAndPoints(const std::string& before, const std::string& after) {
  for (const char c : after) {
    // Checks only which characters appear, not their order or counts, together with a growth of at
    // most two characters.
    if (c != '0' && c != '.' && before.find(c) == std::string::npos) return false;
  }
  return after.size() <= before.size() + 2;
}

}  // namespace

bool IsSignCharacter(char c) { return c == '-' || c == ' ' || c == '+'; }

bool IsDecimalText(std::string_view text) {
  // One optional sign, then digits with at most one point: "-.5" passes, while "5.", "." and ""
  // fail; saw_digit is false on empty text, so back() is never reached.
  std::size_t index = !text.empty() && IsSignCharacter(text[0]) ? 1 : 0;
  bool saw_digit = false;
  bool saw_point = false;
  for (; index < text.size(); ++index) {
    if (IsDigit(text[index])) {
      saw_digit = true;
    } else if (text[index] == '.' && !saw_point) {
      saw_point = true;
    } else {
      return false;
    }
  }
  return saw_digit && text.back() != '.';
}

std::ostream& operator<<(std::ostream& out, const DecimalNumber& number) {
  return out << "sign '" << number.sign << "' digits " << number.digits << " e" << number.power;
}

DecimalNumber ReadDecimal(std::string_view text) {
  DecimalNumber number;
  if (!text.empty() && IsSignCharacter(text[0])) {
    // The sign is kept as its character, so "+5", " 5" and "-5" read as different numbers.
    number.sign = text[0];
    text.remove_prefix(1);
  }
  bool after_point = false;
  for (const char c : text) {
    if (c == '.') {
      after_point = true;
    } else {
      number.digits += c;
      // Every digit after the point lowers the power: "12.50" gives digits 1250 and power -2.
      if (after_point) --number.power;
    }
  }
  // When every digit is zero, find_first_not_of gives npos, and min turns that into erasing them
  // all.
  number.digits.erase(0, std::min(number.digits.find_first_not_of('0'), number.digits.size()));
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    // Trailing zeros move into the power: 1250 e-2 becomes 125 e-1.
    ++number.power;
  }
  // A zero has no digits, so its power is reset to make "0.00" and "0" read alike.
  if (number.digits.empty()) number.power = 0;
  return number;
}

DecimalNumber TimesPowerOfTen(DecimalNumber number, long long power) {
  // A zero stays at power 0, matching what ReadDecimal gives for any text of zero.
  if (!number.digits.empty()) number.power += power;
  return number;
}

std::string CheckDecimalTextOperations(const std::string& text, std::int32_t count) {
  using number_format::ShiftPointLeft;
  using number_format::ShiftPointRight;
  std::string failures;
  const auto check = [&](bool good, const std::string& operation, const std::string& result) {
    if (!good) failures += operation + " of \"" + text + "\" gave \"" + result + "\"\n";
  };
  const std::string right = Edited(text, ShiftPointRight);
  const std::string left = Edited(text, ShiftPointLeft);
  const std::string trimmed = Edited(text, number_format::TrimTrailingZeros);
  std::string shifted = text;
  number_format::ShiftPoint(shifted, count);
  const std::string shift = "ShiftPoint by " + std::to_string(count);
  // A shift by 0 or by the int32 minimum must leave the text exactly as it was.
  const bool moves = count != 0 && count != std::numeric_limits<std::int32_t>::min();

  check(OnlyAddsZerosAndPoints(text, right), "ShiftPointRight", right);
  check(OnlyAddsZerosAndPoints(text, left), "ShiftPointLeft", left);
  check(OnlyAddsZerosAndPoints(text, trimmed), "TrimTrailingZeros", trimmed);
  if (!moves) check(shifted == text, shift, shifted);
  if (!IsDecimalText(text)) return failures;

  const DecimalNumber number = ReadDecimal(text);
  // A result must be tidy only when its input was.
  const bool tidy = IsTidy(text);
  const auto expect = [&](const std::string& operation, const std::string& result,
                          const DecimalNumber& expected) {
    check(IsDecimalText(result) && ReadDecimal(result) == expected && (!tidy || IsTidy(result)),
          operation, result);
  };
  expect("ShiftPointRight", right, TimesPowerOfTen(number, 1));
  expect("ShiftPointLeft", left, TimesPowerOfTen(number, -1));
  // Moving the point one way and back must give the original value.
  expect("ShiftPointLeft after ShiftPointRight", Edited(right, ShiftPointLeft), number);
  expect("ShiftPointRight after ShiftPointLeft", Edited(left, ShiftPointRight), number);
  expect(shift, shifted, TimesPowerOfTen(number, moves ? count : 0));

  const bool has_point = text.find('.') != std::string::npos;
  // Indexing is in range here, since decimal text holds at least one digit.
  const bool leading_point = text[IsSignCharacter(text[0]) ? 1 : 0] == '.';
  const bool trimmed_to_sign =
      trimmed.empty() || (trimmed.size() == 1 && IsSignCharacter(trimmed[0]));
  const bool keeps_number = IsDecimalText(trimmed) && ReadDecimal(trimmed) == number &&
                            (trimmed.find('.') == std::string::npos || trimmed.back() != '0');
  // With a point, trimming must keep the value and leave no zero right after a point, or, for a
  // zero written with a leading point such as ".00", may shrink to nothing or to the sign alone;
  // without a point, trimming must change nothing.
  check(has_point ? keeps_number || (leading_point && number.digits.empty() && trimmed_to_sign)
                  : trimmed == text,
        "TrimTrailingZeros", trimmed);
  return failures;
}

}  // namespace test_support
