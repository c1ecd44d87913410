/*
 * Checks the text table reader, the block-streamed and threaded readers, the mapped-file reader,
 * the binary double parser and ReadCapture against exact expectations. Each good table is parsed
 * whole by ParseTextRuns, then streamed through StreamText in blocks small enough to cut every
 * token, and StreamText also reads the same file through ReadMappedText and requires identical
 * outcomes and runs. Bad tables must give the same one-line message, naming the first fault and
 * its line, from the whole, streamed and threaded paths alike. Samples are compared bit for bit;
 * only a NaN's payload is allowed to differ.
 */
#include "table_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "capture_input.h"
#include "temporary_files.h"

namespace {

using namespace std::string_literals;
using fpi_host::ReadOutcome;
using fpi_host::ReadStatus;
using test_support::Bits;
using test_support::FromBits;
using test_support::LittleEndianBytes;

// Expected values for the infinity and not-a-number spellings in the tables below.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN's payload is the parser's business; its sign is the writer's.
bool SameSample(double actual, double expected) {
  if (std::isnan(expected))
    return std::isnan(actual) && std::signbit(actual) == std::signbit(expected);
  return Bits(actual) == Bits(expected);
}

// The ASSERT on size returns from this helper alone, so a size mismatch skips the per-sample
// checks but not the caller's later checks.
void ExpectSamples(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Both values are printed in decimal and as hex bits, since two doubles that print alike can
    // differ in their last bits.
    EXPECT_TRUE(SameSample(actual[i], expected[i]))
        << "sample " << i << ": got " << actual[i] << " (0x" << std::hex << Bits(actual[i])
        << "), expected " << expected[i] << " (0x" << Bits(expected[i]) << ")" << std::dec;
  }
}

using Runs = std::vector<fpi_host::SampleRun>;

// Copies the run's samples out so they can be compared as a vector.
std::vector<double> Samples(const fpi_host::SampleRun& run) {
  return std::vector<double>(run.Data(), run.Data() + run.Size());
}

// Runs must match in count and order, and each by column name, detail text and samples.
void ExpectRuns(const Runs& actual, const Runs& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(actual[i].Column(), expected[i].Column());
    EXPECT_EQ(actual[i].Detail(), expected[i].Detail());
    ExpectSamples(Samples(actual[i]), Samples(expected[i]));
  }
}

// Gives an expected run the detail a reader attaches when it skipped empty cells in that column,
// as in "1 empty cell".
fpi_host::SampleRun WithEmptyCells(fpi_host::SampleRun run, const char* detail) {
  run.SetDetail(detail);
  return run;
}

// An oscillograph logger's export: a title, quoted names holding commas, a
// date column, event columns of words, cells left empty.
const std::string kLoggerExport =
    "\xEF\xBB\xBF\"Plot Title: P12\"\n"
    "\"#\",\"Date Time, GMT+01:00\",\"Temp, \xC2\xB0"
    "F\",\"Detached\",\"End Of File\"\n"
    "1,10/10/19 11:00:00 AM,72.199,,\n2,10/10/19 11:00:02 AM,,Logged,\n"
    "3,10/10/19 11:05:00 AM,72.545,,\n4,10/10/19 11:10:00 AM,72.372,,Logged\n";

// A flat layout reads every number as one series, however many fields each line has.
fpi_host::TextLayout Flat() {
  fpi_host::TextLayout layout;
  layout.flat = true;
  return layout;
}

fpi_host::TextLayout DecimalComma() {
  fpi_host::TextLayout layout;
  layout.decimal_comma = true;
  return layout;
}

// Skip(n) passes over the first n lines before the table is looked for, as --skip does.
fpi_host::TextLayout Skip(std::size_t lines) {
  fpi_host::TextLayout layout;
  layout.skip_lines = lines;
  return layout;
}

// Columns are chosen by header name or by 1-based number, in the order given.
fpi_host::TextLayout Columns(std::vector<std::string> columns) {
  fpi_host::TextLayout layout;
  layout.columns = std::move(columns);
  return layout;
}

