// The formatter's three steps on chosen values: digit clamping and trimming,
// the move to a multiple of three, sign modes, both prefix tables, the
// written exponent beyond the prefixes, rounding carries, values that are not
// finite, and independence from the global locale.
#include "engineering_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace number_format {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMostNegativeInt = std::numeric_limits<int>::min();
constexpr int kMostPositiveInt = std::numeric_limits<int>::max();
// The single byte that the glyph table holds at index 6, the micro position for engineering
// exponent -2. It is compared as a raw byte, not as an encoded character.
const std::string kMicroSign(1, '\xEC');

// One FormatScientific expectation. A negative digit count asks for that many significant digits
// with trailing zeros trimmed, so 1234.5678 at -6 gives " 1.23457" and 1000.0 at -1 gives " 1".
// Every mantissa here starts with a sign position, either ' ' or '-'.
struct ScientificCase {
  double value;
  int digits;
  std::string mantissa;
  int exponent;
};

// The exponent starts as a value no case expects, so that one left unset
// shows.
void ExpectScientific(const std::vector<ScientificCase>& cases) {
  for (const ScientificCase& expected : cases) {
    int exponent = 12345;
    const std::string mantissa = FormatScientific(expected.value, expected.digits, exponent);
    EXPECT_EQ(mantissa, expected.mantissa) << expected.value << " at " << expected.digits;
    EXPECT_EQ(exponent, expected.exponent) << expected.value << " at " << expected.digits;
  }
}

TEST(FormatScientific, RoundsOnceAndSplitsMantissaFromExponent) {
  // 999999.7 shows that rounding happens once and then carries. At six digits it becomes 10.0000 ×
  // 10^5, so the carry moves into the exponent: the result is " 1.00000" with 6, not " 10.0000"
  // with 5. A count of 0 acts as fifteen trimmed digits, as 1/3 and 5e-324 show.
  const std::vector<ScientificCase> cases = {
      {1234.5678, -6, " 1.23457", 3},
      {-0.05, 4, "-5.000", -2},
      {0.0, 4, " 0.000", 0},
      {-0.0, 4, "-0.000", 0},
      {0.0, -6, " 0", 0},
      {999999.7, 6, " 1.00000", 6},
      {999999.7, -6, " 1", 6},
      {1e300, 4, " 1.000", 300},
      {-2.5e-300, -4, "-2.5", -300},
      {5e-324, 0, " 4.94065645841247", -324},
      {1.0 / 3.0, 0, " 3.33333333333333", -1},
      {123.456, -2, " 1.2", 2},
      {100.0, -15, " 1", 2},
      {0.000123, 3, " 1.23", -4},
  };
  ExpectScientific(cases);
}

TEST(FormatScientific, ClampsDigitsToTwoThroughFifteen) {
  // The sign of the count chooses trimming, and then the size is clamped. Both 1 and -1 become two
  // digits. 16, 20 and the largest int become fifteen, and -20 becomes fifteen trimmed. The most
  // negative int is expected to act as two trimmed digits. One above it acts as fifteen trimmed,
  // so 1234.5678 gives " 1.2345678".
  const std::vector<ScientificCase> cases = {
      {1234.5678, 1, " 1.2", 3},
      {1234.5678, -1, " 1.2", 3},
      {1000.0, -1, " 1", 3},
      {1000.0, 1, " 1.0", 3},
      {1000.0, kMostNegativeInt, " 1", 3},
      {1234.5678, kMostNegativeInt, " 1.2", 3},
      {1234.5678, kMostNegativeInt + 1, " 1.2345678", 3},
      {0.5, 20, " 5.00000000000000", -1},
      {0.5, kMostPositiveInt, " 5.00000000000000", -1},
      {0.5, -20, " 5", -1},
      {0.1, 0, " 1", -1},
      {0.1, 15, " 1.00000000000000", -1},
      {0.1, 16, " 1.00000000000000", -1},
      {2.0, 2, " 2.0", 0},
  };
  ExpectScientific(cases);
}

// Here the exponent counts powers of a thousand, not of ten: FormatEngineering is expected to
// report 1 for 1234.5678 and -3 for 1e-7.
struct EngineeringCase {
  double value;
  int digits;
  SignMode sign_mode;
  std::string mantissa;
  int exponent;
};

