// FPI_Execute and FPI_FormatText of the loaded plug-in, called as a host
// calls them, on arbitrary bytes taken as doubles and arbitrary range ends
// within the buffer (reversed and empty ranges included). The record must
// be bit-identical to the tests' reference loop, nothing around it may be
// written, and the report must be the three lines worked out from printf's
// rounding of the record's values (format_oracle.h); a range of any other
// length than three reports the empty text.
//
// Input: two 16-bit range ends (indexes into the samples, each taken modulo
// their count plus one), then the samples' bytes; a tail of fewer than eight
// bytes is dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format_oracle.h"
#include "fuzz_target.h"
#include "guarded_record.h"
#include "plugin_or_abort.h"

namespace {

using test_support::ExpectedReport;

const fpi_host::PluginEntryPoints& Entry() {
  static const fpi_host::LoadedPlugin kPlugin =
      test_support::LoadPluginOrAbort(FPI_FUZZ_PLUGIN_PATH);
  return kPlugin.entry;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Loaded before fuzzing starts, so that libFuzzer sees the plug-in's
  // coverage from the first input on.
  Entry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto first_end = fuzz::Take<std::uint16_t>(data, size);
  const auto last_end = fuzz::Take<std::uint16_t>(data, size);
  std::vector<double> samples(size / sizeof(double));
  if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(double));
  const std::size_t first_index = first_end % (samples.size() + 1);
  const std::size_t last_index = last_end % (samples.size() + 1);
  const double* first = samples.data() + first_index;
  const double* last = samples.data() + last_index;

  const std::vector<double> run =
      first_index < last_index ? std::vector<double>(first, last) : std::vector<double>();
  const test_support::StatisticsValues expected = test_support::ReferenceStatistics(run);

  test_support::GuardedRecord record;
  double* const out = record.Out();
  const double* const end = Entry().execute(first, last, 0, out);
  FUZZ_CHECK(end == out + FPI_RECORD_SIZE);
  FUZZ_CHECK(record.CanariesIntact());
  FUZZ_CHECK(record.RecordMatches(expected));

  const char* text = Entry().format_text(out, end);
  FUZZ_CHECK(text != nullptr && text == ExpectedReport(out));

  // The same range given straight to the formatter: three values report,
  // anything else is the empty text.
  text = Entry().format_text(first, last);
  FUZZ_CHECK(text != nullptr);
  if (first_index + FPI_RECORD_SIZE == last_index) {
    FUZZ_CHECK(text == ExpectedReport(first));
  } else {
    FUZZ_CHECK(*text == '\0');
  }
  return 0;
}