// Parses `text` as the file reader does, `block_size` bytes at a time, on
// `threads` threads past a head of `head_lines`.
ReadOutcome StreamText(const std::string& text, const fpi_host::TextLayout& layout,
                       std::size_t block_size, Runs& runs, std::size_t threads = 1,
                       std::size_t head_lines = fpi_host::kHeadLines) {
  // The text goes through a real file so the streamed and mapped readers see it as they would in
  // use.
  const std::string path = host_test::WriteTemporaryFile("stream.txt", text);
  // Opened in binary mode so CR bytes reach the reader untouched on every platform.
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  // The block size, thread count and head length the reader is to use, in that order.
  const fpi_host::TextReading reading{block_size, threads, head_lines};
  // The reader is given the name "data.txt", whatever the temporary path is, so its messages match
  // those the tests expect from ParseTextRuns under that name.
  ReadOutcome outcome = fpi_host::StreamTextRuns(file, "data.txt", layout, 0, reading, {}, runs);
  // A file is also mapped, its blocks read on the threads straight into the
  // columns: it must give what streaming gives.
  Runs mapped;
  ReadOutcome from_mapping;
  // Empty text is not mapped; when ReadMappedText returns false it has not taken the file, and
  // nothing is compared.
  if (!text.empty() &&
      fpi_host::ReadMappedText(path, "data.txt", layout, reading, {}, mapped, from_mapping)) {
    // The mapped read must agree with the streamed one in status, message and every run.
    EXPECT_EQ(from_mapping.status, outcome.status);
    EXPECT_EQ(from_mapping.message, outcome.message);
    ExpectRuns(mapped, runs);
  }
  // The file is closed and removed before returning, so no test leaves its temporary file behind.
  std::fclose(file);
  std::remove(path.c_str());
  // The streamed outcome is returned, and `runs` holds the streamed runs, not the mapped ones.
  return outcome;
}

// Blocks of one and three bytes cut every line, number and line end of the
// tables below somewhere.
constexpr std::size_t kSmallBlocks[] = {1, 3};

// A table that must parse: its text, the layout to read it with and the runs it must give, each
// with name and samples.
struct GoodText {
  const char* what;
  std::string text;
  fpi_host::TextLayout layout;
  Runs expected;
};

