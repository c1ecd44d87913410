// fpi_host end to end: the built program runs as a child process, as a user
// runs it, against the built plug-in and the fixture plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "child_process.h"
#include "command_line.h"
#include "format_reader.h"
#include "plugin_loader.h"
#include "plugin_or_abort.h"
#include "terminal.h"

#include "under_sanitizer.h"

namespace {

using host_test::ChildResult;
using host_test::SystemLoaderMessage;
using host_test::WriteTemporaryFile;
using test_support::Bits;
using test_support::LittleEndianDoubles;

constexpr const char kHost[] = FPI_HOST_PATH;
constexpr const char kPlugin[] = FPI_TEST_PLUGIN_PATH;
constexpr const char kSamplesDir[] = FPI_SAMPLES_DIR;
constexpr const char kMicroUtf8[] = "\xC2\xB5";

std::string FixturePath(const std::string& fixture) {
  return std::string(FIXTURE_DIR) + "/fixture_" + fixture + "_plugin.fpi";
}

ChildResult RunHost(const std::vector<std::string>& arguments, const std::string& input = "",
                    const host_test::ChildPlacement& placement = {}) {
  return host_test::RunChild(kHost, arguments, input, placement);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A table read apart from the host's reader: comments cut, the separator
// taken from the first line, every field through strtod, a first line of
// words taken as the names.
struct ReferenceTable {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;
};

ReferenceTable ReadReferenceTable(const std::string& text, bool decimal_comma) {
  ReferenceTable table;
  std::istringstream lines(text);
  std::string line;
  char separator = 0;
  while (std::getline(lines, line)) {
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (separator == 0) {
      separator = line.find(';') != std::string::npos                     ? ';'
                  : !decimal_comma && line.find(',') != std::string::npos ? ','
                                                                          : ' ';
    }
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    if (separator == ' ') {
      while (cells >> cell) fields.push_back(cell);
    } else {
      while (std::getline(cells, cell, separator)) fields.push_back(Trimmed(cell));
    }
    std::vector<double> values;
    for (std::string field : fields) {
      if (decimal_comma) std::replace(field.begin(), field.end(), ',', '.');
      char* end = nullptr;
      values.push_back(std::strtod(field.c_str(), &end));
      if (field.empty() || *end != '\0') break;
    }
    if (table.columns.empty()) table.columns.resize(fields.size());
    if (values.size() < fields.size()) {
      EXPECT_TRUE(table.names.empty()) << "reference reader cannot read '" << line << "'";
      for (const std::string& field : fields) {
        const bool quoted = field.size() >= 2 && field.front() == '"' && field.back() == '"';
        table.names.push_back(quoted ? field.substr(1, field.size() - 2) : field);
      }
      continue;
    }
    EXPECT_EQ(values.size(), table.columns.size()) << line;
    for (std::size_t i = 0; i < values.size() && i < table.columns.size(); ++i) {
      table.columns[i].push_back(values[i]);
    }
  }
  return table;
}

const fpi_host::PluginEntryPoints& Plugin() {
  static const fpi_host::LoadedPlugin kLoadedPlugin = test_support::LoadPluginOrAbort(kPlugin);
  return kLoadedPlugin.entry;
}

// The record and the report bytes as the plug-in itself gives them for
// `samples`.
std::vector<double> PluginRecord(const std::vector<double>& samples) {
  double record[FPI_RECORD_SIZE];
  const double* end = Plugin().execute(samples.data(), samples.data() + samples.size(), 0, record);
  return std::vector<double>(static_cast<const double*>(record), end);
}

std::string PluginReport(const std::vector<double>& samples) {
  const std::vector<double> record = PluginRecord(samples);
  return Plugin().format_text(record.data(), record.data() + record.size());
}

std::string MicroSignAsUtf8(const std::string& display_text) {
  std::string utf8;
  for (const char c : display_text) {
    if (c == '\xEC') {
      utf8 += kMicroUtf8;
    } else {
      EXPECT_GE(static_cast<signed char>(c), 0) << "unexpected display byte in the report";
      utf8 += c;
    }
  }
  return utf8;
}

std::string SamplePath(const std::string& name) { return std::string(kSamplesDir) + "/" + name; }

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Expected reports worked out by hand from the statistics and the report
// format, not taken from a run.
struct HandWorkedRun {
  const char* what;
  std::string input;
  std::string report_utf8;
};

const HandWorkedRun kHandWorkedRuns[] = {
    {"1 to 4", "1 2 3 4\n", Lines({"Mean:  2.5 ", "SDev:  1.29099 ", "PtoP:  3 "})},
    {"micro mean", "1e-6, 1e-6", Lines({"Mean:  1 \xC2\xB5", "SDev:  0 ", "PtoP:  0 "})},
    {"negative millivolts", "# mV\n-1e-3;-3e-3\r\n",
     Lines({"Mean: -2 m", "SDev:  1.41421 m", "PtoP:  2 m"})},
    {"kilo", "+1000\n2000 # k\n3000", Lines({"Mean:  2 k", "SDev:  1 k", "PtoP:  2 k"})},
};

// From a file, and from standard input, named by '-' or by no file at all.
TEST(FpiHostRun, PrintsTheReportOfARunFromAFileOrStandardInput) {
  for (const HandWorkedRun& run : kHandWorkedRuns) {
    SCOPED_TRACE(run.what);
    const std::string path = WriteTemporaryFile("run.txt", run.input);
    for (const auto& [arguments, input] :
         {std::make_pair(std::vector<std::string>{path}, std::string()),
          std::make_pair(std::vector<std::string>{}, run.input),
          std::make_pair(std::vector<std::string>{"-"}, run.input)}) {
      std::vector<std::string> line = {"run", kPlugin};
      line.insert(line.end(), arguments.begin(), arguments.end());
      const ChildResult result = RunHost(line, input);
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, run.report_utf8);
    }
  }
}

TEST(FpiHostRun, BinaryInputGivesTheSameReportAsText) {
  const std::string bytes = LittleEndianDoubles({1, 2, 3, 4});
  const std::string path = WriteTemporaryFile("run.bin", bytes);
  const std::string expected = kHandWorkedRuns[0].report_utf8;
  ChildResult result = RunHost({"run", "--binary", kPlugin, path});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  result = RunHost({"run", kPlugin, "--binary"}, bytes);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
}

struct BundledSample {
  const char* name;
  bool decimal_comma;
};

const BundledSample kBundledSamples[] = {{"capture.csv", false},
                                         {"european.csv", true},
                                         {"noisy_sine.txt", false},
                                         {"with_nan.txt", false}};

std::vector<std::string> HostArguments(const BundledSample& sample,
                                       std::vector<std::string> options) {
  std::vector<std::string> arguments = {"run", kPlugin};
  if (sample.decimal_comma) arguments.push_back("--decimal-comma");
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(SamplePath(sample.name));
  return arguments;
}

TEST(FpiHostRun, BundledSamplesShowThePluginsOwnReportForEachColumn) {
  for (const BundledSample& sample : kBundledSamples) {
    SCOPED_TRACE(sample.name);
    const std::string path = SamplePath(sample.name);
    const ReferenceTable table =
        ReadReferenceTable(host_test::ReadFile(path), sample.decimal_comma);
    ASSERT_FALSE(table.columns.empty());
    std::string expected_raw;
    std::string expected_utf8;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const std::string raw_report = PluginReport(table.columns[i]);
      ASSERT_EQ(std::count(raw_report.begin(), raw_report.end(), '\n'), 3) << raw_report;
      std::string heading;
      if (table.columns.size() > 1) {
        heading = (i > 0 ? "\n==> " : "==> ") + path + ": " + table.names.at(i) + " <==\n";
      }
      expected_raw += heading + raw_report;
      expected_utf8 += heading + MicroSignAsUtf8(raw_report);
    }

    ChildResult result = RunHost(HostArguments(sample, {}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, expected_utf8);

    result = RunHost(HostArguments(sample, {"--raw"}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, expected_raw);
  }
}

// Fields of one CSV line, quotes undone.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The values of --csv, read back with strtod, are the plug-in's record bit
// for bit; a NaN is only a NaN.
TEST(FpiHostCsv, ReadsBackAsThePluginsRecordBitForBit) {
  const std::string quoted =
      WriteTemporaryFile("quoted.csv", "\"a, b\";c\"d;e\n1e-300;-0;-inf\n3;5e-324;1\n");
  std::vector<BundledSample> inputs(std::begin(kBundledSamples), std::end(kBundledSamples));
  inputs.push_back({quoted.c_str(), false});
  for (const BundledSample& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = input.name == quoted ? quoted : SamplePath(input.name);
    const ReferenceTable table = ReadReferenceTable(host_test::ReadFile(path), input.decimal_comma);
    std::vector<std::string> arguments = HostArguments(input, {"--csv"});
    arguments.back() = path;
    const ChildResult result = RunHost(arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "file,column,count,mean,sdev,ptp");
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      ASSERT_TRUE(std::getline(lines, line)) << result.out;
      const std::vector<std::string> fields = CsvFields(line);
      ASSERT_EQ(fields.size(), 6u) << line;
      EXPECT_EQ(fields[0], path);
      EXPECT_EQ(fields[1], table.names.empty() ? "" : table.names[i]);
      EXPECT_EQ(fields[2], std::to_string(table.columns[i].size()));
      const std::vector<double> record = PluginRecord(table.columns[i]);
      ASSERT_EQ(record.size(), 3u);
      for (std::size_t k = 0; k < record.size(); ++k) {
        char* end = nullptr;
        const double value = std::strtod(fields[3 + k].c_str(), &end);
        EXPECT_EQ(*end, '\0') << line;
        if (std::isnan(record[k])) {
          EXPECT_EQ(fields[3 + k], "nan");
        } else {
          EXPECT_EQ(Bits(value), Bits(record[k])) << line << ", value " << k;
        }
      }
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
  }
}

TEST(FpiHostRun, HeadsEachRunWithItsFileAndColumnWhenThereAreSeveral) {
  const std::string table = WriteTemporaryFile("table.csv", "volts;amps\n1;1e-6\n2;1e-6\n");
  const std::string second = WriteTemporaryFile("second.txt", kHandWorkedRuns[2].input);
  const ChildResult result =
      RunHost({"run", kPlugin, table, "-", second}, kHandWorkedRuns[0].input);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "==> " + table + ": volts <==\n" + MicroSignAsUtf8(PluginReport({1, 2})) +
                            "\n==> " + table + ": amps <==\n" + kHandWorkedRuns[1].report_utf8 +
                            "\n==> <stdin> <==\n" + kHandWorkedRuns[0].report_utf8 + "\n==> " +
                            second + " <==\n" + kHandWorkedRuns[2].report_utf8);
}

// The plug-in information as the plug-in itself gives it, shown quoted.
TEST(FpiHostInfo, ShowsTheInformationTableAvailabilityAndLabel) {
  const ChildResult result = RunHost({"info", kPlugin});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  for (int index = 0; index <= 5; ++index) {
    SCOPED_TRACE(index);
    const std::string text = Plugin().get_function_info(index);
    const std::string start = "\n  " + std::to_string(index) + "  ";
    const std::size_t line = result.out.find(start);
    ASSERT_NE(line, std::string::npos) << result.out;
    const std::size_t line_end = result.out.find('\n', line + 1);
    EXPECT_NE(result.out.substr(line, line_end - line).find("\"" + text + "\""), std::string::npos)
        << result.out;
  }
  EXPECT_NE(result.out.find("\nAvailable:       yes\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nParameter label: \"\" (empty"), std::string::npos) << result.out;
}

TEST(FpiHostInfo, ShowsAnUnavailableFunctionAsSuch) {
  const ChildResult result = RunHost({"info", FixturePath("unavailable")});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("\nAvailable:       no\n"), std::string::npos) << result.out;
}

