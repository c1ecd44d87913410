// FormatPrefixed on arbitrary doubles and options. Every text must follow
// the output's grammar: the sign position the value and the sign mode call
// for, "inf"/"nan" or digits with at most one point (never last), the
// written exponent where no prefix exists, the separator when asked for,
// and the prefix letter of the engineering exponent. A finite value's text
// must read back, exactly, as the value rounded by printf to the digits
// asked; the prefix is derived from printf's exponent, not from the text.
//
// Input: 8 bytes of double, 4 of the digit count, 4 of the sign mode, then
// one byte whose bits 0 and 1 are the separator and glyph-table flags.
// Missing bytes are zero.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "decimal_number.h"
#include "engineering_format.h"
#include "fuzz_target.h"

namespace {

constexpr char kPlainPrefixes[] = "yzafpnum kMGTPEZY";
constexpr int kLowestPrefix = -8;

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  unsigned char bytes[sizeof(T)] = {};
  const std::size_t taken = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(bytes, data, taken);
  data += taken;
  size -= taken;
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The digits asked for, as the formatter's header states them.
int SignificantDigits(int digits, bool& drop_zeros) {
  if (digits == 0) digits = -15;
  drop_zeros = digits < 0;
  if (digits == std::numeric_limits<int>::min()) return 2;
  const int magnitude = digits < 0 ? -digits : digits;
  return magnitude < 2 ? 2 : magnitude > 15 ? 15 : magnitude;
}

// floor(a / 3) for any int.
int FloorDivThree(int a) { return a >= 0 ? a / 3 : -((-a + 2) / 3); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the longest run of digits and points from the front of `text`.
std::string_view TakeMantissa(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && (IsDigit(text[length]) || text[length] == '.')) ++length;
  const std::string_view mantissa = text.substr(0, length);
  text.remove_prefix(length);
  return mantissa;
}

void CheckMantissaShape(std::string_view mantissa, bool drop_zeros) {
  const std::size_t point = mantissa.find('.');
  FUZZ_CHECK(!mantissa.empty() && IsDigit(mantissa.front()) && IsDigit(mantissa.back()));
  if (point == std::string_view::npos) return;
  FUZZ_CHECK(mantissa.find('.', point + 1) == std::string_view::npos);
  if (drop_zeros) FUZZ_CHECK(mantissa.back() != '0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = Take<double>(data, size);
  const auto digits = Take<std::int32_t>(data, size);
  const auto sign_mode = Take<std::int32_t>(data, size);
  const auto flags = Take<std::uint8_t>(data, size);
  const bool separator = (flags & 1u) != 0;
  const bool glyph_table = (flags & 2u) != 0;

  const std::string text =
      number_format::FormatPrefixed(value, digits, sign_mode, separator, glyph_table);
  std::string_view rest = text;

  bool drop_zeros = false;
  const int significant = SignificantDigits(digits, drop_zeros);
  char rounded[64];
  std::snprintf(rounded, sizeof rounded, "%+.*e", significant - 1, value);
  const int printf_exponent = std::isfinite(value) ? std::atoi(std::strchr(rounded, 'e') + 1) : 0;
  const int engineering = FloorDivThree(printf_exponent);
  const bool written_exponent = engineering < kLowestPrefix || engineering > -kLowestPrefix;

  // The sign position.
  const bool negative = !std::isnan(value) && std::signbit(value);
  if (negative) {
    FUZZ_CHECK(!rest.empty() && rest.front() == '-');
    rest.remove_prefix(1);
  } else if (written_exponent || (sign_mode != number_format::kSignModePlus &&
                                  sign_mode != number_format::kSignModeNone)) {
    FUZZ_CHECK(!rest.empty() && rest.front() == ' ');
    rest.remove_prefix(1);
  } else if (sign_mode == number_format::kSignModePlus) {
    FUZZ_CHECK(!rest.empty() && rest.front() == '+');
    rest.remove_prefix(1);
  }

  if (!std::isfinite(value)) {
    FUZZ_CHECK(rest == std::string(std::isnan(value) ? "nan" : "inf") + (separator ? " " : ""));
    return 0;
  }

  const std::string_view mantissa = TakeMantissa(rest);
  CheckMantissaShape(mantissa, drop_zeros);
  long long power = 3LL * engineering;
  if (written_exponent) {
    const std::string exponent_text =
        std::string(printf_exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(printf_exponent));
    FUZZ_CHECK(rest.substr(0, exponent_text.size()) == exponent_text);
    rest.remove_prefix(exponent_text.size());
    power = printf_exponent;
  }
  if (separator) {
    FUZZ_CHECK(!rest.empty() && rest.front() == ' ');
    rest.remove_prefix(1);
  }
  if (!written_exponent && engineering != 0) {
    char prefix = kPlainPrefixes[engineering - kLowestPrefix];
    if (glyph_table && prefix == 'u') prefix = '\xEC';
    FUZZ_CHECK(rest.size() == 1 && rest.front() == prefix);
  } else {
    FUZZ_CHECK(rest.empty());
  }

  // printf's rounding: "+d.ddde+x" -> the digits, scaled by the exponent.
  const std::string_view printf_mantissa(
      rounded + 1, static_cast<std::size_t>(std::strchr(rounded, 'e') - rounded - 1));
  const fuzz::DecimalNumber expected =
      fuzz::TimesPowerOfTen(fuzz::ReadDecimal(printf_mantissa), printf_exponent);
  FUZZ_CHECK(fuzz::TimesPowerOfTen(fuzz::ReadDecimal(mantissa), power) == expected);
  return 0;
}
