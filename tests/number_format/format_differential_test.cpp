// The formatter against printf's correctly rounded %e over a large sweep of
// doubles: FormatScientific, FormatEngineering and FormatPrefixed must each
// give exactly the text cut from printf's digits and power of ten for the
// same value at the same number of significant digits (format_oracle.h).
#include "engineering_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "format_oracle.h"

namespace number_format {
namespace {

// Every digit option worth telling apart: each kept count, each trimmed
// count, 0, and the clamped extremes.
std::vector<int> DigitOptions() {
  std::vector<int> options = {
      0, 1, -1, 16, -16, 20, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (int digits = 2; digits <= 15; ++digits) {
    options.push_back(digits);
    options.push_back(-digits);
  }
  return options;
}
const std::vector<int> kDigitOptions = DigitOptions();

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

::testing::AssertionResult MatchesPrintf(double value, const Options& options) {
  using test_support::ExpectedEngineering;
  using test_support::ExpectedScientific;
  int exponent = 12345;
  int expected_exponent = 0;
  const std::string scientific = FormatScientific(value, options.digits, exponent);
  const std::string expected_scientific =
      ExpectedScientific(value, options.digits, expected_exponent);
  const std::string prefixed = FormatPrefixed(value, options.digits, options.sign_mode,
                                              options.separator, options.glyph_table);
  const std::string expected_prefixed = test_support::ExpectedPrefixed(
      value, options.digits, options.sign_mode, options.separator, options.glyph_table);
  auto failure = [&]() {
    return ::testing::AssertionFailure() << std::hexfloat << value << std::defaultfloat << " ("
                                         << value << "), " << options << ": ";
  };
  if (scientific != expected_scientific || exponent != expected_exponent) {
    return failure() << "FormatScientific \"" << scientific << "\" e" << exponent
                     << ", printf gives \"" << expected_scientific << "\" e" << expected_exponent;
  }
  exponent = 12345;
  const std::string engineering =
      FormatEngineering(exponent, value, options.digits, options.sign_mode);
  const std::string expected_engineering =
      ExpectedEngineering(expected_exponent, value, options.digits, options.sign_mode);
  if (engineering != expected_engineering || exponent != expected_exponent) {
    return failure() << "FormatEngineering \"" << engineering << "\" E" << exponent
                     << ", printf gives \"" << expected_engineering << "\" E" << expected_exponent;
  }
  if (prefixed != expected_prefixed) {
    return failure() << "FormatPrefixed \"" << prefixed << "\", printf gives \""
                     << expected_prefixed << '"';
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

std::vector<double> RandomBitPatterns(std::size_t count) {
  std::mt19937_64 generator(0x5eed0001);
  std::vector<double> values;
  while (values.size() < count) {
    const double value = test_support::FromBits(generator());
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
  log.Record(MatchesPrintf(value, options));
  log.Record(MatchesPrintf(-value, options));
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