// What sniff shows is what run reads: the same columns become runs.
TEST(FpiHostSniff, ShowsWhereTheTableIsAndWhichColumnsBecomeRuns) {
  const std::string text = "Model,X1\nRate,1e6\nt,v,note,\n(s),(V),,\n0,1,a,\n1,,b,\n";
  const ChildResult sniff = RunHost({"sniff", "-"}, text);
  EXPECT_EQ(sniff.exit_status, 0) << sniff.err;
  EXPECT_EQ(sniff.out,
            "==> <stdin> <==\nfound      by the table's shape in the head\nseparator  ','\n"
            "decimal    '.'\nheader     line 3\nunits      line 4\nbody       from line 5\n"
            "runs       1 't (s)', 2 'v (V)'\nleft out   3 'note' (text), 4 (empty or settings)\n");
  const ChildResult run = RunHost({"run", "--csv", kPlugin}, text);
  EXPECT_EQ(run.err, "<stdin>: left out, holding text: 'note'\n");
  EXPECT_NE(run.out.find("\n<stdin>,t (s),2,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n<stdin>,v (V),1,"), std::string::npos) << run.out;
}

struct Failure {
  const char* what;
  std::vector<std::string> arguments;
  std::string input;
  int exit_status;
  std::string err;  // the whole of standard error
};

