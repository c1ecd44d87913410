// FPI_Execute and FPI_FormatText of the loaded plug-in, called as a host
// calls them, on arbitrary bytes taken as doubles and arbitrary range ends
// within the buffer (reversed and empty ranges included). The record must
// be bit-identical to the tests' reference loop, nothing around it may be
// written, and the report must be the three lines the formatter gives for
// the record's values; a range of any other length than three reports the
// empty text.
//
// Input: two 16-bit range ends (indexes into the samples, each taken modulo
// their count plus one), then the samples' bytes; a tail of fewer than eight
// bytes is dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engineering_format.h"
#include "fuzz_target.h"
#include "plugin_loader.h"
#include "reference_statistics.h"

namespace {

const fpi_host::PluginEntryPoints& Entry() {
  static const fpi_host::LoadedPlugin kPlugin = [] {
    fpi_host::LoadedPlugin plugin;
    std::string error;
    if (!fpi_host::LoadPlugin(FPI_FUZZ_PLUGIN_PATH, plugin, error)) {
      std::fprintf(stderr, "cannot load %s: %s\n", FPI_FUZZ_PLUGIN_PATH, error.c_str());
      std::abort();
    }
    return plugin;
  }();
  return kPlugin.entry;
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The report as the formatter states it, built here from its parts.
std::string ExpectedReport(const double* values) {
  const char* const labels[] = {"Mean: ", "SDev: ", "PtoP: "};
  std::string report;
  for (int i = 0; i < FPI_RECORD_SIZE; ++i) {
    report += labels[i];
    report +=
        number_format::FormatPrefixed(values[i], -6, number_format::kSignModeBlank, true, true);
    report += '\n';
  }
  return report;
}

std::uint16_t TakeEnd(const std::uint8_t*& data, std::size_t& size) {
  std::uint16_t end = 0;
  if (size >= sizeof end) {
    std::memcpy(&end, data, sizeof end);
    data += sizeof end;
    size -= sizeof end;
  }
  return end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Loaded before fuzzing starts, so that libFuzzer sees the plug-in's
  // coverage from the first input on.
  Entry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint16_t first_end = TakeEnd(data, size);
  const std::uint16_t last_end = TakeEnd(data, size);
  std::vector<double> samples(size / sizeof(double));
  if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(double));
  const std::size_t first_index = first_end % (samples.size() + 1);
  const std::size_t last_index = last_end % (samples.size() + 1);
  const double* first = samples.data() + first_index;
  const double* last = samples.data() + last_index;

  const std::vector<double> run =
      first_index < last_index ? std::vector<double>(first, last) : std::vector<double>();
  const plug_in_test::StatisticsValues expected = plug_in_test::ReferenceStatistics(run);

  constexpr std::uint64_t kCanary = 0x7FF4'0000'C0FF'EE01ull;
  double slots[FPI_RECORD_SIZE + 2];
  for (double& slot : slots) std::memcpy(&slot, &kCanary, sizeof slot);
  double* const out = slots + 1;
  const double* const end = Entry().execute(first, last, 0, out);
  FUZZ_CHECK(end == out + FPI_RECORD_SIZE);
  FUZZ_CHECK(Bits(slots[0]) == kCanary && Bits(slots[FPI_RECORD_SIZE + 1]) == kCanary);
  FUZZ_CHECK(Bits(out[FPI_RECORD_MEAN]) == Bits(expected.mean));
  FUZZ_CHECK(Bits(out[FPI_RECORD_SDEV]) == Bits(expected.sdev));
  FUZZ_CHECK(Bits(out[FPI_RECORD_PTOP]) == Bits(expected.ptop));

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
