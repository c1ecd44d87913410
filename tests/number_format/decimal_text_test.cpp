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

namespace number_format {
namespace {

struct TextCase {
  std::string before;
  std::string after;
};

std::ostream& operator<<(std::ostream& out, const TextCase& text_case) {
  return out << '"' << text_case.before << "\" -> \"" << text_case.after << '"';
}

TEST(TrimTrailingZeros, DropsZerosThatCarryNoValue) {
  const std::vector<TextCase> cases = {
      {"1.2300", "1.23"}, {" 1.00000", " 1"}, {"100", "100"},           {"-0.000", "-0"},
      {"+2.50", "+2.5"},  {"10.0", "10"},     {"10.01", "10.01"},       {" 0", " 0"},
      {"7", "7"},         {"0.10", "0.1"},    {"-100.0100", "-100.01"},
  };
  for (const TextCase& text_case : cases) {
    std::string text = text_case.before;
    TrimTrailingZeros(text);
    EXPECT_EQ(text, text_case.after) << text_case;
  }
}

TEST(ShiftPointRight, MultipliesByTen) {
  const std::vector<TextCase> cases = {
      {" 1.25", " 12.5"},   {" 1.5", " 15"}, {" 15", " 150"},    {" 0", " 0"},
      {"0.05", "0.5"},      {" 0.5", " 5"},  {"-0.5", "-5"},     {"10.5", "105"},
      {"+1.000", "+10.00"}, {"-0", "-0"},    {"5", "50"},        {".5", "5"},
      {"-.05", "-0.5"},     {"0.0", "0"},    {" 1.05", " 10.5"}, {"100.25", "1002.5"},
  };
  for (const TextCase& text_case : cases) {
    std::string text = text_case.before;
    ShiftPointRight(text);
    EXPECT_EQ(text, text_case.after) << text_case;
  }
}

TEST(ShiftPointLeft, DividesByTen) {
  const std::vector<TextCase> cases = {
      {"5", "0.5"},     {" 5", " 0.5"},    {"-5", "-0.5"},     {"12", "1.2"},    {" 12", " 1.2"},
      {"12.5", "1.25"}, {" 1.5", " 0.15"}, {".5", "0.05"},     {"-.5", "-0.05"}, {"+7", "+0.7"},
      {"100", "10.0"},  {" 0.5", " 0.05"}, {"123.4", "12.34"},
  };
  for (const TextCase& text_case : cases) {
    std::string text = text_case.before;
    ShiftPointLeft(text);
    EXPECT_EQ(text, text_case.after) << text_case;
  }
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

// A decimal number reduced to a form in which equal values are equal:
// significant digits without leading or trailing zeros, and the power of ten
// of the last of them. Zero has no digits.
struct ReducedDecimal {
  char sign = '\0';
  std::string digits;
  int exponent = 0;

  bool operator==(const ReducedDecimal& other) const {
    return sign == other.sign && digits == other.digits &&
           (digits.empty() || exponent == other.exponent);
  }
};

std::ostream& operator<<(std::ostream& out, const ReducedDecimal& number) {
  return out << "sign '" << number.sign << "' digits " << number.digits << " e" << number.exponent;
}

bool IsSignCharacter(char c) { return c == '-' || c == ' ' || c == '+'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a plain decimal number: an optional sign character, at
// least one digit, at most one point and never a point at the end.
bool IsDecimalText(const std::string& text) {
  std::size_t index = !text.empty() && IsSignCharacter(text[0]) ? 1 : 0;
  bool saw_digit = false;
  bool saw_point = false;
  for (; index < text.size(); ++index) {
    if (IsDigit(text[index])) {
      saw_digit = true;
    } else if (text[index] == '.' && !saw_point) {
      saw_point = true;
    } else {
      return false;
    }
  }
  return saw_digit && text.back() != '.';
}

ReducedDecimal Reduce(const std::string& text) {
  ReducedDecimal number;
  std::size_t index = 0;
  if (!text.empty() && IsSignCharacter(text[0])) {
    number.sign = text[0];
    index = 1;
  }
  bool after_point = false;
  for (; index < text.size(); ++index) {
    if (text[index] == '.') {
      after_point = true;
    } else {
      number.digits += text[index];
      if (after_point) {
        --number.exponent;
      }
    }
  }
  const std::size_t first_significant = number.digits.find_first_not_of('0');
  number.digits.erase(
      0, first_significant == std::string::npos ? number.digits.size() : first_significant);
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  return number;
}

std::string NonzeroDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '1' && c <= '9') {
      digits += c;
    }
  }
  return digits;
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
    if (IsDecimalText(text)) {
      texts.push_back(text);
    }
  }
  return texts;
}