// Names come from a header when the first table line is not all numbers; without one, a single
// column gets an empty name and several get "column N".
TEST(ParseTextRuns, ReadsEveryColumnAsARun) {
  const GoodText cases[] = {
      {"one column", "1\n2\n3\n", {}, {{"", {1, 2, 3}}}},
      {"no final line feed", "1\n2", {}, {{"", {1, 2}}}},
      {"one line of numbers", "1 2\t3", {}, {{"", {1, 2, 3}}}},
      {"one CSV row", " 1, 2 ,3 ", {}, {{"", {1, 2, 3}}}},
      {"columns without a header",
       "1 2 3\n4\t5  6\n",
       {},
       {{"column 1", {1, 4}}, {"column 2", {2, 5}}, {"column 3", {3, 6}}}},
      {"CSV with a header", "time,ch1\n0,1.5\n1,-2\n", {}, {{"time", {0, 1}}, {"ch1", {1.5, -2}}}},
      {"header names with blanks and quotes",
       "\"Time, s\" ; Kanal 1\n0;1\n2 ; 3\n",
       {},
       {{"Time, s", {0, 2}}, {"Kanal 1", {1, 3}}}},
      {"an empty header name", ",x\n1,2\n3,4", {}, {{"column 1", {1, 3}}, {"x", {2, 4}}}},
      {"header of one column", "volts\n1\n2\n", {}, {{"volts", {1, 2}}}},
      {"header and one row", "a b\n1 2\n", {}, {{"a", {1}}, {"b", {2}}}},
      {"comments, blank lines, CRLF",
       "# note\r\n\r\nt;v # units\r\n1;2\r\n# end\r\n3;4\r\n",
       {},
       {{"t", {1, 3}}, {"v", {2, 4}}}},
      {"byte order mark", "\xEF\xBB\xBFtime,v\n1,2\n", {}, {{"time", {1}}, {"v", {2}}}},
      {"decimal comma",
       "Zeit;U\n0,5;-1,25\n1;2e-3\n",
       DecimalComma(),
       {{"Zeit", {0.5, 1}}, {"U", {-1.25, 0.002}}}},
      {"decimal comma between blanks",
       "1,5 2,5\n3,5 -4,5",
       DecimalComma(),
       {{"column 1", {1.5, 3.5}}, {"column 2", {2.5, -4.5}}}},
      {"skipped preamble",
       "Model X, 2 ch\n# 1 kHz\nt v\n1 2\n3 4",
       Skip(2),
       {{"t", {1, 3}}, {"v", {2, 4}}}},
      {"flat: a series wrapped over lines", "1 2 3\n4 5\n6", Flat(), {{"", {1, 2, 3, 4, 5, 6}}}},
      {"flat after a header", "v\n1 2\n3", Flat(), {{"", {1, 2, 3}}}},
      {"chosen columns, in the order asked",
       "a,b,c\n1,2,3\n4,5,6",
       Columns({"c", "1"}),
       {{"c", {3, 6}}, {"a", {1, 4}}}},
      {"a column chosen twice",
       "a,b\n1,2\n3,4",
       Columns({"b", "2"}),
       {{"b", {2, 4}}, {"b", {2, 4}}}},
      {"a column by number, no header", "1 2\n3 4", Columns({"2"}), {{"column 2", {2, 4}}}},
      {"a column of one row", "1 2 3", Columns({"02"}), {{"column 2", {2}}}},
      {"signs", "+1 -1 +0 -0 +.5 -.5e1 +2.5E+2", {}, {{"", {1, -1, 0.0, -0.0, 0.5, -5, 250}}}},
      {"decimal forms",
       "10 1. .25 1e3 1E-3 0.000 00012",
       {},
       {{"", {10, 1, 0.25, 1000, 0.001, 0, 12}}}},
      {"infinities in any case",
       "inf -inf +inf Infinity INF -INFINITY",
       {},
       {{"", {kInf, -kInf, kInf, kInf, kInf, -kInf}}}},
      {"not-a-number in any case", "nan NaN -nan +NAN", {}, {{"", {kNaN, kNaN, -kNaN, kNaN}}}},
      {"extremes of double",
       "1.7976931348623157e308 -2.2250738585072014e-308 4.9406564584124654e-324",
       {},
       {{"", {1.7976931348623157e308, -2.2250738585072014e-308, 4.9406564584124654e-324}}}},
      {"subnormal", "1e-310", {}, {{"", {1e-310}}}},
      {"more digits than a double holds",
       "3.14159265358979323846264338327950288",
       {},
       {{"", {3.14159265358979323846264338327950288}}}},
      {"correctly rounded halfway case", "9007199254740993", {}, {{"", {9007199254740992.0}}}},
      {"quoted header cell holding the separator",
       "\"Time, s\",U\n0,1\n1,3\n",
       {},
       {{"Time, s", {0, 1}}, {"U", {1, 3}}}},
      {"every field quoted, quotes doubled, '#' quoted",
       "\"say \"\"hi\"\"\", \"n #1\" # note\n\"1\",\"-2.5\"\n3, \"4\"",
       {},
       {{"say \"hi\"", {1, 3}}, {"n #1", {-2.5, 4}}}},
      {"quoted decimal commas",
       "\"x\";\"y\"\n\"1,5\";2",
       DecimalComma(),
       {{"x", {1.5}}, {"y", {2}}}},
      {"quoted names between blanks", "\"t s\"  \"u\"\n1 2\n", {}, {{"t s", {1}}, {"u", {2}}}},
      {"an instrument's preamble",
       ";Device,M2K\n;Sample rate,1e+07\n\nSample,CH1(V)\n0,1\n1,3\n",
       {},
       {{"Sample", {0, 1}}, {"CH1(V)", {1, 3}}}},
      {"a preamble of one line", ";Recorded\nt,v\n1,2\n", {}, {{"t", {1}}, {"v", {2}}}},
      {"a ';' header that starts the table",
       ";a;b\n1;2;3\n4;5;6",
       {},
       {{"column 1", {1, 4}}, {"a", {2, 5}}, {"b", {3, 6}}}},
      {"empty cells in a row", "1,,2\n", {}, {{"", {1, 2}}}},
      {"an empty first cell", ",1\n", {}, {{"", {1}}}},
      {"a column empty throughout", "a;b\n1;\n", {}, {{"a", {1}}}},
      {"decimal commas after ';'", "U;I\n1,5;2\n", {}, {{"U", {1.5}}, {"I", {2}}}},
      {"decimal commas in one row", "1,5;2,5\n", {}, {{"", {1.5, 2.5}}}},
      {"units row; numbers under settings; trailing separators",
       "X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,-1.2e-05,2e-09\n0,-9.80e-03,1.80e+01,\n"
       "1,-9.60e-03,+1.79E+01,\n",
       {},
       {{"X (Sequence)", {0, 1}}, {"CH1 (Volt)", {-9.8e-3, -9.6e-3}}, {"CH2 (Volt)", {18, 17.9}}}},
      {"the same read from where --skip says",
       "X,CH1,\nSequence,Volt\n0,-1,\n1,2,\n",
       Skip(2),
       {{"column 1", {0, 1}}, {"column 2", {-1, 2}}}},
      {"settings beside the first rows, samples in fields 4 and 5",
       "Record Length,4.0e+00,,  -0.0021,  -0.0092,\nSource,CH2,,  -0.0020,  -0.0088,\n"
       ",,,-00.0019,  -0.0090,\n,,,-00.0018,  -0.0086,\n",
       {},
       {{"column 4", {-0.0021, -0.0020, -0.0019, -0.0018}},
        {"column 5", {-0.0092, -0.0088, -0.0090, -0.0086}}}},
      {"key,value settings, a blank line, a header, CRLF",
       "Model,TBS1052C\r\n\r\nVertical Units,V,,,\r\nSource,CH1\r\nSecond,Volt\r\n"
       " -8.0e-01,-1.32\r\n -7.9e-01,-0.44\r\n",
       {},
       {{"Second", {-0.8, -0.79}}, {"Volt", {-1.32, -0.44}}}},
      {"units in brackets, a blank line, cells empty at the end",
       "x-axis,1\n(ms),(V)\n\n-402.01005E-06,-0.0E+00\n+1.0E-03,\n",
       {},
       {{"x-axis (ms)", {-402.01005E-06, 1e-3}},
        WithEmptyCells({"1 (V)", {-0.0}}, "1 empty cell")}},
      {"a preamble of blank-separated words, a comment, a header",
       "LECROY 69584 Waveform\r\nSegments 1 Size 2\r\nSegment TrigTime Since\r\n#1 23-Jun 0\r\n"
       "Time Ampl\r\n-5.1753e-008 1.6471\r\n-5.1553e-008 1.65042\r\n",
       {},
       {{"Time", {-5.1753e-8, -5.1553e-8}}, {"Ampl", {1.6471, 1.65042}}}},
      {"'#' settings, one after a comma, no header",
       "#timebase=8(ps)\n,#voltbase=5(uV)\n#size=2\n4.0E-07,3340.000\n8.0E-07,3360.000\n",
       {},
       {{"column 1", {4e-7, 8e-7}}, {"column 2", {3340, 3360}}}},
      {"byte order mark, MIN= rows, tabs, decimal commas, CR CR LF",
       "\xEF\xBB\xBFMIN=0\t-1\r\r\nMAX=905,09\t1\r\r\nDEF=\"Zeit\" t / s\t\"Weg\" s / m\r\r\n"
       "0\t-0,131\r\r\n0,1001\t-0,162\r\r\n",
       {},
       {{"DEF=\"Zeit\" t / s", {0, 0.1001}}, {"Weg s / m", {-0.131, -0.162}}}},
      {"NUL bytes between blank-separated fields",
       "1\0 2\n\0"
       "3 \0"
       "4\n"s,
       {},
       {{"column 1", {1, 3}}, {"column 2", {2, 4}}}},
      {"NUL bytes before the fields, decimal commas",
       "\0\0Time;Channel 1\n\0\0"
       "0,5; 1,25\n\0\0"
       "1,0;1,5\n"s,
       {},
       {{"Time", {0.5, 1.0}}, {"Channel 1", {1.25, 1.5}}}},
      {"a title, quoted names, columns of dates and events left out",
       kLoggerExport,
       {},
       {{"#", {1, 2, 3, 4}},
        WithEmptyCells({"Temp, \xC2\xB0"
                        "F",
                        {72.199, 72.545, 72.372}},
                       "1 empty cell")}},
  };
  // Each case is checked whole, then streamed in blocks of one and three bytes.
  for (const GoodText& c : cases) {
    SCOPED_TRACE(c.what);
    // The stale run must be gone afterwards: the reader replaces what `runs` holds rather than
    // appending to it.
    Runs runs{{"stale", {99}}};
    const ReadOutcome outcome = fpi_host::ParseTextRuns(c.text, "in.txt", c.layout, runs);
    EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    ExpectRuns(runs, c.expected);
    for (const std::size_t block_size : kSmallBlocks) {
      SCOPED_TRACE("streamed in blocks of " + std::to_string(block_size));
      // `runs` still holds the whole-text result here, so streaming too must replace it.
      const ReadOutcome streamed = StreamText(c.text, c.layout, block_size, runs);
      EXPECT_EQ(streamed.status, ReadStatus::kOk) << streamed.message;
      ExpectRuns(runs, c.expected);
    }
  }
}

