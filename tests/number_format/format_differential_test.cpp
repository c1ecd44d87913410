// The formatter against printf's correctly rounded %e over a large sweep of
// doubles: every finished text is parsed back into its sign, decimal digits
// and power of ten, and these must be exactly the digits and exponent that
// printf writes for the same value at the same number of significant digits.
#include "engineering_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace number_format {
namespace {

constexpr int kMostNegativeInt = std::numeric_limits<int>::min();
constexpr int kMostPositiveInt = std::numeric_limits<int>::max();
constexpr int kLowestEngineeringExponent = -8;
constexpr int kHighestEngineeringExponent = 8;

// Every digit option worth telling apart: each kept count, each trimmed
// count, 0, and the clamped extremes.
const std::vector<int> kDigitOptions = {2,
                                        3,
                                        4,
                                        5,
                                        6,
                                        7,
                                        8,
                                        9,
                                        10,
                                        11,
                                        12,
                                        13,
                                        14,
                                        15,
                                        -2,
                                        -3,
                                        -4,
                                        -5,
                                        -6,
                                        -7,
                                        -8,
                                        -9,
                                        -10,
                                        -11,
                                        -12,
                                        -13,
                                        -14,
                                        -15,
                                        0,
                                        1,
                                        -1,
                                        16,
                                        -16,
                                        20,
                                        kMostNegativeInt,
                                        kMostPositiveInt};

const std::vector<SignMode> kSignModes = {kSignModePlus, kSignModeBlank, kSignModeNone, 5};

struct Options {
  int digits;
  SignMode sign_mode;
  bool separator;
  bool glyph_table;
};

// Spreads the sign modes, separator and table over the sweep by index.
Options OptionsFor(std::size_t index, int digits) {
  return {digits, kSignModes[index % kSignModes.size()], (index / 4) % 2 == 1,
          (index / 8) % 2 == 1};
}

std::ostream& operator<<(std::ostream& out, const Options& options) {
  return out << "digits " << options.digits << " sign mode " << options.sign_mode
             << (options.separator ? " separator" : "") << (options.glyph_table ? " glyph" : "");
}

int SignificantDigits(int digits) {
  // Negating the most negative int overflows; the formatter treats it as 2.
  if (digits == kMostNegativeInt) {
    return 2;
  }
  const int magnitude = digits == 0 ? 15 : std::abs(digits);
  return magnitude < 2 ? 2 : magnitude > 15 ? 15 : magnitude;
}

bool DropsTrailingZeros(int digits) { return digits <= 0; }

std::string WithoutTrailingZeros(std::string digits) {
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }
  return digits;
}

// printf's scientific text, taken apart: "+1.2346e+03" is sign '+', digits
// "12346" and exponent 3.
struct Scientific {
  char sign = '+';
  std::string digits;
  int exponent = 0;
};

Scientific PrintfScientific(double value, int significant_digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%+.*e", significant_digits - 1, value);
  Scientific result;
  result.sign = buffer[0];
  const char* character = buffer + 1;
  for (; *character != 'e'; ++character) {
    if (*character != '.') {
      result.digits += *character;
    }
  }
  result.exponent = static_cast<int>(std::strtol(character + 1, nullptr, 10));
  return result;
}

// The text FormatScientific must return: printf's mantissa with a blank for
// its plus sign, trimmed when asked.
std::string ExpectedScientificMantissa(const Scientific& reference, bool drop_trailing_zeros) {
  const std::string digits =
      drop_trailing_zeros ? WithoutTrailingZeros(reference.digits) : reference.digits;
  std::string mantissa(1, reference.sign == '+' ? ' ' : '-');
  mantissa += digits[0];
  if (digits.size() > 1) {
    mantissa += '.';
    mantissa += digits.substr(1);
  }
  return mantissa;
}

int FloorDivideByThree(int exponent) {
  return exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
}

const std::string kPlainPrefixes = "yzafpnum kMGTPEZY";

