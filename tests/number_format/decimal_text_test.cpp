// The decimal-text operations: exact results for the cases the formatter
// relies on, the value they compute checked by plain decimal arithmetic over
// many generated texts, and survival of texts that are not decimal numbers.
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decimal_model.h"

namespace number_format {
namespace {

struct TextCase {
  std::string before;
  std::string after;
};

std::ostream& operator<<(std::ostream& out, const TextCase& text_case) {
  return out << '"' << text_case.before << "\" -> \"" << text_case.after << '"';
}

void ExpectEdits(void (*edit)(std::string&), const std::vector<TextCase>& cases) {
  for (const TextCase& text_case : cases) {
    std::string text = text_case.before;
    edit(text);
    EXPECT_EQ(text, text_case.after) << text_case;
  }
}

TEST(TrimTrailingZeros, DropsZerosThatCarryNoValue) {
  const std::vector<TextCase> cases = {
      {"1.2300", "1.23"}, {" 1.00000", " 1"}, {"100", "100"},           {"-0.000", "-0"},
      {"+2.50", "+2.5"},  {"10.0", "10"},     {"10.01", "10.01"},       {" 0", " 0"},
      {"7", "7"},         {"0.10", "0.1"},    {"-100.0100", "-100.01"},
  };
  ExpectEdits(TrimTrailingZeros, cases);
}

TEST(ShiftPointRight, MultipliesByTen) {
  const std::vector<TextCase> cases = {
      {" 1.25", " 12.5"},   {" 1.5", " 15"}, {" 15", " 150"},    {" 0", " 0"},
      {"0.05", "0.5"},      {" 0.5", " 5"},  {"-0.5", "-5"},     {"10.5", "105"},
      {"+1.000", "+10.00"}, {"-0", "-0"},    {"5", "50"},        {".5", "5"},
      {"-.05", "-0.5"},     {"0.0", "0"},    {" 1.05", " 10.5"}, {"100.25", "1002.5"},
  };
  ExpectEdits(ShiftPointRight, cases);
}

TEST(ShiftPointLeft, DividesByTen) {
  const std::vector<TextCase> cases = {
      {"5", "0.5"},     {" 5", " 0.5"},    {"-5", "-0.5"},     {"12", "1.2"},    {" 12", " 1.2"},
      {"12.5", "1.25"}, {" 1.5", " 0.15"}, {".5", "0.05"},     {"-.5", "-0.05"}, {"+7", "+0.7"},
      {"100", "10.0"},  {" 0.5", " 0.05"}, {"123.4", "12.34"},
  };
  ExpectEdits(ShiftPointLeft, cases);
}

TEST(ShiftPoint, RepeatsTheOneStepMoves) {
  struct CountCase {
    std::string before;
    std::int32_t count;
    std::string after;
  };
  const std::vector<CountCase> cases = {
      {" 1.5", 2, " 150"},
      {" 1.5", -2, " 0.015"},
      {" 1.5", 0, " 1.5"},
      {"-1.23", 1, "-12.3"},
      {"-1.23", 2, "-123"},
      {" 1.23", 3, " 1230"},
      {"12", -3, "0.012"},
      {"1.000", 2, "100.0"},
      {" 1.5", std::numeric_limits<std::int32_t>::min(), " 1.5"},
  };
  for (const CountCase& count_case : cases) {
    std::string text = count_case.before;
    ShiftPoint(text, count_case.count);
    EXPECT_EQ(text, count_case.after) << '"' << count_case.before << "\" by " << count_case.count;
  }
}

// Random decimal texts of the data model: every sign position, leading
// zeros, a bare leading point, zeros in every place.
std::vector<std::string> GenerateDecimalTexts(std::size_t count) {
  std::mt19937 generator(20261208);
  const std::string signs[] = {"", " ", "-", "+"};
  const char digit_pool[] = "0000123456789";
  std::uniform_int_distribution<int> sign_pick(0, 3);
  std::uniform_int_distribution<int> length_pick(0, 5);
  std::uniform_int_distribution<std::size_t> digit_pick(0, sizeof digit_pool - 2);
  std::uniform_int_distribution<int> point_pick(0, 2);
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string text = signs[sign_pick(generator)];
    const int integer_length = length_pick(generator);
    const int fraction_length = point_pick(generator) == 0 ? 0 : length_pick(generator);
    for (int i = 0; i < integer_length; ++i) {
      text += digit_pool[digit_pick(generator)];
    }
    if (fraction_length > 0) {
      text += '.';
      for (int i = 0; i < fraction_length; ++i) {
        text += digit_pool[digit_pick(generator)];
      }
    }
    if (test_support::IsDecimalText(text)) {
      texts.push_back(text);
    }
  }
  return texts;
}

// Each text moved by every count from -5 to 5, checked by exact decimal
// arithmetic (decimal_model.h).
TEST(DecimalText, GeneratedTextsGiveTheNumbersExactArithmeticExpects) {
  for (const std::string& text : GenerateDecimalTexts(4000)) {
    for (std::int32_t count = -5; count <= 5; ++count) {
      EXPECT_EQ(test_support::CheckDecimalTextOperations(text, count), "");
    }
  }
}

// Texts the formatter never produces. What becomes of them is open; the
// operations must neither throw nor read or write outside the text (a
// sanitizer build watches the latter), and may add at most the zero and the
// point that a one-place move needs (decimal_model.h).
const std::vector<std::string> kTextsThatAreNotNumbers = {
    "",    "-",     " ",   "+",   ".",   "-.",   " .",  "..",  "1.",  "-1.",
    " 0.", "1.2.3", ".1.", "..5", "5..", "-.-",  "--5", "1-2", "abc", ".0",
    "0.",  "00",    "-0.", " .0", "1e5", "1.5e", " 1 ", "\t7", "+.",  "..."};

TEST(DecimalText, SurvivesTextsThatAreNotNumbers) {
  for (const std::string& text : kTextsThatAreNotNumbers) {
    for (const std::int32_t count : {-3, -1, 0, 1, 3, std::numeric_limits<std::int32_t>::min()}) {
      std::string failures;
      EXPECT_NO_THROW(failures = test_support::CheckDecimalTextOperations(text, count));
      EXPECT_EQ(failures, "");
    }
  }
}

}  // namespace
}  // namespace number_format