// A table that must be refused, with the exact message expected, file name and line number
// included.
struct BadText {
  std::string text;
  fpi_host::TextLayout layout;
  std::string message;
};

// Bytes outside printable ASCII show as \x escapes and a long token is cut to 40 characters with
// "...", so a message stays one safe line.
TEST(ParseTextRuns, NamesTheFirstFaultAndShowsItsTextSafely) {
  const BadText cases[] = {
      {"", {}, "data.txt: no samples"},
      {"# only\n\n  # comments\n", {}, "data.txt: no samples"},
      {"1\n2\n", Skip(5), "data.txt: no samples"},
      {"abc", {}, "data.txt: abc: no samples"},
      {"t,v\n", {}, "data.txt: t, v: no samples"},
      {"v\n# none\n", Flat(), "data.txt: no samples"},
      {"1 2\n3 x4\n", {}, "data.txt:2: not a number: 'x4'"},
      {"1\r\n2\r\nbad\r\n", {}, "data.txt:3: not a number: 'bad'"},
      {"a,b\n1,2\n;note\n3,4\n",
       {},
       "data.txt:3: not a number: ';note'"},  // past the top: no preamble
      {"junk\n1\nx", Skip(1), "data.txt:3: not a number: 'x'"},
      {"1\nfirst bad\nsecond bad", Flat(), "data.txt:2: not a number: 'first'"},
      {"0\n5e", {}, "data.txt:2: not a number: '5e'"},
      {"0\n1.2.3", {}, "data.txt:2: not a number: '1.2.3'"},
      {"0\n12abc", {}, "data.txt:2: not a number: '12abc'"},
      {"0\n0x10", {}, "data.txt:2: not a number: '0x10'"},
      {"0\n+", {}, "data.txt:2: not a number: '+'"},
      {"0\n-", {}, "data.txt:2: not a number: '-'"},
      {"0\n+-1", {}, "data.txt:2: not a number: '+-1'"},
      {"0\n++1", {}, "data.txt:2: not a number: '++1'"},
      {"0\n--1", {}, "data.txt:2: not a number: '--1'"},
      {"0\ninfinit", {}, "data.txt:2: not a number: 'infinit'"},
      {"0\nnanny", {}, "data.txt:2: not a number: 'nanny'"},
      {"0\n\xB5V", {}, "data.txt:2: not a number: '\\xB5V'"},
      {"0\n\x1B[2J\x07", {}, "data.txt:2: not a number: '\\x1B[2J\\x07'"},
      {"0\n" + std::string(50, 'a'),
       {},
       "data.txt:2: not a number: '" + std::string(40, 'a') + "...'"},
      {"1e400", {}, "data.txt:1: out of range: '1e400'"},
      {"\n-1e309", {}, "data.txt:2: out of range: '-1e309'"},
      {"+1e400", {}, "data.txt:1: out of range: '+1e400'"},
      {"1e-400", {}, "data.txt:1: out of range: '1e-400'"},
      {"1,2\n3,4,5\n", {}, "data.txt:2: 3 fields, expected 2"},
      {"t v\n1 2\n\n3\n", {}, "data.txt:4: 1 field, expected 2"},
      {"U,I\n\"1,5\",2\n",
       {},
       "data.txt:2: not a number: '1,5' (decimal commas need --decimal-comma)"},
      {"1,5;2.5\n",
       {},
       "data.txt:1: fields separated by both ',' and ';' (decimal commas need --decimal-comma)"},
      {"hello world\nsecond line\n",
       {},
       "data.txt: no table of numbers in its first 2 lines, which begin 'hello world'; if a table "
       "starts further down, --skip N passes over the lines above it"},
      {"a;b\n1,5;2.5\n", DecimalComma(),
       "data.txt:2: not a number: '2.5' ('.' is no decimal mark with --decimal-comma)"},
      {"a,b\n1,2\n", Columns({"c"}), "data.txt: no column 'c'"},
      {"a,b\n1,2\n", Columns({"a", "3"}), "data.txt: no column '3'"},
      {"1 2\n3 4", Columns({"a"}), "data.txt: no column 'a'"},
      {"\x1B[31m\tv\n", {}, "data.txt: \\x1B[31m, v: no samples"},
      {"a,b\n\"1,2\n", {}, "data.txt:2: field 1 has no closing quote"},
      {"\"a\" \"b\n", {}, "data.txt:1: field 2 has no closing quote"},
      {kLoggerExport, Columns({"Date Time, GMT+01:00"}),
       "data.txt: column 'Date Time, GMT+01:00' holds text, not numbers"},
      {"a,b\n\"1,5\",2\n",
       {},
       "data.txt:2: not a number: '1,5' (decimal commas need --decimal-comma)"},
      {";Device,M2K\n;Rate,1e7\n", {}, "data.txt: no samples"},
      {";Device,M2K\n",
       {},
       "data.txt:1: fields separated by both ',' and ';' (decimal commas need --decimal-comma)"},
  };
  // Past a head of one line, where rows are read in place, on one thread
  // and on two.
  const BadText past_head[] = {
      {"t v\n0 1\n1-2\n", {}, "data.txt:3: not a number: '1-2'"},
      {"t v w\n0 1 2\n1.5.3 2\n", {}, "data.txt:3: not a number: '1.5.3'"},
      {"t v\n0 1\n1,5,3\n", DecimalComma(), "data.txt:3: not a number: '1,5,3'"},
  };
  // With a head of one line and blocks of four bytes, the faulty third row is past the head, where
  // rows are parsed in place; only the message is compared.
  for (const BadText& c : past_head) {
    SCOPED_TRACE(c.text);
    Runs runs;
    // One thread and two must name the same fault on the same line.
    for (const std::size_t threads : {1u, 2u}) {
      const ReadOutcome streamed = StreamText(c.text, c.layout, 4, runs, threads, 1);
      EXPECT_EQ(streamed.message, c.message);
    }
  }
  // Every bad case is also streamed in the small blocks and must give the same status and message
  // as the whole parse.
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.text);
    Runs runs;
    const ReadOutcome outcome = fpi_host::ParseTextRuns(c.text, "data.txt", c.layout, runs);
    EXPECT_EQ(outcome.status, ReadStatus::kBadData);
    EXPECT_EQ(outcome.message, c.message);
    for (const std::size_t block_size : kSmallBlocks) {
      SCOPED_TRACE("streamed in blocks of " + std::to_string(block_size));
      const ReadOutcome streamed = StreamText(c.text, c.layout, block_size, runs);
      EXPECT_EQ(streamed.status, ReadStatus::kBadData);
      EXPECT_EQ(streamed.message, c.message);
    }
  }
}