void ExpectFailure(const Failure& f) {
  SCOPED_TRACE(f.what);
  const ChildResult result = RunHost(f.arguments, f.input);
  EXPECT_EQ(result.exit_status, f.exit_status);
  EXPECT_EQ(result.err, f.err);
  EXPECT_EQ(result.out, "") << "no result may be shown when anything fails";
}

// A 16-bit PCM WAV file of interleaved `samples`, written by hand.
std::string PcmWav(std::uint32_t rate, std::uint16_t channels, const std::vector<short>& samples) {
  const auto field = [](std::uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i));
    return text;
  };
  const auto data_size = static_cast<std::uint32_t>(2 * samples.size());
  std::string wav = "RIFF" + field(36 + data_size, 4) + "WAVEfmt " + field(16, 4) + field(1, 2) +
                    field(channels, 2) + field(rate, 4) + field(2 * channels * rate, 4) +
                    field(2u * channels, 2) + field(16, 2) + "data" + field(data_size, 4);
  for (const short sample : samples) wav += field(static_cast<std::uint16_t>(sample), 2);
  return wav;
}

const bool kReadsSound = fpi_host::ReadableFormatsText().find("libsndfile-") != std::string::npos;

// The tone: a stereo WAV file gives a report a channel, headed by
// the sample rate, from a file and from standard input alike.
TEST(FpiHostRun, ReadsASoundFileAChannelARun) {
  if (!kReadsSound)
    GTEST_SKIP() << "built without libsndfile, whose message the reader's tests check";
  const std::vector<short> samples = {0, 16384, -32768, 1, 32767, -3, 100, 0};
  const std::string wav = PcmWav(48000, 2, samples);
  const std::string path = WriteTemporaryFile("tone.wav", wav);
  for (const std::string& name : {path, std::string("<stdin>")}) {
    SCOPED_TRACE(name);
    const ChildResult result =
        RunHost({"run", kPlugin, name == path ? path : "-"}, name == path ? "" : wav);
    std::string expected;
    for (std::size_t channel = 0; channel < 2; ++channel) {
      std::vector<double> run;
      for (std::size_t i = channel; i < samples.size(); i += 2) run.push_back(samples[i] / 32768.0);
      expected += std::string(channel > 0 ? "\n" : "") + "==> " + name + ": channel " +
                  std::to_string(channel + 1) + " (48000 Hz) <==\n" +
                  MicroSignAsUtf8(PluginReport(run));
    }
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
  }
}

