// The query entry points: the information table, the parameter label and
// availability, as a host reads them before offering the function.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "loaded_plugin.h"

#ifdef _WIN32
#include <windows.h>

#include "fpi_version.h"
#endif

namespace plug_in_test {
namespace {

// Pairs an information index with the exact text the table must give for it.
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
    // Stops this test at the first null, so EXPECT_STREQ never reads a null pointer.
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
    // Only bytes from space to tilde pass, which rules out line breaks, tabs and every byte above
    // 127, so the text is one printable line.
    EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(static_cast<unsigned char>(c))
                                      << " in \"" << copyright << '"';
  }
}

#ifdef _WIN32
// Both files' version resources, read as Explorer's Properties > Details does.
TEST(FunctionInfo, VersionResourcesOfPlugInAndHostGiveTheTablesTexts) {
  const std::string version = Entry().get_function_info(FPI_INFO_VERSION);
  // Each row pairs a file path with the FileDescription its version resource must carry.
  const std::string files[][2] = {{kPluginPath, FPI_TEST_PLUGIN_DESCRIPTION},
                                  {FPI_TEST_HOST_PATH, FPI_TEST_HOST_DESCRIPTION}};
  for (const auto& [path, description] : files) {
    std::string resource(GetFileVersionInfoSizeA(path.c_str(), nullptr), '\0');
    ASSERT_TRUE(
        GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(resource.size()), resource.data()))
        << path;
    // Gives a pointer into `resource`, or null when the block is absent; the pointer is valid only
    // while `resource` lives.
    const auto query = [&resource](const std::string& sub_block) {
      void* value = nullptr;
      UINT size = 0;
      return VerQueryValueA(resource.data(), sub_block.c_str(), &value, &size) ? value : nullptr;
    };
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query("\\"));
    // The first translation's language and code page words name the string table looked up below.
    const auto* language = static_cast<const WORD*>(query("\\VarFileInfo\\Translation"));
    ASSERT_TRUE(fixed != nullptr && language != nullptr) << path;
    char text[64];
    // Major version in the high word and minor in the low word, the minor padded to two digits: 1
    // and 0 give "1.00", the form of the table's version text.
    std::snprintf(text, sizeof text, "%u.%02u", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(text, version) << path;
    const std::pair<const char*, std::string> expected_texts[] = {
        {"FileVersion", version},
        {"ProductVersion", version},
        {"LegalCopyright", Entry().get_function_info(FPI_INFO_COPYRIGHT)},
        {"OriginalFilename", path.substr(path.find_last_of("/\\") + 1)},
        {"FileDescription", description},
        {"ProductName", FPI_PRODUCT_NAME}};
    for (const auto& [name, expected] : expected_texts) {
      // Each word is printed as four hex digits, giving the eight-digit name of the string table
      // in the path.
      std::snprintf(text, sizeof text, "\\StringFileInfo\\%04x%04x\\%s", language[0], language[1],
                    name);
      const auto* value = static_cast<const char*>(query(text));
      // A missing string compares as "<missing>", so the failure shows that instead of reading a
      // null pointer.
      EXPECT_EQ(value ? value : "<missing>", expected) << path << ": " << name;
    }
  }
}
#endif

// Hosts may hold on to the pointers: they must not move between calls.
TEST(FunctionInfo, EveryEntryIsTheSameConstantTextOnEveryCall) {
  // Compares the pointers, not the texts, over each index from FPI_INFO_INTERFACE to
  // FPI_INFO_CATEGORY.
  for (std::int32_t index = FPI_INFO_INTERFACE; index <= FPI_INFO_CATEGORY; ++index) {
    EXPECT_EQ(Entry().get_function_info(index), Entry().get_function_info(index))
        << "index " << index;
  }
}

// Just past the table, negatives and both int32 extremes.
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
  // The label's pointer stands for the plug-in's empty text: an index outside the table must
  // return that very pointer, not merely some empty string.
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
  // Copying the bytes turns the object pointer into a function pointer, which a cast does not
  // portably allow.
  std::memcpy(&raw_is_enable, &address, sizeof raw_is_enable);
  for (int call = 0; call < 3; ++call) {
    // The raw byte must be exactly 1; the typed entry point is then checked as the host calls it.
    EXPECT_EQ(raw_is_enable(), 1u) << "call " << call;
    EXPECT_TRUE(Entry().is_enable());
  }
}

}  // namespace
}  // namespace plug_in_test
