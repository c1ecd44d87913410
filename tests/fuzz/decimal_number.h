// Exact decimal numbers for the fuzz targets' independent checks: the digits
// of a plain positional text and its scale, normalised so that equal numbers
// compare equal. No floating-point arithmetic is involved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

// The value is `digits` read as an integer times ten to the minus `scale`.
struct DecimalNumber {
  std::string digits = "0";
  long long scale = 0;

  bool operator==(const DecimalNumber& other) const {
    return digits == other.digits && scale == other.scale;
  }
};

// No leading or trailing zeros; zero is "0" with scale 0.
inline DecimalNumber Normalise(DecimalNumber number) {
  const std::size_t first = number.digits.find_first_not_of('0');
  if (first == std::string::npos) return {};
  number.digits.erase(0, first);
  while (number.digits.back() == '0') {
    number.digits.pop_back();
    --number.scale;
  }
  return number;
}

// `body`: digits and at most one point, nothing else.
inline DecimalNumber ReadDecimal(std::string_view body) {
  DecimalNumber number{"", 0};
  bool after_point = false;
  for (const char c : body) {
    if (c == '.') {
      after_point = true;
    } else {
      number.digits += c;
      if (after_point) ++number.scale;
    }
  }
  return Normalise(number);
}

// Ten to the power `power` times the number.
inline DecimalNumber TimesPowerOfTen(DecimalNumber number, long long power) {
  if (number.digits != "0") number.scale -= power;
  return number;
}

}  // namespace fuzz
