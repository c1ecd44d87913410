#include "format_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace test_support {
namespace {

using number_format::SignMode;

constexpr int kLowestPrefixed = -8;
constexpr int kHighestPrefixed = 8;
constexpr char kPrefixes[] = "yzafpnum kMGTPEZY";  // 10^-24 ... 10^24, u for micro

// A value rounded once to the digits asked for: its sign position (' ' or
// '-'), and the digits and power of ten of printf's %e, without trailing
// zeros when the digit count is not positive. "inf" or "nan" and power 0
// for a value that is not finite.
struct Rounded {
  char sign;
  std::string digits;
  int exponent;
  bool finite;
};

Rounded Round(double value, int digits) {
  if (!std::isfinite(value)) {
    return {!std::isnan(value) && value < 0 ? '-' : ' ', std::isnan(value) ? "nan" : "inf", 0,
            false};
  }
  // 0 stands for -15; the most negative int has no magnitude and counts as 2.
  const int magnitude = digits == 0                                 ? 15
                        : digits == std::numeric_limits<int>::min() ? 2
                                                                    : std::abs(digits);
  const int significant = std::clamp(magnitude, 2, 15);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%+.*e", significant - 1, value);
  Rounded rounded{buffer[0] == '-' ? '-' : ' ', "", 0, true};
  const char* c = buffer + 1;
  for (; *c != 'e'; ++c) {
    if (*c != '.') rounded.digits += *c;
  }
  rounded.exponent = std::atoi(c + 1);
  if (digits <= 0) {
    while (rounded.digits.size() > 1 && rounded.digits.back() == '0') rounded.digits.pop_back();
  }
  return rounded;
}

// The digits with a point after the first `integer_digits`, which zeros make
// up where there are fewer digits.
std::string PlacePoint(const Rounded& rounded, int integer_digits) {
  std::string text = rounded.digits;
  if (!rounded.finite) return text;
  const auto before_point = static_cast<std::size_t>(integer_digits);
  if (text.size() < before_point) text.append(before_point - text.size(), '0');
  if (text.size() > before_point) text.insert(before_point, 1, '.');
  return text;
}

}  // namespace

std::string ExpectedScientific(double value, int digits, int& exponent) {
  const Rounded rounded = Round(value, digits);
  exponent = rounded.exponent;
  return rounded.sign + PlacePoint(rounded, 1);
}

std::string ExpectedEngineering(int& exponent, double value, int digits, SignMode sign_mode) {
  const Rounded rounded = Round(value, digits);
  // The power of ten divided by three, rounded down.
  exponent = rounded.exponent >= 0 ? rounded.exponent / 3 : -((2 - rounded.exponent) / 3);
  std::string sign(1, rounded.sign);
  if (rounded.sign == ' ' && sign_mode == number_format::kSignModePlus) sign = "+";
  if (rounded.sign == ' ' && sign_mode == number_format::kSignModeNone) sign = "";
  return sign + PlacePoint(rounded, rounded.exponent - 3 * exponent + 1);
}

std::string ExpectedPrefixed(double value, int digits, SignMode sign_mode, bool separator,
                             bool glyph_table) {
  int engineering = 0;
  std::string text = ExpectedEngineering(engineering, value, digits, sign_mode);
  const bool has_prefix = kLowestPrefixed <= engineering && engineering <= kHighestPrefixed;
  if (!has_prefix) {
    // The scientific form with its exponent written, whatever the sign mode.
    int exponent = 0;
    text = ExpectedScientific(value, digits, exponent);
    text += (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
  }
  if (separator) text += ' ';
  if (has_prefix && engineering != 0) {
    const char letter = kPrefixes[engineering - kLowestPrefixed];
    text += glyph_table && letter == 'u' ? '\xEC' : letter;
  }
  return text;
}

std::string ExpectedReport(const double* record) {
  const char* const labels[] = {"Mean: ", "SDev: ", "PtoP: "};
  std::string report;
  for (int i = 0; i < 3; ++i) {
    report += labels[i];
    report += ExpectedPrefixed(record[i], -6, number_format::kSignModeBlank, true, true);
    report += '\n';
  }
  return report;
}

}  // namespace test_support
