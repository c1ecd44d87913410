// The query entry points: the information table, the parameter label and
// availability, as a host reads them before offering the function.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "loaded_plugin.h"

namespace plug_in_test {
namespace {

struct InfoEntry {
  std::int32_t index;
  const char* text;
};

constexpr InfoEntry kFixedInfoTexts[] = {
    {FPI_INFO_INTERFACE, "fpi_1.0"},     {FPI_INFO_NAME, "Statistics"},
    {FPI_INFO_NAME_AGAIN, "Statistics"}, {FPI_INFO_VERSION, "1.00"},
    {FPI_INFO_CATEGORY, "math"},
};

TEST(FunctionInfo, FixedEntriesHoldTheirTexts) {
  for (const InfoEntry& entry : kFixedInfoTexts) {
    const char* text = Entry().get_function_info(entry.index);
    ASSERT_NE(text, nullptr) << "index " << entry.index;
    EXPECT_STREQ(text, entry.text) << "index " << entry.index;
  }
}

TEST(FunctionInfo, CopyrightIsOneNonEmptyLineOfPrintableText) {
  const char* text = Entry().get_function_info(FPI_INFO_COPYRIGHT);
  ASSERT_NE(text, nullptr);
  const std::string copyright = text;
  EXPECT_FALSE(copyright.empty());
  for (const char c : copyright) {
    EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(static_cast<unsigned char>(c))
                                      << " in \"" << copyright << '"';
  }
}

// Hosts may hold on to the pointers: they must not move between calls.
TEST(FunctionInfo, EveryEntryIsTheSameConstantTextOnEveryCall) {
  for (std::int32_t index = FPI_INFO_INTERFACE; index <= FPI_INFO_CATEGORY; ++index) {
    EXPECT_EQ(Entry().get_function_info(index), Entry().get_function_info(index))
        << "index " << index;
  }
}

constexpr std::int32_t kIndexesOutsideTheTable[] = {
    FPI_INFO_CATEGORY + 1,
    7,
    255,
    256,
    1000,
    std::numeric_limits<std::int32_t>::max(),
    -1,
    -2,
    -6,
    -1000,
    std::numeric_limits<std::int32_t>::min(),
};

TEST(FunctionInfo, IndexesOutsideTheTableGiveTheParamLabelsEmptyText) {
  const char* empty = Entry().get_param_label();
  ASSERT_NE(empty, nullptr);
  for (const std::int32_t index : kIndexesOutsideTheTable) {
    EXPECT_EQ(Entry().get_function_info(index), empty) << "index " << index;
  }
}

TEST(ParamLabel, IsTheSameEmptyTextOnEveryCall) {
  const char* label = Entry().get_param_label();
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label, "");
  EXPECT_EQ(Entry().get_param_label(), label);
}

// The interface promises the byte value 1, not merely "nonzero": a host
// written in another language may compare the byte with 1. Reading the
// result as an unsigned char sees the byte the plug-in actually returned.
using RawByteFn = unsigned char (*)();

TEST(IsEnable, ReturnsTheByteValueOneOnEveryCall) {
  void* address = ExportedAddress("FPI_IsEnable");
  ASSERT_NE(address, nullptr);
  RawByteFn raw_is_enable;
  std::memcpy(&raw_is_enable, &address, sizeof raw_is_enable);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(raw_is_enable(), 1u) << "call " << call;
    EXPECT_TRUE(Entry().is_enable());
  }
}

}  // namespace
}  // namespace plug_in_test