std::string Prefixes(bool glyph_table) {
  std::string prefixes = kPlainPrefixes;
  if (glyph_table) {
    prefixes[prefixes.find('u')] = '\xEC';
  }
  return prefixes;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A finished text taken apart: [sign] integer [. fraction] [e exponent]
// [separator] [prefix].
struct ParsedText {
  char sign = '\0';
  std::string integer_part;
  std::string fraction_part;
  bool has_point = false;
  bool has_written_exponent = false;
  std::string written_exponent;
  bool has_separator = false;
  std::string rest;
};

ParsedText Parse(const std::string& text) {
  ParsedText parsed;
  std::size_t index = 0;
  if (index < text.size() && !IsDigit(text[index])) {
    parsed.sign = text[index++];
  }
  while (index < text.size() && IsDigit(text[index])) {
    parsed.integer_part += text[index++];
  }
  if (index < text.size() && text[index] == '.') {
    parsed.has_point = true;
    ++index;
    while (index < text.size() && IsDigit(text[index])) {
      parsed.fraction_part += text[index++];
    }
  }
  if (index < text.size() && text[index] == 'e') {
    parsed.has_written_exponent = true;
    ++index;
    while (index < text.size() &&
           (IsDigit(text[index]) || text[index] == '+' || text[index] == '-')) {
      parsed.written_exponent += text[index++];
    }
  }
  if (index < text.size() && text[index] == ' ') {
    parsed.has_separator = true;
    ++index;
  }
  parsed.rest = text.substr(index);
  return parsed;
}

char ExpectedSign(const Scientific& reference, SignMode sign_mode, bool written_exponent) {
  if (reference.sign == '-') {
    return '-';
  }
  if (written_exponent) {
    return ' ';
  }
  return sign_mode == kSignModePlus ? '+' : sign_mode == kSignModeNone ? '\0' : ' ';
}

::testing::AssertionResult ScientificMatchesPrintf(double value, int digits) {
  const Scientific reference = PrintfScientific(value, SignificantDigits(digits));
  const std::string expected = ExpectedScientificMantissa(reference, DropsTrailingZeros(digits));
  int exponent = 12345;
  const std::string mantissa = FormatScientific(value, digits, exponent);
  if (mantissa == expected && exponent == reference.exponent) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "FormatScientific(" << value << ", " << digits << "): \"" << mantissa << "\" e"
         << exponent << ", printf gives \"" << expected << "\" e" << reference.exponent;
}

::testing::AssertionResult PrefixedMatchesPrintf(double value, const Options& options) {
  const int significant_digits = SignificantDigits(options.digits);
  const bool trimmed = DropsTrailingZeros(options.digits);
  const Scientific reference = PrintfScientific(value, significant_digits);
  const int engineering_exponent = FloorDivideByThree(reference.exponent);
  const bool beyond_prefixes = engineering_exponent < kLowestEngineeringExponent ||
                               engineering_exponent > kHighestEngineeringExponent;
  const bool is_zero = reference.digits.find_first_not_of('0') == std::string::npos;

  const std::string text = FormatPrefixed(value, options.digits, options.sign_mode,
                                          options.separator, options.glyph_table);
  auto failure = [&]() {
    return ::testing::AssertionFailure()
           << "FormatPrefixed(" << value << ", " << options << ") = \"" << text
           << "\", printf digits " << reference.digits << " e" << reference.exponent << ": ";
  };
  const ParsedText parsed = Parse(text);

  if (parsed.sign != ExpectedSign(reference, options.sign_mode, beyond_prefixes)) {
    return failure() << "wrong sign position";
  }
  if (parsed.integer_part.empty() || (parsed.has_point && parsed.fraction_part.empty())) {
    return failure() << "not a decimal mantissa";
  }
  if (parsed.has_separator != options.separator) {
    return failure() << "separator " << (options.separator ? "missing" : "unasked");
  }

  // The power of ten of the mantissa's last integer digit, from the prefix
  // letter or the written exponent.
  int scale = 0;
  if (beyond_prefixes) {
    if (!parsed.has_written_exponent || !parsed.rest.empty()) {
      return failure() << "no written exponent, or something after it";
    }
    std::ostringstream written;
    written << (reference.exponent >= 0 ? "+" : "-") << std::abs(reference.exponent);
    if (parsed.written_exponent != written.str()) {
      return failure() << "written exponent should read " << written.str();
    }
    scale = reference.exponent;
  } else {
    if (parsed.has_written_exponent || parsed.rest.size() > 1) {
      return failure() << "unexpected exponent or trailing text";
    }
    int letter_exponent = 0;
    if (!parsed.rest.empty()) {
      const std::size_t letter_index = Prefixes(options.glyph_table).find(parsed.rest[0]);
      if (letter_index == std::string::npos || parsed.rest == " ") {
        return failure() << "not a prefix letter of this table";
      }
      letter_exponent = static_cast<int>(letter_index) + kLowestEngineeringExponent;
    }
    if (letter_exponent != engineering_exponent) {
      return failure() << "prefix for 10^" << 3 * letter_exponent << ", expected 10^"
                       << 3 * engineering_exponent;
    }
    scale = 3 * letter_exponent;
  }

  // Mantissa in [1, 1000), or [1, 10) with a written exponent; zero is "0".
  const std::size_t integer_digits = parsed.integer_part.size();
  const bool leading_zero = parsed.integer_part[0] == '0';
  if (is_zero ? (integer_digits != 1 || !leading_zero)
              : (leading_zero || integer_digits > (beyond_prefixes ? 1u : 3u))) {
    return failure() << "mantissa out of range";
  }
  const int first_digit_exponent = scale + static_cast<int>(integer_digits) - 1;
  if (first_digit_exponent != reference.exponent) {
    return failure() << "value is off by a power of ten (first digit at 10^" << first_digit_exponent
                     << ")";
  }

  const std::string shown_digits = parsed.integer_part + parsed.fraction_part;
  if (WithoutTrailingZeros(shown_digits) != WithoutTrailingZeros(reference.digits)) {
    return failure() << "digits differ";
  }
  if (trimmed) {
    if (!parsed.fraction_part.empty() && parsed.fraction_part.back() == '0') {
      return failure() << "trailing zero kept";
    }
  } else {
    const std::size_t fraction_digits =
        static_cast<std::size_t>(significant_digits) > integer_digits
            ? static_cast<std::size_t>(significant_digits) - integer_digits
            : 0;
    if (parsed.fraction_part.size() != fraction_digits) {
      return failure() << "expected " << fraction_digits << " digits after the point";
    }
  }
  return ::testing::AssertionSuccess();
}

// Collects failures without flooding the log: the first few are printed in
// full, all are counted.
class FailureLog {
 public:
  void Record(const ::testing::AssertionResult& result) {
    ++checks_;
    if (!result) {
      if (++failures_ <= 20) {
        ADD_FAILURE() << result.message();
      }
    }
  }
  std::size_t Checks() const { return checks_; }
  std::size_t Failures() const { return failures_; }

 private:
  std::size_t checks_ = 0;
  std::size_t failures_ = 0;
};

double FromBits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::vector<double> RandomBitPatterns(std::size_t count) {
  std::mt19937_64 generator(0x5eed0001);
  std::vector<double> values;
  while (values.size() < count) {
    const double value = FromBits(generator());
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  return values;
}

// Uniform in the logarithm across the prefix range and a little beyond it.
std::vector<double> RandomAcrossThePrefixes(std::size_t count) {
  std::mt19937_64 generator(0x5eed0002);
  std::uniform_real_distribution<double> logarithm(-31.0, 31.0);
  std::vector<double> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(std::pow(10.0, logarithm(generator)));
  }
  return values;
}

void AddWithNeighbours(std::vector<double>& values, double center, int ulps) {
  double below = center;
  double above = center;
  values.push_back(center);
  for (int i = 0; i < ulps; ++i) {
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    values.push_back(below);
    values.push_back(above);
  }
}

// Each power of ten from 1e-30 to 1e30 and, for every digit count, the
// point halfway between the largest mantissa below it and the power itself
// (9.95e-1 for two digits), where rounding carries into the next exponent;
// each with its nearest neighbours.
std::vector<double> NearPowersOfTen() {
  std::vector<double> values;
  for (int power = -30; power <= 30; ++power) {
    AddWithNeighbours(values, std::strtod(("1e" + std::to_string(power)).c_str(), nullptr), 3);
    for (int digits = 2; digits <= 15; ++digits) {
      const std::string halfway = "9." + std::string(static_cast<std::size_t>(digits - 1), '9') +
                                  "5e" + std::to_string(power - 1);
      AddWithNeighbours(values, std::strtod(halfway.c_str(), nullptr), 2);
    }
  }
  return values;
}

std::vector<double> ExtremeValues() {
  return {0.0,
          std::numeric_limits<double>::denorm_min(),
          std::nextafter(std::numeric_limits<double>::min(), 0.0),
          std::numeric_limits<double>::min(),
          std::numeric_limits<double>::max(),
          1e-24,
          1e27,
          1.0,
          0.5,
          1.0 / 3.0};
}

void CheckBothSigns(FailureLog& log, double value, const Options& options) {
  log.Record(PrefixedMatchesPrintf(value, options));
  log.Record(PrefixedMatchesPrintf(-value, options));
  log.Record(ScientificMatchesPrintf(value, options.digits));
}

TEST(FormatDifferential, RandomValuesMatchPrintf) {
  std::vector<double> values = RandomBitPatterns(100000);
  const std::vector<double> across_the_prefixes = RandomAcrossThePrefixes(100000);
  values.insert(values.end(), across_the_prefixes.begin(), across_the_prefixes.end());
  FailureLog log;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int digits = kDigitOptions[i % kDigitOptions.size()];
    CheckBothSigns(log, values[i], OptionsFor(i / kDigitOptions.size(), digits));
  }
  EXPECT_EQ(log.Failures(), 0u) << "of " << log.Checks() << " checks";
}

TEST(FormatDifferential, ValuesNearPowersOfTenMatchPrintfAtEveryDigitCount) {
  std::vector<double> values = NearPowersOfTen();
  const std::vector<double> extremes = ExtremeValues();
  values.insert(values.end(), extremes.begin(), extremes.end());
  FailureLog log;
  std::size_t option_index = 0;
  for (double value : values) {
    for (int digits : kDigitOptions) {
      CheckBothSigns(log, value, OptionsFor(option_index++, digits));
    }
  }
  EXPECT_EQ(log.Failures(), 0u) << "of " << log.Checks() << " checks";
  EXPECT_GT(values.size(), 4000u);
}

}  // namespace
}  // namespace number_format