// FormatEngineering takes the exponent as its first argument, unlike FormatScientific, which takes
// it last.
void ExpectEngineering(const std::vector<EngineeringCase>& cases) {
  for (const EngineeringCase& expected : cases) {
    int exponent = 12345;
    const std::string mantissa =
        FormatEngineering(exponent, expected.value, expected.digits, expected.sign_mode);
    EXPECT_EQ(mantissa, expected.mantissa)
        << expected.value << " at " << expected.digits << " in sign mode " << expected.sign_mode;
    EXPECT_EQ(exponent, expected.exponent) << expected.value << " at " << expected.digits;
  }
}

TEST(FormatEngineering, MovesThePointToAMultipleOfThree) {
  // Trace of 0.05 at four digits: the scientific form 5.000e-2 floors to engineering exponent -1,
  // and the point moves one place to give 50.00, still four significant digits. When the shift
  // yields more integer digits than were asked for, as with 100.0 at two digits, no point is
  // written. 999999.7 rounds to 1e6 before the shift, so its exponent is 2.
  const std::vector<EngineeringCase> cases = {
      {1234.5678, -6, kSignModeBlank, " 1.23457", 1},
      {12345.6, -6, kSignModeBlank, " 12.3456", 1},
      {123456789.0, -6, kSignModeBlank, " 123.457", 2},
      {0.05, 4, kSignModePlus, "+50.00", -1},
      {0.5, 4, kSignModeBlank, " 500.0", -1},
      {0.005, 4, kSignModeBlank, " 5.000", -1},
      {0.001, -6, kSignModeBlank, " 1", -1},
      {1e-7, 4, kSignModeBlank, " 100.0", -3},
      {1e-7, -4, kSignModeBlank, " 100", -3},
      {100.0, 2, kSignModeBlank, " 100", 0},
      {10.0, 2, kSignModeBlank, " 10", 0},
      {0.0, 4, kSignModeBlank, " 0.000", 0},
      {1.5e27, -6, kSignModeBlank, " 1.5", 9},
      {1e-25, -6, kSignModeBlank, " 100", -9},
      {-2.5e-10, 3, kSignModeBlank, "-250", -4},
      {999999.7, -6, kSignModeBlank, " 1", 2},
  };
  ExpectEngineering(cases);
}

// A minus sign stays in every mode, negative zero included. Only a blank sign position changes:
// Plus writes '+' there and None drops it.
TEST(FormatEngineering, SignModeActsOnlyOnABlankSignPosition) {
  const std::vector<EngineeringCase> cases = {
      {1234.5678, -6, kSignModePlus, "+1.23457", 1},
      {1234.5678, -6, kSignModeBlank, " 1.23457", 1},
      {1234.5678, -6, kSignModeNone, "1.23457", 1},
      {-1234.5678, -6, kSignModePlus, "-1.23457", 1},
      {-1234.5678, -6, kSignModeBlank, "-1.23457", 1},
      {-1234.5678, -6, kSignModeNone, "-1.23457", 1},
      {0.0, -6, kSignModePlus, "+0", 0},
      {0.0, -6, kSignModeNone, "0", 0},
      {-0.0, -6, kSignModeNone, "-0", 0},
      // Every other mode leaves the blank.
      {1234.5678, -6, 3, " 1.23457", 1},
      {1234.5678, -6, -1, " 1.23457", 1},
      {1234.5678, -6, kMostNegativeInt, " 1.23457", 1},
      {1234.5678, -6, kMostPositiveInt, " 1.23457", 1},
  };
  ExpectEngineering(cases);
}

// A full FormatPrefixed expectation. The separator flag and the glyph_table flag are passed in
// this order, after the sign mode.
struct PrefixedCase {
  double value;
  int digits;
  SignMode sign_mode;
  bool separator;
  bool glyph_table;
  std::string text;
};

// Lets a failing EXPECT_EQ print the whole case after its <<.
std::ostream& operator<<(std::ostream& out, const PrefixedCase& prefixed_case) {
  return out << prefixed_case.value << " digits " << prefixed_case.digits << " sign mode "
             << prefixed_case.sign_mode << (prefixed_case.separator ? " separator" : "")
             << (prefixed_case.glyph_table ? " glyph table" : "");
}