// Wherever a block ends (inside a number, between CR and LF, inside a
// comment, a byte order mark or a header name, on a line longer than the
// block), the streamed reader gives what reading the text whole gives:
// the same runs, or the same first fault on the same line; and so does each
// block read on a thread of its own past a head of one line, the blocks
// joined in the input's order.
TEST(StreamTextRuns, GivesWhatTheWholeTextGivesWhereverABlockEndsOnAnyThreads) {
  // The expected runs are left empty because the whole-text parse supplies them; several cases end
  // in a fault, checked the same way.
  const GoodText cases[] = {
      {"numbers and CRLF", "-12345.678e-3\r\n+inf\r\n0.5\r\n", {}, {}},
      {"header, comments, blank lines",
       "\xEF\xBB\xBF# log\r\n\"Time, s\";U (V)  # units\n\n1;2,5e3\n3;4\n",
       {},
       {}},
      {"skipped preamble and decimal commas",
       "Model X\n1,0 s\nU;I\n1,5;-2\n2,5;-3",
       DecimalComma(),
       {}},
      {"a fault after a block's worth of lines", "1 2\n3 4\n5 6\n7 8\n9 x\n", {}, {}},
      {"a row too short at the end", "a,b\n1,2\n3,4\n5", {}, {}},
      {"flat rows of any width", "1 2 3\n4\n5 6\r\n7 8 9\n10 11 12\n", Flat(), {}},
      {"preamble and quotes", ";Device,M2K\n\"a \"\"b\"\"\",c\n\"1\",2\n\"3\",4", {}, {}},
      {"faults in two places", "t,v\n1,2\n3,\n4,5\n6,x\n7,8\n9,y\n", {}, {}},
      {"empty cells, quotes and comments past the head", "t;v\n1;2\n;3 # c\n\"4\";\n5;6\n", {}, {}},
  };
  for (const GoodText& c : cases) {
    SCOPED_TRACE(c.what);
    Runs whole;
    // The whole-text parse is the reference for the single-threaded streamed reads.
    const ReadOutcome expected = fpi_host::ParseTextRuns(c.text, "data.txt", c.layout, whole);
    Runs one_piece_on_threads;
    // One block larger than the text, one thread and a head of one line: the reference for the
    // threaded reads below, which use the same head.
    const ReadOutcome one_piece =
        StreamText(c.text, c.layout, c.text.size() + 1, one_piece_on_threads, 1, 1);
    // Sizes from 1 to one past the text length put a block end after every byte, and the last size
    // reads the text as one block.
    for (std::size_t block_size = 1; block_size <= c.text.size() + 1; ++block_size) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size));
      Runs runs;
      const ReadOutcome streamed = StreamText(c.text, c.layout, block_size, runs);
      EXPECT_EQ(streamed.status, expected.status);
      EXPECT_EQ(streamed.message, expected.message);
      // Compared even when parsing failed, so a fault must leave the same partial runs whichever
      // way the text was cut.
      ExpectRuns(runs, whole);
      // Thread counts of two, three and five, against text of few blocks or many, leave some
      // threads without a block.
      for (const std::size_t threads : {2u, 3u, 5u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ReadOutcome parallel = StreamText(c.text, c.layout, block_size, runs, threads, 1);
        EXPECT_EQ(parallel.status, one_piece.status);
        EXPECT_EQ(parallel.message, one_piece.message);
        ExpectRuns(runs, one_piece_on_threads);
      }
    }
  }
}

