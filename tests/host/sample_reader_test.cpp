/*
 * Tests the sample reader in three layers: text parsing from a string, binary parsing from a
 * string, and reading a run from a file in a chosen format. Each check goes through ExpectSamples,
 * which compares values bit for bit, so a sign of zero or a rounding step that is off by one unit
 * shows up as a failure. The file tests get their paths from host_test, whose folder is emptied
 * after each test. Failures are checked by the exact status and message returned in ReadOutcome.
 */
#include "sample_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using fpi_host::ReadOutcome;
using fpi_host::ReadStatus;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies the object representation, so two doubles can be compared by their bits rather than by
// ==.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A NaN's payload is the parser's business; its sign is the writer's.
bool SameSample(double actual, double expected) {
  // NaN counts as a match on its sign alone. Every other value must match exactly, so 0.0 against
  // -0.0 fails here even though == would call them equal.
  if (std::isnan(expected)) return std::isnan(actual) && std::signbit(actual) == std::signbit(expected);
  return Bits(actual) == Bits(expected);
}

void ExpectSamples(const std::vector<double>& actual, const std::vector<double>& expected) {
  // ASSERT returns from this helper on a size mismatch, so the loop below never indexes past the
  // shorter vector.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(SameSample(actual[i], expected[i]))
        << "sample " << i << ": got " << actual[i] << " (0x" << std::hex << Bits(actual[i])
        << "), expected " << expected[i] << " (0x" << Bits(expected[i]) << ")" << std::dec;
  }
}

struct GoodText {
  const char* what;
  std::string text;
  std::vector<double> expected;
};

TEST(ParseTextSamples, ReadsEveryNumberInReadingOrder) {
  const GoodText cases[] = {
      {"empty input", "", {}},
      {"only white space", " \t\r\n\n", {}},
      {"only comments", "# a run\n#\n   # indented\n", {}},
      {"one column", "1\n2\n3\n", {1, 2, 3}},
      {"no final line feed", "1\n2", {1, 2}},
      {"several columns, row by row", "1 2 3\n4\t5\t6\n", {1, 2, 3, 4, 5, 6}},
      {"commas and semicolons", "1,2;3, 4 ;5\n6;\n", {1, 2, 3, 4, 5, 6}},
      {"runs of separators", ",,1,,;; 2\n\n\n;3,", {1, 2, 3}},
      {"all white space kinds", "1\t2\v3\f4\r5\n6", {1, 2, 3, 4, 5, 6}},
      {"CRLF line ends", "1.5\r\n-2\r\n# note\r\n3\r\n", {1.5, -2, 3}},
      {"comment after a number", "1 # first\n2#second, 99\n#3\n4", {1, 2, 4}},
      {"comment hides separators and junk", "7 # x, y; 1e999 abc\n8", {7, 8}},
      {"signs", "+1 -1 +0 -0 +.5 -.5e1 +2.5E+2", {1, -1, 0.0, -0.0, 0.5, -5, 250}},
      {"decimal forms", "10 1. .25 1e3 1E-3 0.000 00012", {10, 1, 0.25, 1000, 0.001, 0, 12}},
      {"infinities in any case", "inf -inf +inf Infinity INF -INFINITY", {kInf, -kInf, kInf, kInf, kInf, -kInf}},
      {"not-a-number in any case", "nan NaN -nan +NAN", {kNaN, kNaN, -kNaN, kNaN}},
      {"extremes of double", "1.7976931348623157e308 -2.2250738585072014e-308 4.9406564584124654e-324",
       {1.7976931348623157e308, -2.2250738585072014e-308, 4.9406564584124654e-324}},
      {"subnormal", "1e-310", {1e-310}},
      {"more digits than a double holds", "3.14159265358979323846264338327950288",
       {3.14159265358979323846264338327950288}},
      {"correctly rounded halfway case", "9007199254740993", {9007199254740992.0}},
  };
  // A fresh vector for each case, so samples left over from one case cannot hide a missing sample
  // in the next.
  for (const GoodText& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> samples;
    // The file name is only echoed into messages, so on success the message must stay empty.
    const ReadOutcome outcome = fpi_host::ParseTextSamples(c.text, "in.txt", samples);
    EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    ExpectSamples(samples, c.expected);
  }
}