TEST(FpiHostErrors, BadDataIsNamedByFileLineAndTokenAndNothingRuns) {
  const std::string good = WriteTemporaryFile("good.txt", "1 2 3\n");
  const std::string bad = WriteTemporaryFile("bad.txt", "# volts\n1, 2\nfoo, 3\n");
  const std::string huge = WriteTemporaryFile("huge.txt", "1\n1e999\n");
  const std::string odd = WriteTemporaryFile("odd.bin", std::string(12, '\0'));
  const std::string empty = WriteTemporaryFile("empty.txt", "");
  const std::string missing = host_test::TemporaryPath("missing.txt");
  std::string noise(5000, '\0');
  for (char& byte : noise) byte = static_cast<char>(std::rand());
  const std::string random = WriteTemporaryFile("random.bin", noise);
  const std::string wav = WriteTemporaryFile("tone.wav", PcmWav(8000, 1, {1, 2, 3, 4}));
  const Failure failures[] = {
      {"binary data given as text, in one line",
       {"run", kPlugin, random},
       "",
       2,
       random + ": binary data, not text; for raw doubles use --binary\n"},
      {"a sound file given as raw doubles",
       {"run", "--binary", kPlugin, wav},
       "",
       2,
       wav + ": a WAV sound file, not raw doubles" +
           (kReadsSound ? "; read it without --binary\n" : "\n")},
      {"a MAT-file piped",
       {"run", kPlugin},
       "MATLAB 5.0 MAT-file" + std::string(105, ' ') + std::string("\0\x01IM", 4),
       2,
#if defined(FPI_HAVE_MATIO)
       "<stdin>: a MATLAB 5 MAT-file, which fpi_host reads from a named file only, not from "
       "standard input or a pipe\n"},
#else
       "<stdin>: a MATLAB 5 MAT-file; this build does not read it (built without matio)\n"},
#endif
      {"not a number after a good file",
       {"run", kPlugin, good, bad},
       "",
       2,
       bad + ":3: not a number: 'foo'\n"},
      {"not a number on standard input",
       {"run", kPlugin},
       "1\n\n+-2\n",
       2,
       "<stdin>:3: not a number: '+-2'\n"},
      {"out of range", {"run", kPlugin, huge}, "", 2, huge + ":2: out of range: '1e999'\n"},
      {"binary size",
       {"run", "--binary", kPlugin, odd},
       "",
       2,
       odd + ": size of 12 bytes is not a multiple of 8 (binary input holds 64-bit doubles)\n"},
      {"unreadable file",
       {"run", kPlugin, good, missing},
       "",
       1,
       missing + ": " + std::strerror(ENOENT) + "\n"},
      {"every bad input is reported",
       {"run", kPlugin, missing, bad},
       "",
       2,
       missing + ": " + std::strerror(ENOENT) + "\n" + bad + ":3: not a number: 'foo'\n"},
      {"the worst failure sets the status, not the last",
       {"run", kPlugin, bad, missing},
       "",
       2,
       bad + ":3: not a number: 'foo'\n" + missing + ": " + std::strerror(ENOENT) + "\n"},
      {"an empty file", {"run", kPlugin, good, empty}, "", 2, empty + ": no samples\n"},
      {"empty binary input", {"run", "--binary", kPlugin}, "", 2, "<stdin>: no samples\n"},
      {"odd binary input of more than a block, piped",
       {"run", "--binary", kPlugin},
       std::string((1 << 20) + 11, '\0'),
       2,
       "<stdin>: size of 1048587 bytes is not a multiple of 8 (binary input holds 64-bit "
       "doubles)\n"},
      {"a header without rows",
       {"run", kPlugin},
       "# log\ntime;\x9B"
       "2J\n",
       2,
       "<stdin>: time, \\x9B2J: no samples\n"},
      {"a row of another width",
       {"run", kPlugin, "-", good},
       "t,v\n1,2\n3\n",
       2,
       "<stdin>:3: 1 field, expected 2\n"},
      {"a column no file has",
       {"run", "--column", "v", kPlugin, good, "-"},
       "v\n1\n",
       2,
       good + ": no column 'v'\n"},
      {"a decimal comma unasked for",
       {"run", kPlugin},
       "U,I\n\"1,5\",2\n",
       2,
       "<stdin>:2: not a number: '1,5' (decimal commas need --decimal-comma)\n"},
  };
  for (const Failure& f : failures) ExpectFailure(f);
}

