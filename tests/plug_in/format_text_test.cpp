// FPI_FormatText through the loader: the report lines for hand-picked
// records, the empty text for anything but three values, the replacement of
// the text by a later call, and random and non-finite records against the
// report worked out from printf's rounding of each value (format_oracle.h).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format_oracle.h"
#include "loaded_plugin.h"
#include "random_doubles.h"

namespace plug_in_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
    EXPECT_EQ(Report(record), test_support::ExpectedReport(record.data()));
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
    const std::string report = Report(record);
    const std::string expected = test_support::ExpectedReport(record.data());
    if (report != expected) ++failures;
    EXPECT_EQ(report, expected) << "record " << Describe(record);
  }
}

}  // namespace
}  // namespace plug_in_test
