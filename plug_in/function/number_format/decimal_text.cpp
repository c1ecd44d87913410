#include "decimal_text.h"

#include <algorithm>
#include <limits>

namespace number_format {
namespace {

constexpr char kPoint = '.';

bool IsSignCharacter(char c) { return c == '-' || c == ' ' || c == '+'; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// For a text without a point or exponent, "is the value zero" is the same
// question as "are all its digits zero", and asking it this way needs no
// stream and no locale.
bool HasNonzeroDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// A zero right before the point that is also the first digit of the number,
// as in "0.5" or "-0.5" (but not the last zero of "10.5").
bool IsLeadingZeroBefore(const std::string& text, std::size_t point) {
  if (point == 0 || text[point - 1] != '0') return false;
  return point == 1 || !IsDecimalDigit(text[point - 2]);
}

// ".5" -> "0.5", "-.5" -> "-0.5": a point never stands without a digit
// before it.
void GiveBarePointItsZero(std::string& text) {
  if (text.empty()) return;
  if (IsSignCharacter(text[0])) {
    if (text.size() > 1 && text[1] == kPoint) text.insert(1, 1, '0');
  } else if (text[0] == kPoint) {
    text.insert(0, 1, '0');
  }
}

}  // namespace

void TrimTrailingZeros(std::string& text) {
  if (text.find(kPoint) == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == kPoint) text.pop_back();
}

void ShiftPointRight(std::string& text) {
  std::size_t point = text.find(kPoint);
  if (point == std::string::npos) {
    if (HasNonzeroDigit(text)) text.push_back('0');
    return;
  }
  text.erase(point, 1);  // the digit after the point now stands at `point`
  if (IsLeadingZeroBefore(text, point)) {
    text.erase(point - 1, 1);
    --point;
  }
  // A point with no digit after it is left out.
  if (point + 1 < text.size()) text.insert(point + 1, 1, kPoint);
}

void ShiftPointLeft(std::string& text) {
  const std::size_t point = text.find(kPoint);
  if (point == std::string::npos) {
    const std::size_t length = text.size();
    if (length <= 1) {
      text.insert(0, 1, '0');
    } else if (length == 2 && IsSignCharacter(text[0])) {
      text.insert(1, 1, '0');
    }
    text.insert(text.size() - 1, 1, kPoint);
    return;
  }
  if (point == 0) {
    text.insert(1, 1, '0');
  } else if (IsSignCharacter(text[point - 1])) {
    text.insert(point + 1, 1, '0');
  } else {
    text.erase(point, 1);
    text.insert(point - 1, 1, kPoint);
  }
  GiveBarePointItsZero(text);
}

void ShiftPoint(std::string& text, std::int32_t count) {
  // The most negative count has no positive counterpart; it moves nothing.
  if (count == std::numeric_limits<std::int32_t>::min()) return;
  for (std::int32_t i = 0; i < count; ++i) ShiftPointRight(text);
  for (std::int32_t i = 0; i < -count; ++i) ShiftPointLeft(text);
}

}  // namespace number_format