TEST(FpiHostErrors, PluginsThatCannotServeAreRefusedWithTheReason) {
  const std::string missing = host_test::TemporaryPath("none.fpi");
  const std::string not_a_library = WriteTemporaryFile("text.fpi", "not a library\n");
  const std::string wrong_tag = FixturePath("wrong_tag");
  const std::string no_execute = FixturePath("missing_execute");
  const std::string unavailable = FixturePath("unavailable");
  const std::string returns_outside = FixturePath("returns_outside");
  const std::string writes_past = FixturePath("writes_past_record");
  const std::string returns_out = FixturePath("returns_out");
  const auto cannot_load = [](const std::string& path, const std::string& reason) {
    return "fpi_host: cannot load plug-in '" + path + "': " + reason + "\n";
  };
  const std::string wrong_tag_reason =
      "unsupported plug-in interface 'fpi_2.0' (expected 'fpi_1.0')";
  const Failure failures[] = {
      {"no such plug-in",
       {"run", missing},
       "1",
       1,
       cannot_load(missing, SystemLoaderMessage(missing))},
      {"not a library",
       {"info", not_a_library},
       "",
       1,
       cannot_load(not_a_library, SystemLoaderMessage(not_a_library))},
      {"missing entry point",
       {"run", no_execute},
       "1",
       1,
       cannot_load(no_execute, "missing entry point 'FPI_Execute'")},
      {"other interface, run",
       {"run", wrong_tag},
       "1",
       1,
       cannot_load(wrong_tag, wrong_tag_reason)},
      {"other interface, info",
       {"info", wrong_tag},
       "",
       1,
       cannot_load(wrong_tag, wrong_tag_reason)},
      {"unavailable function",
       {"run", unavailable},
       "1",
       1,
       "fpi_host: plug-in '" + unavailable + "' reports its function as unavailable\n"},
      {"a pointer returned outside the output buffer",
       {"run", returns_outside},
       "1",
       1,
       "fpi_host: plug-in '" + returns_outside +
           "' returned out + 1048576, which is not after out within its 256-double output "
           "buffer\n"},
      {"a record of no values",
       {"run", returns_out},
       "1",
       1,
       "fpi_host: plug-in '" + returns_out +
           "' returned out + 0, which is not after out within its 256-double output buffer\n"},
      {"a write past the record returned, of two runs",
       {"run", writes_past},
       "1,2\n3,4\n",
       1,
       "fpi_host: plug-in '" + writes_past +
           "' wrote at out[4], outside the 4 values it returned\n"},
      {"check with a filter that names no check",
       {"check", "--filter", "execute.none", kPlugin},
       "",
       2,
       fpi_host::UsageMessage(
           "no check is named 'execute.none' (fpi_host check --list names them)")},
  };
  for (const Failure& f : failures) ExpectFailure(f);
}