// Independent of the reader: printf's shortest exact form "%.17g" names every
// double exactly, so reading it back must give the same bits, each in the
// column it was written to, whichever separator the table uses.
TEST(ParseTextRuns, RoundTripsRandomDoublesWrittenWithPrintfIntoTheirColumns) {
  // Four columns; values go to them in turn, the fourth ending each row.
  constexpr std::size_t kWidth = 4;
  for (const char* separator : {", ", " ; ", "\t"}) {
    SCOPED_TRACE(separator);
    // Seeded afresh for each separator, so all three tables hold the same doubles.
    std::mt19937_64 random(12345);
    // The comment line, with CRLF line ends like the rows, must be skipped without taking a column
    // name.
    std::string text = "# random doubles\r\n";
    std::vector<std::vector<double>> columns(kWidth);
    for (int i = 0; i < 20000; ++i) {
      const std::uint64_t bits = random();
      // Shifting right by 12 clears the sign and exponent bits, so every fourth value is a
      // positive subnormal or zero.
      double value = FromBits(i % 4 == 0 ? bits >> 12 : bits);  // every fourth one subnormal
      // Random bits can form an infinity or a NaN, which printf writes as words without payload;
      // such values are replaced by the loop index.
      if (std::isnan(value) || std::isinf(value)) value = static_cast<double>(i);
      char number[40];
      // 17 significant digits fit well inside 40 bytes, sign, point and exponent included.
      std::snprintf(number, sizeof number, "%.17g", value);
      const std::size_t column = static_cast<std::size_t>(i) % kWidth;
      text += number;
      // The separator follows columns 1 to 3; column 4 ends the row with CRLF.
      text += column + 1 == kWidth ? "\r\n" : separator;
      columns[column].push_back(value);
    }
    Runs written;
    for (std::size_t column = 0; column < kWidth; ++column) {
      // The first row is all numbers, so the columns are expected with no header names, as "column
      // 1" to "column 4".
      written.emplace_back("column " + std::to_string(column + 1), columns[column]);
    }
    Runs runs;
    // The default layout must find the separator itself: ", ", " ; " or a tab.
    const ReadOutcome outcome = fpi_host::ParseTextRuns(text, "random.txt", {}, runs);
    ASSERT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
    ExpectRuns(runs, written);
  }
}