void ExpectFormatted(const std::vector<PrefixedCase>& cases) {
  for (const PrefixedCase& expected : cases) {
    EXPECT_EQ(FormatPrefixed(expected.value, expected.digits, expected.sign_mode,
                             expected.separator, expected.glyph_table),
              expected.text)
        << expected;
  }
}

TEST(FormatPrefixed, ReportOptions) {
  // The options a report uses: six trimmed digits, a blank sign, a separator and the glyph table.
  // The separator is written even when no prefix follows, so 1.0 gives " 1 " and 1.5e27 gives "
  // 1.5e+27 ".
  const auto report = [](double value, std::string text) {
    return PrefixedCase{value, -6, kSignModeBlank, true, true, std::move(text)};
  };
  ExpectFormatted({
      report(0.0, " 0 "),
      report(1.0, " 1 "),
      report(-1.0, "-1 "),
      report(1000.0, " 1 k"),
      report(1234.5678, " 1.23457 k"),
      report(12345.6, " 12.3456 k"),
      report(999999.7, " 1 M"),
      report(0.05, " 50 m"),
      report(-0.0123, "-12.3 m"),
      report(0.001, " 1 m"),
      report(1e-6, " 1 " + kMicroSign),
      report(2.5e-7, " 250 n"),
      report(123456789.0, " 123.457 M"),
      report(1e24, " 1 Y"),
      report(1e-24, " 1 y"),
      report(1.5e27, " 1.5e+27 "),
      report(-3e-30, "-3e-30 "),
      report(1e-25, " 1e-25 "),
  });
}

// Without the separator, the prefix follows the digits directly. Beyond the prefixes, Plus still
// leaves a blank, so 1.5e27 gives " 1.500e+27". 999.9996 at four digits rounds to 1000 before the
// prefix is chosen, which gives "+1.000k" rather than "+1000".
TEST(FormatPrefixed, OtherOptions) {
  ExpectFormatted({
      {1234.5678, 4, kSignModePlus, false, false, "+1.235k"},
      {100.0, 4, kSignModePlus, false, false, "+100.0"},
      {0.05, 4, kSignModePlus, false, false, "+50.00m"},
      {-0.0123, 4, kSignModePlus, false, false, "-12.30m"},
      {1.5e27, 4, kSignModePlus, false, false, " 1.500e+27"},
      {999.9996, 4, kSignModePlus, false, false, "+1.000k"},
      {1e300, 4, kSignModeBlank, true, false, " 1.000e+300 "},
      {-0.05, 4, kSignModeNone, true, false, "-50.00 m"},
      {1234.5678, 1, kSignModeBlank, false, false, " 1.2k"},
      {0.1, 0, kSignModeBlank, false, false, " 100m"},
      {1.0 / 3.0, 0, kSignModeBlank, false, false, " 333.333333333333m"},
      {0.5, 20, kSignModeBlank, false, false, " 500.000000000000m"},
      {123.456, -2, kSignModeBlank, false, false, " 120"},
      {1234.5678, -6, kSignModeNone, false, false, "1.23457k"},
      {-1234.5678, -6, kSignModeNone, false, false, "-1.23457k"},
      {0.5, -6, kSignModePlus, true, false, "+500 m"},
      {1e-6, -6, kSignModeBlank, true, false, " 1 u"},
  });
}

TEST(FormatPrefixed, EveryPrefixInBothTables) {
  // The table runs from exponent -8 to 8, so a letter's index is the exponent plus 8. The blank at
  // index 8 is never read, because exponent 0 writes no letter at all.
  const std::string plain_table = "yzafpnum kMGTPEZY";
  std::string glyph_table = plain_table;
  // The two tables differ only at index 6, where the plain table has 'u'.
  glyph_table[6] = '\xEC';
  for (int engineering_exponent = -8; engineering_exponent <= 8; ++engineering_exponent) {
    const double value = 2.5 * std::pow(10.0, 3 * engineering_exponent);
    const std::size_t index = static_cast<std::size_t>(engineering_exponent + 8);
    const std::string letter =
        engineering_exponent == 0 ? std::string() : std::string(1, plain_table[index]);
    const std::string glyph =
        engineering_exponent == 0 ? std::string() : std::string(1, glyph_table[index]);
    EXPECT_EQ(FormatPrefixed(value, -6, kSignModeNone, false, false), "2.5" + letter) << value;
    EXPECT_EQ(FormatPrefixed(value, -6, kSignModeNone, false, true), "2.5" + glyph) << value;
    // With the separator and exponent 0, the text still ends in a space: "2.5 ".
    EXPECT_EQ(FormatPrefixed(value, -6, kSignModeNone, true, true), "2.5 " + glyph) << value;
  }
}