// A bare file name is the file in the working directory. Were it handed to
// the system's library search, a library elsewhere on the search path could
// be loaded in place of the plug-in the user meant.
TEST(FpiHostLoad, ABareNameMeansTheWorkingDirectoryNeverTheSearchPath) {
  const std::string plugin = kPlugin;
  const std::size_t slash = plugin.rfind('/');
  ChildResult result =
      RunHost({"info", plugin.substr(slash + 1)}, "", {plugin.substr(0, slash), false});
  EXPECT_EQ(result.exit_status, 0) << result.err;

  const std::string system_library = host_test::kSystemLibraryName;
  result = RunHost({"info", system_library}, "", {testing::TempDir(), false});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "fpi_host: cannot load plug-in '" + system_library +
                            "': " + SystemLoaderMessage("./" + system_library) + "\n");
}

// A full disk must not pass for success, also where one large write failed
// and left the last flush nothing to fail on.
TEST(FpiHostErrors, OutputThatCannotBeWrittenIsAFailure) {
  const std::string long_name = std::string(5000, 'n') + "\n1\n2\n";
  const std::pair<std::vector<std::string>, std::string> runs[] = {
      {{"run", kPlugin}, "1 2 3"}, {{"info", kPlugin}, ""}, {{"run", "--csv", kPlugin}, long_name}};
  for (const auto& [arguments, input] : runs) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ChildResult result = RunHost(arguments, input, {"", true});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "fpi_host: cannot write the output\n");
  }
}