struct BadText {
  std::string text;
  std::string message;
};

// Parsing stops at the first bad token, and the message names the token as it appears between
// separators. For "12abc" the message shows '12abc', not just the 'abc' tail. Line numbers count
// from 1 and step on each line feed, so CRLF input counts the same as LF. Underflow fails as well:
// "1e-400" is out of range, while "1e-310" in the cases above still reads as a subnormal.
TEST(ParseTextSamples, NamesFileLineAndTokenOfTheFirstBadToken) {
  const BadText cases[] = {
      {"abc", "data.txt:1: not a number: 'abc'"},
      {"1 2\n3 x4 5\n", "data.txt:2: not a number: 'x4'"},
      {"1\r\n2\r\nbad\r\n", "data.txt:3: not a number: 'bad'"},
      {"# one\n# two\n\n1;oops;2", "data.txt:4: not a number: 'oops'"},
      {"1,5e", "data.txt:1: not a number: '5e'"},
      {"1.2.3", "data.txt:1: not a number: '1.2.3'"},
      {"12abc", "data.txt:1: not a number: '12abc'"},
      {"0x10", "data.txt:1: not a number: '0x10'"},
      {"+", "data.txt:1: not a number: '+'"},
      {"-", "data.txt:1: not a number: '-'"},
      {"+-1", "data.txt:1: not a number: '+-1'"},
      {"++1", "data.txt:1: not a number: '++1'"},
      {"--1", "data.txt:1: not a number: '--1'"},
      {"1 2 3e", "data.txt:1: not a number: '3e'"},
      {"infinit", "data.txt:1: not a number: 'infinit'"},
      {"nanny", "data.txt:1: not a number: 'nanny'"},
      {"1 \xB5V", "data.txt:1: not a number: '\xB5V'"},
      {"first bad\nsecond bad", "data.txt:1: not a number: 'first'"},
      {"1e400", "data.txt:1: out of range: '1e400'"},
      {"\n-1e309", "data.txt:2: out of range: '-1e309'"},
      {"+1e400", "data.txt:1: out of range: '+1e400'"},
      {"1e-400", "data.txt:1: out of range: '1e-400'"},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> samples;
    const ReadOutcome outcome = fpi_host::ParseTextSamples(c.text, "data.txt", samples);
    EXPECT_EQ(outcome.status, ReadStatus::kBadData);
    EXPECT_EQ(outcome.message, c.message);
  }
}

// Independent of the reader: printf's shortest exact form "%.17g" names every
// double exactly, so reading it back must give the same bits.
TEST(ParseTextSamples, RoundTripsRandomDoublesWrittenWithPrintf) {
  // A fixed seed makes every run parse the same 20000 numbers.
  std::mt19937_64 random(12345);
  std::string text;
  std::vector<double> written;
  const char* const separators[] = {" ", "\n", ", ", ";", "\t", "\r\n"};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    // Shifting right by 12 clears the sign and all exponent bits, which leaves a subnormal value
    // or, rarely, zero.
    double value = FromBits(i % 4 == 0 ? bits >> 12 : bits);  // every fourth one subnormal
    // NaN and infinity would be written as words rather than digits, so each one is replaced by
    // the loop index to keep every written value finite and exactly comparable.
    if (std::isnan(value) || std::isinf(value)) value = static_cast<double>(i);
    char number[40];
    // "%.17g" needs at most 24 characters, for example "-2.2250738585072014e-308", so 40 bytes
    // always suffice.
    std::snprintf(number, sizeof number, "%.17g", value);
    text += number;
    // The separators rotate with i % 6, so each kind appears between numbers of every form.
    text += separators[static_cast<std::size_t>(i) % std::size(separators)];
    written.push_back(value);
  }
  std::vector<double> samples;
  const ReadOutcome outcome = fpi_host::ParseTextSamples(text, "random.txt", samples);
  ASSERT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectSamples(samples, written);
}

