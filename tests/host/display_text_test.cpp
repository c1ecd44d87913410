#include "display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char kMicroUtf8[] = "\xC2\xB5";
constexpr const char kReplacementUtf8[] = "\xEF\xBF\xBD";

TEST(DisplayTextToUtf8, KeepsAsciiAndTurnsTheDisplayMicroSignIntoU00B5) {
  struct Case {
    std::string display;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"Mean:  1.23457 k\n", "Mean:  1.23457 k\n"},
      {"SDev:  1 \xEC\n", std::string("SDev:  1 ") + kMicroUtf8 + "\n"},
      {"\xEC\xEC", std::string(kMicroUtf8) + kMicroUtf8},
      {"\t\r\x7F", "\t\r\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(fpi_host::DisplayTextToUtf8(c.display), c.utf8);
  }
}

// Bytes whose glyph on the display is unknown must not turn into some other
// character set's letter: 0xB5 is the micro sign in Latin-1, not here.
TEST(DisplayTextToUtf8, ShowsEveryOtherUpperHalfByteAsTheReplacementCharacter) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (byte == 0xEC) continue;
    SCOPED_TRACE(byte);
    const std::string display = "a" + std::string(1, static_cast<char>(byte)) + "b";
    EXPECT_EQ(fpi_host::DisplayTextToUtf8(display), std::string("a") + kReplacementUtf8 + "b");
  }
}

}  // namespace