// Samples beyond the memory to be had end the run with a message naming the
// input and how far it got, never with a crash, and the plug-in is not
// called.
TEST(FpiHostErrors, RunningOutOfMemoryIsAnErrorNotACrash) {
#if defined(FPI_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "a sanitizer runtime cannot start under a limited address space";
#endif
  // A 32-bit host (built like this test) runs out without a limit: a
  // 5 GiB file fits neither in a view nor in a buffer.
  const bool small_address_space = sizeof(void*) < 8;
  if (!host_test::kCanLimitAddressSpace && !small_address_space) {
    GTEST_SKIP() << "this platform cannot limit one process's address space";
  }
  // Room for the host and the plug-in, but not for 16 million samples
  // (128 MB), nor for a line of 80 MB, let alone 5 GiB of binary samples.
  constexpr std::size_t kLimit = std::size_t{96} << 20;
  constexpr std::size_t kLines = std::size_t{16} << 20;
  constexpr std::uintmax_t kBinaryBytes = std::uintmax_t{5} << 30;
  std::string many_lines;
  for (std::size_t i = 0; i < kLines; ++i) many_lines += "1\n";
  const std::string text = WriteTemporaryFile("many.txt", many_lines);
  const std::string long_line = "1\n2\n3\n" + std::string(std::size_t{80} << 20, '4') + "\n";
  const std::string long_text = WriteTemporaryFile("long_line.txt", long_line);
  const std::string binary = host_test::TemporaryPath("large.bin");
  { std::ofstream create(binary, std::ios::binary); }
  std::filesystem::resize_file(binary, kBinaryBytes);  // sparse: no disk
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    std::string name;
    std::uintmax_t samples;  // read before memory ran out
    bool at_most;            // grown as it came: where it ran out is the system's
    bool needs_limit;
  };
  const Case cases[] = {
      {"text on standard input", {"run", kPlugin}, many_lines, "<stdin>", kLines, true, true},
      {"text file, allocated at once", {"run", kPlugin, text}, "", text, 0, false, true},
      {"a line beyond memory, piped", {"run", kPlugin}, long_line, "<stdin>", 3, false, true},
      // Streamed, a file's line is held whole; mapped, on threads, it is not.
      {"a line beyond memory in a file",
       {"run", "--threads", "1", kPlugin, long_text},
       "",
       long_text,
       3,
       false,
       true},
      {"binary file that can be neither mapped nor read",
       {"run", "--binary", kPlugin, binary},
       "",
       binary,
       0,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!host_test::kCanLimitAddressSpace && c.needs_limit) continue;
    host_test::ChildPlacement placement;
    placement.address_space_limit = host_test::kCanLimitAddressSpace ? kLimit : 0;
    const ChildResult result = RunHost(c.arguments, c.input, placement);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(result.err, match,
                                 std::regex("(.*): not enough memory after ([0-9]+) samples\n")))
        << result.err;
    EXPECT_EQ(match[1].str(), c.name);
    if (c.at_most) {
      EXPECT_LT(std::stoull(match[2].str()), c.samples);
    } else {
      EXPECT_EQ(std::stoull(match[2].str()), c.samples);
    }
  }
}

#if !defined(_WIN32)
// The progress of a large input is drawn on standard error only when it is a
// terminal, and wiped: `run --csv > out.csv` typed at a terminal must get
// the results alone.
TEST(FpiHostProgress, IsDrawnOnATerminalStandardErrorAndNowhereElse) {
  const std::string path = host_test::TemporaryPath("progress.bin");
  { std::ofstream create(path, std::ios::binary); }
  const std::uintmax_t bytes = fpi_host::kProgressThresholdBytes + 8;
  std::filesystem::resize_file(path, bytes);  // sparse zeros
  const std::string csv =
      "file,column,count,mean,sdev,ptp\n" + path + ",," + std::to_string(bytes / 8) + ",0,0,0\n";
  for (const bool quiet : {false, true}) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(quiet ? "--quiet, " : "") + (terminal ? "terminal" : "file"));
      std::vector<std::string> arguments = {"run", "--csv", "--binary", kPlugin, path};
      if (quiet) arguments.emplace_back("--quiet");
      host_test::ChildPlacement placement;
      placement.error_on_terminal = terminal;
      const ChildResult result = RunHost(arguments, "", placement);
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.out, csv);
      if (terminal && !quiet) {
        EXPECT_EQ(result.err.rfind("\r" + path + "    0%  0 MB/s", 0), 0u) << result.err;
        EXPECT_EQ(result.err.back(), '\r') << "the line is wiped when the reading ends";
      } else {
        EXPECT_EQ(result.err, "");
      }
    }
  }
}
#endif

// The command line's cases are tested in process; here only that a usage
// error, --help and --version reach the right stream with the right status.
TEST(FpiHostUsage, ErrorsGoToStandardErrorAndHelpToStandardOutput) {
  ChildResult result = RunHost({"run", kPlugin, "-", "-"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, fpi_host::UsageMessage("standard input ('-') named more than once"));
  result = RunHost({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, fpi_host::HelpText());
  // The host's version is the plug-in's: both come from the project's one.
  result = RunHost({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out.rfind("fpi_host " + std::string(Plugin().get_function_info(3)) + "\n", 0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find(fpi_host::ReadableFormatsText()), std::string::npos) << result.out;
}

}  // namespace