TEST(ParseBinarySamples, ReadsLittleEndianDoubles) {
  // The bit patterns of IEEE-754 double, written out by hand.
  const std::string bytes = std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)     // 1
                            + std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)   // -2
                            + std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8)   // -0
                            + std::string("\x00\x00\x00\x00\x00\x00\xF0\x7F", 8)   // inf
                            + std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)   // denorm_min
                            + std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8);  // 0.1
  std::vector<double> samples;
  // Each 8 bytes form one little-endian double, in file order.
  const ReadOutcome outcome = fpi_host::ParseBinarySamples(bytes, "in.bin", samples);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  // The expected values are compared by bits, so -0 and the smallest subnormal must come back
  // exactly.
  ExpectSamples(samples, {1.0, -2.0, -0.0, kInf, std::numeric_limits<double>::denorm_min(), 0.1});
}

TEST(ParseBinarySamples, KeepsNotANumberPayloadsBitForBit) {
  // NaN bit patterns that a reader converting through arithmetic might change; each is compared by
  // its full 64 bits, payload included.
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
  // Empty binary input is not an error: it gives zero samples.
  EXPECT_EQ(fpi_host::ParseBinarySamples("", "empty.bin", samples).status, ReadStatus::kOk);
  EXPECT_TRUE(samples.empty());
  // Sizes just below and above multiples of 8, none a multiple itself.
  for (const std::size_t size : {1u, 7u, 9u, 15u, 17u}) {
    SCOPED_TRACE(size);
    const ReadOutcome outcome =
        fpi_host::ParseBinarySamples(std::string(size, '\0'), "odd.bin", samples);
    EXPECT_EQ(outcome.status, ReadStatus::kBadData);
    // The message names the file and its byte count.
    EXPECT_EQ(outcome.message,
              "odd.bin: size of " + std::to_string(size) +
                  " bytes is not a multiple of 8 (binary input holds 64-bit doubles)");
  }
}

