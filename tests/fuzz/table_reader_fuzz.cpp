// The host's table reader on arbitrary bytes, in each of its modes: text
// read flat, text read as a table, a table with decimal commas, and binary.
// Whatever the input, no crash; whatever it accepts, written back out in the
// same mode and read again, gives the same runs: as many, as long, and each
// sample with the same bits (any NaN for a NaN, since text does not keep a
// payload).
//
// With bit 4 of the first byte set, the rest is a .npy file: what is
// accepted, written back as Fortran-order doubles and read again, gives the
// same runs. A format sniffed in raw doubles is sniffed in text too.
//
// Input: the first byte picks the mode (bits 0-1) and the lines to skip
// (bits 2-3); the rest is the input.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "array_file.h"
#include "bits.h"
#include "capture_input.h"
#include "content_kind.h"
#include "fuzz_target.h"
#include "npy_reader.h"
#include "table_cells.h"
#include "table_reader.h"

namespace {

enum Mode { kFlatText = 0, kTable = 1, kDecimalCommaTable = 2, kBinary = 3 };

std::string NumberText(double value, bool decimal_comma) {
  if (std::isnan(value)) return "nan";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  std::string text = buffer;
  if (decimal_comma) {
    for (char& c : text) {
      if (c == '.') c = ',';
    }
  }
  return text;
}

// A field as spreadsheets quote it.
std::string Quoted(const std::string& field) {
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The runs as a table the reader reads back into the same runs: one number
// a line for a single run, else a header of the names, quoted, and one row
// per sample, every other number quoted too, a shorter run's cells left
// empty below its end.
std::string WriteTable(const std::vector<fpi_host::SampleRun>& runs, bool decimal_comma) {
  const char separator = decimal_comma ? ';' : ',';
  std::string text;
  if (runs.size() > 1) {
    for (std::size_t column = 0; column < runs.size(); ++column) {
      if (column > 0) text += separator;
      text += Quoted(runs[column].Column());
    }
    text += '\n';
  }
  std::size_t rows = 0;
  for (const fpi_host::SampleRun& run : runs) rows = std::max(rows, run.Size());
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < runs.size(); ++column) {
      if (column > 0) text += separator;
      if (row >= runs[column].Size()) continue;
      const std::string number = NumberText(runs[column].Data()[row], decimal_comma);
      text += (row + column) % 2 == 0 ? number : Quoted(number);
    }
    text += '\n';
  }
  return text;
}

bool SameSample(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return test_support::Bits(a) == test_support::Bits(b);
}

void CheckSameRuns(const std::vector<fpi_host::SampleRun>& expected,
                   const std::vector<fpi_host::SampleRun>& actual) {
  FUZZ_CHECK(actual.size() == expected.size());
  for (std::size_t run = 0; run < expected.size(); ++run) {
    const fpi_host::SampleRun& want = expected[run];
    const fpi_host::SampleRun& got = actual[run];
    FUZZ_CHECK(expected.size() == 1 || got.Column() == want.Column());
    FUZZ_CHECK(got.Size() == want.Size());
    for (std::size_t i = 0; i < want.Size(); ++i)
      FUZZ_CHECK(SameSample(got.Data()[i], want.Data()[i]));
  }
}

// The runs of a .npy file, or none if its reader refuses it.
std::vector<fpi_host::SampleRun> NpyRuns(std::string_view bytes) {
  std::vector<fpi_host::SampleRun> runs;
  fpi_host::ReadOutcome failure;
  const auto array = fpi_host::OpenNpyArray(bytes, nullptr, "fuzz", failure);
  std::size_t samples = 0;
  fpi_host::ReadTally tally({}, 0, samples);
  if (array != nullptr) fpi_host::ReadChosenRuns(*array, {}, "fuzz", "column", tally, runs);
  return runs;
}

void CheckNpyRoundTrip(std::string_view input) {
  const std::vector<fpi_host::SampleRun> runs = NpyRuns(input);
  if (runs.empty()) return;
  std::string data;
  for (const fpi_host::SampleRun& run : runs)
    data += test_support::LittleEndianDoubles(run.Data(), run.Size());
  std::string header = "{'descr': '<f8', 'fortran_order': True, 'shape': (" +
                       std::to_string(runs.front().Size()) + ", " + std::to_string(runs.size()) +
                       "), }\n";
  const std::string file = std::string("\x93NUMPY\x02\x00", 8) +
                           test_support::LittleEndianBytes(header.size()).substr(0, 4) + header +
                           data;
  CheckSameRuns(runs, NpyRuns(file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto mode = static_cast<Mode>(data[0] & 3u);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = "fuzz";

  const fpi_host::ContentKind as_binary = fpi_host::SniffContent(input, false);
  FUZZ_CHECK(as_binary == fpi_host::ContentKind::kUnknownBinary ||
             fpi_host::SniffContent(input, true) == as_binary);
  if ((data[0] & 0x10u) != 0) {
    CheckNpyRoundTrip(input);
    return 0;
  }

  if (mode == kBinary) {
    std::vector<double> samples;
    if (fpi_host::ParseBinarySamples(input, name, samples).status != fpi_host::ReadStatus::kOk) {
      return 0;
    }
    FUZZ_CHECK(samples.size() * sizeof(double) == input.size());
    const std::string bytes = test_support::LittleEndianDoubles(samples);
    std::vector<double> again;
    FUZZ_CHECK(fpi_host::ParseBinarySamples(bytes, name, again).status ==
               fpi_host::ReadStatus::kOk);
    FUZZ_CHECK(again.size() == samples.size());
    FUZZ_CHECK(bytes.empty() || std::memcmp(again.data(), samples.data(), bytes.size()) == 0);
    return 0;
  }

  fpi_host::TextLayout layout;
  layout.skip_lines = (data[0] >> 2) & 3u;
  layout.flat = mode == kFlatText;
  layout.decimal_comma = mode == kDecimalCommaTable;
  std::vector<fpi_host::SampleRun> runs;
  if (fpi_host::ParseTextRuns(input, name, layout, runs).status != fpi_host::ReadStatus::kOk) {
    return 0;
  }
  FUZZ_CHECK(!runs.empty());
  for (const fpi_host::SampleRun& run : runs) FUZZ_CHECK(run.Size() != 0);

  // A name that is numbers leaves a header that may read as a row once the
  // columns of text beside it are gone: nothing to write back.
  for (const fpi_host::SampleRun& run : runs) {
    if (runs.size() > 1 && fpi_host::ReadsAsNumbers(run.Column())) return 0;
  }
  layout.skip_lines = 0;
  std::vector<fpi_host::SampleRun> again;
  const fpi_host::ReadOutcome outcome =
      fpi_host::ParseTextRuns(WriteTable(runs, layout.decimal_comma), name, layout, again);
  if (outcome.status != fpi_host::ReadStatus::kOk)
    fuzz::Fail(outcome.message.c_str(), __FILE__, __LINE__);
  CheckSameRuns(runs, again);
  return 0;
}