// Past the ends of the table, the mantissa is followed by e notation. Here the sign position stays
// blank whatever the sign mode, even None. The digit count still applies, so 1e-100 at two digits
// gives " 1.0e-100".
TEST(FormatPrefixed, WritesTheExponentBeyondThePrefixes) {
  ExpectFormatted({
      {1e27, -6, kSignModeBlank, false, false, " 1e+27"},
      {-1e27, -6, kSignModeBlank, false, false, "-1e+27"},
      {1.5e27, -6, kSignModePlus, false, true, " 1.5e+27"},
      {1.5e27, -6, kSignModeNone, false, true, " 1.5e+27"},
      {9.99e-25, 3, kSignModeNone, true, true, " 9.99e-25 "},
      {1e-100, 2, kSignModeBlank, false, false, " 1.0e-100"},
      {-1.7976931348623157e308, 0, kSignModeBlank, false, false, "-1.79769313486232e+308"},
      {5e-324, -3, kSignModeBlank, true, false, " 4.94e-324 "},
  });
}

// Rounding comes before the prefix is picked, so a carry moves the value up a whole power of a
// thousand. 999.9996 at four trimmed digits rounds to 1.000e3, engineering exponent 1, hence "
// 1k". 99.96 at three digits rounds to 100 and keeps no prefix.
TEST(FormatPrefixed, RoundingCarryReachesTheExponentFirst) {
  ExpectFormatted({
      {999999.7, 6, kSignModeBlank, false, false, " 1.00000M"},
      {999.9996, -4, kSignModeBlank, false, false, " 1k"},
      {99.96, 3, kSignModeBlank, false, false, " 100"},
      {0.00099996, -4, kSignModeBlank, false, false, " 1m"},
      {-999.96, -4, kSignModeBlank, false, false, "-1k"},
      // Into the written exponent, and out of it into the smallest prefix.
      {9.9999997e26, -6, kSignModeBlank, true, false, " 1e+27 "},
      {9.9999996e-25, -6, kSignModeBlank, true, false, " 1 y"},
  });
}

// Values that are not finite print inf or nan after the sign position, and the sign mode acts on
// that position as it does for numbers. The separator is still appended. The digit count has no
// effect.
TEST(FormatPrefixed, ValuesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ExpectFormatted({
      {kInfinity, -6, kSignModeBlank, true, true, " inf "},
      {-kInfinity, -6, kSignModeBlank, true, true, "-inf "},
      {nan, -6, kSignModeBlank, true, true, " nan "},
      {kInfinity, 4, kSignModePlus, false, false, "+inf"},
      {kInfinity, 4, kSignModeNone, false, false, "inf"},
      {-kInfinity, 4, kSignModeNone, false, false, "-inf"},
      {nan, 15, kSignModePlus, false, false, "+nan"},
      {nan, 0, kSignModeNone, true, false, "nan "},
  });
}

// Both functions return the sign position followed by inf or nan. At every digit count they set
// the exponent to 0, overwriting the 12345 it starts with.
TEST(FormatScientificAndEngineering, ValuesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    std::string scientific;
  } cases[] = {{kInfinity, " inf"}, {-kInfinity, "-inf"}, {nan, " nan"}};
  for (const auto& expected : cases) {
    for (int digits : {-6, 0, 4, 15}) {
      int exponent = 12345;
      EXPECT_EQ(FormatScientific(expected.value, digits, exponent), expected.scientific);
      EXPECT_EQ(exponent, 0);
      exponent = 12345;
      EXPECT_EQ(FormatEngineering(exponent, expected.value, digits, kSignModeBlank),
                expected.scientific);
      EXPECT_EQ(exponent, 0);
    }
  }
  int exponent = 12345;
  EXPECT_EQ(FormatEngineering(exponent, kInfinity, -6, kSignModePlus), "+inf");
  EXPECT_EQ(FormatEngineering(exponent, nan, -6, kSignModeNone), "nan");
  EXPECT_EQ(exponent, 0);
}

