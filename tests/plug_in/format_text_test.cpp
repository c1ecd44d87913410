// FPI_FormatText through the loader: the report lines for hand-picked
// records, the empty text for anything but three values, the replacement of
// the text by a later call, and random records line by line, each value read
// back from its text and compared with printf's rounding of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "random_doubles.h"

namespace plug_in_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kLabels[FPI_RECORD_SIZE] = {"Mean: ", "SDev: ", "PtoP: "};

// The report of a record, as a host receives it; null stays visible as such.
std::string Report(const std::vector<double>& values) {
  const double* first = values.data();
  const char* text = Entry().format_text(first, first + values.size());
  return text == nullptr ? std::string("<null>") : std::string(text);
}

struct HandPickedReport {
  std::vector<double> record;
  const char* text;  // 0xEC is the host display's micro sign
};

const HandPickedReport kHandPickedReports[] = {
    {{1234.5678, 0.00123, 0.0}, "Mean:  1.23457 k\nSDev:  1.23 m\nPtoP:  0 \n"},
    {{-1.0, 1e-6, 1.5e27}, "Mean: -1 \nSDev:  1 \xEC\nPtoP:  1.5e+27 \n"},
    {{999999.7, -0.0123, 2.5e-7}, "Mean:  1 M\nSDev: -12.3 m\nPtoP:  250 n\n"},
    {{1e24, 1e-24, 1e-25}, "Mean:  1 Y\nSDev:  1 y\nPtoP:  1e-25 \n"},
    {{-3e-30, 123456789.0, 0.05}, "Mean: -3e-30 \nSDev:  123.457 M\nPtoP:  50 m\n"},
    {{12345.6, 1000.0, 0.001}, "Mean:  12.3456 k\nSDev:  1 k\nPtoP:  1 m\n"},
    {{1.0, 999.9994, 1e300}, "Mean:  1 \nSDev:  999.999 \nPtoP:  1e+300 \n"},
};

TEST(FormatText, HandPickedRecordsGiveTheirThreeLines) {
  for (const HandPickedReport& report : kHandPickedReports) {
    EXPECT_EQ(Report(report.record), report.text);
  }
}

// The host's usual sequence: the record that FPI_Execute wrote, delimited by
// the pointer it returned.
TEST(FormatText, ReportsTheRecordThatExecuteWrote) {
  const std::vector<double> samples = {1.0, 2.0, 3.0, 4.0};
  double record[FPI_RECORD_SIZE];
  const double* end = Entry().execute(samples.data(), samples.data() + samples.size(), 0, record);
  const char* text = Entry().format_text(record, end);
  ASSERT_NE(text, nullptr);
  // The standard deviation is sqrt(5/3) = 1.2909944...
  EXPECT_STREQ(text, "Mean:  2.5 \nSDev:  1.29099 \nPtoP:  3 \n");
}

