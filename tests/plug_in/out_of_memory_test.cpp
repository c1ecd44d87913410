// The report when memory runs out: the host must get the constant empty
// text, never an exception through the C boundary.
//
// This program replaces malloc for the whole process (the plug-in's
// operator new ends in it), so it is a program of its own and is not built
// with the sanitizers, which replace malloc themselves.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "plugin_loader.h"

extern "C" void* __libc_malloc(std::size_t size) noexcept;

namespace {

std::atomic<bool> refuse_allocations{false};

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
  if (refuse_allocations.load(std::memory_order_relaxed)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

namespace {

constexpr const char kPluginPath[] = FPI_TEST_PLUGIN_PATH;

// Long enough that the report cannot live in a small-string buffer.
const double kRecord[] = {1234.5678, 0.00123, 0.0};

TEST(OutOfMemory, ReportIsTheConstantEmptyText) {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  ASSERT_TRUE(fpi_host::LoadPlugin(kPluginPath, plugin, error)) << error;
  const char* const empty_text = plugin.entry.get_param_label();

  refuse_allocations = true;
  const char* const starved = plugin.entry.format_text(kRecord, kRecord + 3);
  refuse_allocations = false;
  EXPECT_EQ(starved, empty_text);

  // Once memory is back, the report is whole again.
  const char* const report = plugin.entry.format_text(kRecord, kRecord + 3);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(std::strncmp(report, "Mean: ", 6), 0) << report;
  EXPECT_NE(std::strstr(report, "PtoP: "), nullptr) << report;
}

}  // namespace