TEST(FormatPrefixed, NaNWithItsSignBitSetStillPrintsNan) {
  const double negative_nan = -std::numeric_limits<double>::quiet_NaN();
  // Negation is expected to set the sign bit of the quiet NaN. Without that, the case below would
  // be an ordinary NaN, so the test stops here.
  ASSERT_TRUE(std::signbit(negative_nan));
  std::string text;
  EXPECT_NO_THROW(text = FormatPrefixed(negative_nan, -6, kSignModeBlank, false, false));
  // The expected text keeps the blank sign position; no '-' is written for this NaN.
  EXPECT_EQ(text, " nan");
}

// A decimal comma, a point as the thousands separator and a group after every
// digit: a stream that followed this locale would change nearly every text.
class CommaDecimalPunctuation : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // "\1" makes each group one digit long. A stream following this locale would therefore put a '.'
  // between every pair of integer digits.
  std::string do_grouping() const override { return "\1"; }
};

// Installs a global locale for its own lifetime and restores the previous one on destruction, even
// when an ASSERT leaves the enclosing scope early. Copying is deleted, so the restore happens only
// once.
class GlobalLocaleOverride {
 public:
  // std::locale::global returns the locale it replaces; that locale is kept here for the
  // destructor.
  explicit GlobalLocaleOverride(const std::locale& locale)
      : previous_(std::locale::global(locale)) {}
  ~GlobalLocaleOverride() { std::locale::global(previous_); }
  GlobalLocaleOverride(const GlobalLocaleOverride&) = delete;
  GlobalLocaleOverride& operator=(const GlobalLocaleOverride&) = delete;

 private:
  std::locale previous_;
};

// Runs all four calls over the same values and digit counts in a fixed order. Two calls to this
// function therefore give lists that can be compared entry by entry.
std::vector<std::string> FormatLocaleSamples() {
  const double values[] = {0.0,       -1.0,     1234.5678, 12345.6,  0.05,     1e-6,
                           1.5e27,    -3e-30,   1e300,     123456.0, 1e-300,   2.5e-7,
                           kInfinity, 999999.7, 1234567.0, -0.0123,  1.0 / 3.0};
  std::vector<std::string> texts;
  for (double value : values) {
    for (int digits : {-6, 4, 0, 15}) {
      texts.push_back(FormatPrefixed(value, digits, kSignModeBlank, true, true));
      texts.push_back(FormatPrefixed(value, digits, kSignModePlus, false, false));
      int exponent = 0;
      // The exponent is appended after '|', so a change in it shows too. The next call overwrites
      // it with the engineering exponent.
      texts.push_back(FormatScientific(value, digits, exponent) + "|" + std::to_string(exponent));
      texts.push_back(FormatEngineering(exponent, value, digits, kSignModeNone) + "|" +
                      std::to_string(exponent));
    }
  }
  return texts;
}

TEST(FormatPrefixed, IgnoresTheGlobalLocale) {
  const std::vector<std::string> classic = FormatLocaleSamples();
  std::vector<std::string> with_comma;
  {
    // The std::locale constructor takes ownership of the facet created here.
    const GlobalLocaleOverride comma(
        std::locale(std::locale::classic(), new CommaDecimalPunctuation));
    // Make sure the override took: a fresh stream now writes a comma.
    std::ostringstream probe;
    probe << 1.5;
    // If the global locale had not changed, equal lists would prove nothing, so the test stops
    // here.
    ASSERT_EQ(probe.str(), "1,5");
    with_comma = FormatLocaleSamples();
    // Two direct checks made while the override is still in force, alongside the full comparison
    // below.
    EXPECT_EQ(FormatPrefixed(1234.5678, -6, kSignModeBlank, true, true), " 1.23457 k");
    EXPECT_EQ(FormatPrefixed(1e300, 4, kSignModeBlank, true, false), " 1.000e+300 ");
  }
  // The sizes are checked first, so the loop below can index both lists.
  ASSERT_EQ(with_comma.size(), classic.size());
  for (std::size_t i = 0; i < classic.size(); ++i) {
    EXPECT_EQ(with_comma[i], classic[i]) << "sample " << i;
  }
}

}  // namespace
}  // namespace number_format