TEST(ShiftPoint, ScalesTheValueByPowersOfTenWithoutChangingADigit) {
  for (const std::string& original : GenerateDecimalTexts(4000)) {
    const ReducedDecimal before = Reduce(original);
    for (std::int32_t count = -5; count <= 5; ++count) {
      std::string text = original;
      ShiftPoint(text, count);
      ReducedDecimal expected = before;
      expected.exponent += count;
      ASSERT_TRUE(IsDecimalText(text))
          << '"' << original << "\" by " << count << ": \"" << text << '"';
      EXPECT_EQ(Reduce(text), expected)
          << '"' << original << "\" by " << count << ": \"" << text << '"';
      EXPECT_EQ(NonzeroDigits(text), NonzeroDigits(original));
    }
  }
}

TEST(TrimTrailingZeros, KeepsTheValueAndLeavesNoZeroAfterThePoint) {
  for (const std::string& original : GenerateDecimalTexts(4000)) {
    std::string text = original;
    TrimTrailingZeros(text);
    const bool has_point = text.find('.') != std::string::npos;
    EXPECT_FALSE(has_point && text.back() == '0') << '"' << original << "\": \"" << text << '"';
    EXPECT_FALSE(!text.empty() && text.back() == '.') << '"' << original << '"';
    if (original.find('.') == std::string::npos) {
      EXPECT_EQ(text, original);
    } else if (IsDecimalText(text)) {
      EXPECT_EQ(Reduce(text), Reduce(original)) << '"' << original << "\": \"" << text << '"';
    } else {
      // Only a text whose digits all stand after the point, all zeros, may
      // be left without a digit.
      EXPECT_EQ(Reduce(original).digits, "") << '"' << original << "\": \"" << text << '"';
      EXPECT_TRUE(text.empty() || (text.size() == 1 && IsSignCharacter(text[0])))
          << '"' << original << "\": \"" << text << '"';
    }
  }
}

// Texts the formatter never produces. What becomes of them is open; the
// operations must neither throw nor read or write outside the text (a
// sanitizer build watches the latter), and may add at most the zero and the
// point that a one-place move needs.
const std::vector<std::string> kTextsThatAreNotNumbers = {
    "",    "-",     " ",   "+",   ".",   "-.",   " .",  "..",  "1.",  "-1.",
    " 0.", "1.2.3", ".1.", "..5", "5..", "-.-",  "--5", "1-2", "abc", ".0",
    "0.",  "00",    "-0.", " .0", "1e5", "1.5e", " 1 ", "\t7", "+.",  "..."};

bool OnlyAddsZerosAndPoints(const std::string& before, const std::string& after) {
  for (char c : after) {
    if (c != '0' && c != '.' && before.find(c) == std::string::npos) {
      return false;
    }
  }
  return after.size() <= before.size() + 2;
}

TEST(DecimalText, SurvivesTextsThatAreNotNumbers) {
  using Operation = void (*)(std::string&);
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"TrimTrailingZeros", TrimTrailingZeros},
      {"ShiftPointRight", ShiftPointRight},
      {"ShiftPointLeft", ShiftPointLeft},
  };
  for (const std::string& original : kTextsThatAreNotNumbers) {
    for (const auto& [name, operation] : operations) {
      std::string text = original;
      EXPECT_NO_THROW(operation(text)) << name << " \"" << original << '"';
      EXPECT_TRUE(OnlyAddsZerosAndPoints(original, text))
          << name << " \"" << original << "\": \"" << text << '"';
    }
    for (std::int32_t count : {-3, -1, 1, 3}) {
      std::string text = original;
      EXPECT_NO_THROW(ShiftPoint(text, count)) << "ShiftPoint \"" << original << "\" by " << count;
    }
    std::string unchanged = original;
    ShiftPoint(unchanged, 0);
    EXPECT_EQ(unchanged, original);
    ShiftPoint(unchanged, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(unchanged, original);
  }
}

}  // namespace
}  // namespace number_format
