// The plug-in under test, loaded once per test program through the host's
// loader, and small helpers shared by the plug-in tests.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "bits.h"
#include "plugin_loader.h"
#include "reference_statistics.h"

namespace plug_in_test {

using test_support::Bits;
using test_support::FromBits;
using test_support::ReferenceStatistics;
using test_support::StatisticsValues;

// Path of the built plug-in file, set by the build.
inline constexpr const char kPluginPath[] = FPI_TEST_PLUGIN_PATH;

// The plug-in, opened on first use and kept open for the whole program.
// A plug-in that cannot be loaded ends the program with the loader's message.
const fpi_host::LoadedPlugin& Plugin();

// The entry points, as a host resolves them.
const fpi_host::PluginEntryPoints& Entry();

// The address the plug-in exports under `name`, or null.
void* ExportedAddress(const char* name);

// FPI_Execute over the whole of `samples`, as a host calls it.
StatisticsValues ExecuteOn(const std::vector<double>& samples);

// One way of computing a record: the plain loop and each vector path called
// directly, and FPI_Execute through the loaded plug-in (whichever path it
// picks on this processor).
struct ComputePath {
  const char* name;  // also the test parameter's name
  void (*compute)(const double* first, std::size_t count, double* record);
  bool (*runs_here)();
  const char* why_not;  // when !runs_here()
};

const std::vector<ComputePath>& ComputePaths();

// Names the path in GoogleTest's messages.
inline void PrintTo(const ComputePath& path, std::ostream* out) { *out << path.name; }

StatisticsValues ComputeWith(const ComputePath& path, const double* first, std::size_t count);

// Samples as exact hexadecimal floating-point text, for failure messages.
std::string Describe(const std::vector<double>& samples);

}  // namespace plug_in_test