// Lowest byte first. For example, bits 0x0102 give the bytes 02, 01 and then six zero bytes.
std::string LittleEndianBytes(std::uint64_t bits) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(ParseBinarySamples, ReadsLittleEndianDoubles) {
  // The bit patterns of IEEE-754 double, written out by hand.
  const std::string bytes = std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)  // 1
                            + std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)  // -2
                            + std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8)  // -0
                            + std::string("\x00\x00\x00\x00\x00\x00\xF0\x7F", 8)  // inf
                            + std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)  // denorm_min
                            + std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8);  // 0.1
  std::vector<double> samples;
  const ReadOutcome outcome = fpi_host::ParseBinarySamples(bytes, "in.bin", samples);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectSamples(samples, {1.0, -2.0, -0.0, kInf, std::numeric_limits<double>::denorm_min(), 0.1});
}

// The comparison uses Bits rather than SameSample, because SameSample ignores a NaN's payload and
// this test is about the payload.
TEST(ParseBinarySamples, KeepsNotANumberPayloadsBitForBit) {
  const std::uint64_t payloads[] = {0x7FF8000000000000u, 0xFFF8000000000001u, 0x7FF0000000000001u};
  std::string bytes;
  for (const std::uint64_t bits : payloads) bytes += LittleEndianBytes(bits);
  std::vector<double> samples;
  ASSERT_EQ(fpi_host::ParseBinarySamples(bytes, "nan.bin", samples).status, ReadStatus::kOk);
  ASSERT_EQ(samples.size(), std::size(payloads));
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(Bits(samples[i]), payloads[i]);
}

TEST(ParseBinarySamples, AcceptsEmptyInputAndRefusesPartialDoubles) {
  std::vector<double> samples;
  EXPECT_EQ(fpi_host::ParseBinarySamples("", "empty.bin", samples).status, ReadStatus::kOk);
  EXPECT_TRUE(samples.empty());
  // None of these sizes is a multiple of 8. The same vector is reused across calls, and only the
  // status and message are checked.
  for (const std::size_t size : {1u, 7u, 9u, 15u, 17u}) {
    SCOPED_TRACE(size);
    const ReadOutcome outcome =
        fpi_host::ParseBinarySamples(std::string(size, '\0'), "odd.bin", samples);
    EXPECT_EQ(outcome.status, ReadStatus::kBadData);
    // Binary input is rejected as a whole by its size, so this message carries no line number,
    // unlike the text messages.
    EXPECT_EQ(outcome.message, "odd.bin: size of " + std::to_string(size) +
                                   " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
  }
}

TEST(ReadSampleRun, ReadsATextFileAndABinaryFile) {
  const std::string text_path = host_test::WriteTemporaryFile("run.txt", "# volts\n1, 2\n3\n");
  // The stale 99 must be gone afterwards, because ExpectSamples requires exactly three samples.
  std::vector<double> samples{99};
  ReadOutcome outcome = fpi_host::ReadSampleRun(text_path, fpi_host::SampleFormat::kText, samples);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectSamples(samples, {1, 2, 3});

  const std::string binary_path =
      host_test::WriteTemporaryFile("run.bin", LittleEndianBytes(Bits(-1.5)));
  outcome = fpi_host::ReadSampleRun(binary_path, fpi_host::SampleFormat::kBinary, samples);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectSamples(samples, {-1.5});
  // These removals only shorten the files' life, since the listener in temporary_files.cpp empties
  // the folder when the test ends anyway.
  std::remove(text_path.c_str());
  std::remove(binary_path.c_str());
}

TEST(ReadSampleRun, GivesTheFileNameAndTheSystemsReason) {
  // TemporaryPath creates the folder but not the file, so opening this path fails with ENOENT.
  const std::string missing = host_test::TemporaryPath("missing.txt");
  std::vector<double> samples;
  ReadOutcome outcome = fpi_host::ReadSampleRun(missing, fpi_host::SampleFormat::kText, samples);
  EXPECT_EQ(outcome.status, ReadStatus::kUnreadable);
  EXPECT_EQ(outcome.message, missing + ": " + std::strerror(ENOENT));

  // Opening a directory as a file fails with an errno that differs by platform, so the expected
  // text comes from kOpenDirectoryError.
  const std::string directory = testing::TempDir();
  outcome = fpi_host::ReadSampleRun(directory, fpi_host::SampleFormat::kText, samples);
  EXPECT_EQ(outcome.status, ReadStatus::kUnreadable);
  EXPECT_EQ(outcome.message, directory + ": " + std::strerror(host_test::kOpenDirectoryError));
}

}  // namespace