TEST(ReadCapture, ReadsATextFileAndABinaryFile) {
  // A ';' table behind a comment line with no header, so its columns are named by number.
  const std::string text_path = host_test::WriteTemporaryFile("run.txt", "# volts\n1;2\n3;4\n");
  const fpi_host::TextLayout layout;
  Runs runs;
  ReadOutcome outcome = fpi_host::ReadCapture(fpi_host::CaptureInput(text_path),
                                              fpi_host::SampleFormat::kText, layout, runs);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectRuns(runs, {{"column 1", {1, 3}}, {"column 2", {2, 4}}});

  // A file of one little-endian double, -1.5.
  const std::string binary_path =
      host_test::WriteTemporaryFile("run.bin", LittleEndianBytes(Bits(-1.5)));
  // The same `runs` is reused: the binary read must replace the two text runs with its single
  // unnamed run.
  outcome = fpi_host::ReadCapture(fpi_host::CaptureInput(binary_path),
                                  fpi_host::SampleFormat::kBinary, layout, runs);
  EXPECT_EQ(outcome.status, ReadStatus::kOk) << outcome.message;
  ExpectRuns(runs, {{"", {-1.5}}});
}

TEST(ReadCapture, GivesTheFileNameAndTheSystemsReason) {
  // A path in the temporary directory that is never created.
  const std::string missing = host_test::TemporaryPath("missing.txt");
  const fpi_host::TextLayout layout;
  Runs runs;
  ReadOutcome outcome = fpi_host::ReadCapture(fpi_host::CaptureInput(missing),
                                              fpi_host::SampleFormat::kText, layout, runs);
  // A file that cannot be opened is kUnreadable, its message the path followed by the system's
  // text for the error.
  EXPECT_EQ(outcome.status, ReadStatus::kUnreadable);
  EXPECT_EQ(outcome.message, missing + ": " + std::strerror(ENOENT));

  // A directory is opened as if it were a capture; the expected system error comes from
  // host_test::kOpenDirectoryError.
  const std::string directory = testing::TempDir();
  outcome = fpi_host::ReadCapture(fpi_host::CaptureInput(directory), fpi_host::SampleFormat::kText,
                                  layout, runs);
  EXPECT_EQ(outcome.status, ReadStatus::kUnreadable);
  EXPECT_EQ(outcome.message, directory + ": " + std::strerror(host_test::kOpenDirectoryError));
}

}  // namespace