TEST(FormatText, NonFiniteValuesStillGiveThreeLabelledLines) {
  const std::vector<double> records[] = {
      {kNaN, 0.0, 2.0}, {kInf, kInf, kInf}, {-kInf, 0.0, kNaN}, {kNaN, kNaN, kNaN}};
  for (const std::vector<double>& record : records) {
    const std::string text = Report(record);
    std::istringstream lines(text);
    std::string line;
    for (const char* label : kLabels) {
      ASSERT_TRUE(std::getline(lines, line)) << text;
      EXPECT_EQ(line.rfind(label, 0), 0u) << "line \"" << line << "\" of\n" << text;
      EXPECT_GT(line.size(), 6u) << "no value in line \"" << line << '"';
    }
    EXPECT_FALSE(std::getline(lines, line)) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST(FormatText, AnyCountButThreeGivesTheEmptyText) {
  const std::vector<double> values = {1.0, 2.0, 3.0, 4.0, 5.0};
  const double* first = values.data();
  struct Range {
    const char* name;
    const double* first;
    const double* last;
  };
  const Range ranges[] = {
      {"no values", first, first},       {"one value", first, first + 1},
      {"two values", first, first + 2},  {"four values", first, first + 4},
      {"five values", first, first + 5}, {"three values reversed", first + 3, first},
      {"null range", nullptr, nullptr},  {"null first", nullptr, first + 3},
      {"null last", first, nullptr},
  };
  for (const Range& range : ranges) {
    // A full report first, so that an empty answer cannot be a leftover.
    ASSERT_NE(Report({1.0, 2.0, 3.0}), "");
    const char* text = Entry().format_text(range.first, range.last);
    ASSERT_NE(text, nullptr) << range.name;
    EXPECT_STREQ(text, "") << range.name;
  }
}

TEST(FormatText, ALaterCallReplacesTheText) {
  const std::string first = Report({1234.5678, 0.00123, 0.0});
  EXPECT_EQ(first, "Mean:  1.23457 k\nSDev:  1.23 m\nPtoP:  0 \n");
  EXPECT_EQ(Report({-1.0, 1e-6, 1.5e27}), "Mean: -1 \nSDev:  1 \xEC\nPtoP:  1.5e+27 \n");
  EXPECT_EQ(Report({1.0, 2.0}), "");
  EXPECT_EQ(Report({1234.5678, 0.00123, 0.0}), first);
}

TEST(FormatText, ThePointerReturnedLastHoldsTheLatestReport) {
  const std::vector<double> long_record = {-123456.789, -0.000123456, -9.87654e-20};
  const std::vector<double> short_record = {0.0, 0.0, 0.0};
  Entry().format_text(long_record.data(), long_record.data() + 3);
  const char* latest = Entry().format_text(short_record.data(), short_record.data() + 3);
  ASSERT_NE(latest, nullptr);
  EXPECT_STREQ(latest, "Mean:  0 \nSDev:  0 \nPtoP:  0 \n");
}

// One report line checked without the formatter: its shape (label, sign
// position, at most six significant digits without trailing zeros, a blank,
// then a prefix letter or nothing, or a written exponent beyond the
// prefixes), and the number it shows, read back with strtod, against the
// value rounded to six digits by printf's correctly rounded %.5e.
::testing::AssertionResult ShowsValueToSixDigits(const std::string& line, const std::string& label,
                                                 double value) {
  const auto fail = [&]() {
    return ::testing::AssertionFailure() << "line \"" << line << "\" for " << std::hexfloat << value
                                         << " (" << std::defaultfloat << value << ")";
  };
  if (line.compare(0, label.size(), label) != 0) return fail() << ": not labelled " << label;
  const std::string shown = line.substr(label.size());
  if (std::isnan(value)) return shown == " nan " ? ::testing::AssertionSuccess() : fail();
  if (std::isinf(value)) {
    return shown == (value < 0 ? "-inf " : " inf ") ? ::testing::AssertionSuccess() : fail();
  }
  // sign position, integer digits, optional fraction, then the rest
  std::size_t at = 1;
  if (shown.empty() || (shown[0] != ' ' && shown[0] != '-')) return fail() << ": sign position";
  const auto digits_from = [&](std::size_t from) {
    std::size_t end = from;
    while (end < shown.size() && shown[end] >= '0' && shown[end] <= '9') ++end;
    return end;
  };
  std::size_t mantissa_end = digits_from(at);
  if (mantissa_end == at) return fail() << ": no digit";
  if (mantissa_end < shown.size() && shown[mantissa_end] == '.') {
    const std::size_t fraction_end = digits_from(mantissa_end + 1);
    if (fraction_end == mantissa_end + 1 || shown[fraction_end - 1] == '0') {
      return fail() << ": empty fraction or a trailing zero";
    }
    mantissa_end = fraction_end;
  }
  const std::string mantissa = shown.substr(0, mantissa_end);
  std::string significant = mantissa.substr(1);
  significant.erase(std::remove(significant.begin(), significant.end(), '.'), significant.end());
  significant.erase(0, std::min(significant.find_first_not_of('0'), significant.size()));
  if (significant.size() > 6) return fail() << ": more than six significant digits";

  static const std::string kPrefixLetters = "yzafpn\xECm kMGTPEZY";  // 10^-24 ... 10^24
  int power_of_ten = 0;
  const std::string rest = shown.substr(mantissa_end);
  if (!rest.empty() && rest[0] == 'e') {
    char sign = 0;
    int exponent = 0;
    char end_check[3] = {};
    if (std::sscanf(rest.c_str(), "e%c%d%2c", &sign, &exponent, end_check) != 3 ||
        std::string(end_check) != " " || (sign != '+' && sign != '-') ||
        rest != "e" + std::string(1, sign) + std::to_string(exponent) + " ") {
      return fail() << ": written exponent";
    }
    power_of_ten = sign == '-' ? -exponent : exponent;
    if (power_of_ten >= -24 && power_of_ten < 27) return fail() << ": a prefix exists";
  } else {
    if (rest != " " && (rest.size() != 2 || rest[0] != ' ' || rest[1] == ' ' ||
                        kPrefixLetters.find(rest[1]) == std::string::npos)) {
      return fail() << ": separator and prefix";
    }
    if (rest.size() == 2) power_of_ten = 3 * (static_cast<int>(kPrefixLetters.find(rest[1])) - 8);
    const double magnitude = std::strtod(mantissa.c_str() + 1, nullptr);
    if (!(magnitude == 0.0 || (magnitude >= 1.0 && magnitude < 1000.0))) {
      return fail() << ": mantissa outside [1, 1000)";
    }
  }
  const std::string read_back = mantissa + "e" + std::to_string(power_of_ten);
  char rounded[64];
  std::snprintf(rounded, sizeof rounded, "%.5e", value);
  if (Bits(std::strtod(read_back.c_str(), nullptr)) != Bits(std::strtod(rounded, nullptr))) {
    return fail() << ": shows " << read_back << ", expected " << rounded;
  }
  return ::testing::AssertionSuccess();
}

// Values from every part of the double range, with the awkward ones often.
class ValueSource : RandomDoubles {
 public:
  explicit ValueSource(std::uint64_t seed) : RandomDoubles(seed) {}

  double Next() {
    switch (Pick(12)) {
      case 0: return Sign() * kInf;
      case 1: return kNaN;
      case 2: return Sign() * 0.0;
      case 3: return Sign() * std::numeric_limits<double>::denorm_min();
      case 4:
      case 5: return FiniteBits(1.0);
      // Rounding carries at six digits: 999999.5 and its scaled kin.
      case 6: return Sign() * (999999.5 + Uniform(-0.6, 0.6)) * PowerOfTen(-30, 30);
      case 7: return Sign() * static_cast<double>(Pick(1000000)) * PowerOfTen(-30, 30);
      default: return Sign() * Uniform(1.0, 10.0) * PowerOfTen(-32, 32);
    }
  }

 private:
  double PowerOfTen(int lowest, int highest) {
    const auto span = static_cast<std::uint64_t>(highest - lowest + 1);
    return std::pow(10.0, lowest + static_cast<int>(Pick(span)));
  }
};

TEST(FormatText, RandomRecordsShowEachValueToSixDigits) {
  ValueSource source(0x5eed'0004);
  constexpr int kRecords = 5000;
  int failures = 0;
  for (int index = 0; index < kRecords && failures < 10; ++index) {
    const std::vector<double> record = {source.Next(), source.Next(), source.Next()};
    std::istringstream lines(Report(record));
    std::string line;
    for (std::size_t i = 0; i < FPI_RECORD_SIZE; ++i) {
      const bool has_line = static_cast<bool>(std::getline(lines, line));
      const ::testing::AssertionResult shown =
          has_line ? ShowsValueToSixDigits(line, kLabels[i], record[i])
                   : ::testing::AssertionFailure() << "missing line " << i;
      if (!shown) ++failures;
      EXPECT_TRUE(shown) << "record " << Describe(record);
    }
    EXPECT_FALSE(std::getline(lines, line)) << "more than three lines";
  }
}

}  // namespace
}  // namespace plug_in_test
