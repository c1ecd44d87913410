#include "display_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal.h"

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

// The progress line's figures, worked out by hand: percent of the input,
// or megabytes read when its size is unknown, and megabytes (10^6 bytes) a
// second; a file name is shown as safely as any other input text.
TEST(FormatProgress, ShowsTheInputHowFarAndHowFast) {
  struct Case {
    std::string name;
    std::uint64_t bytes_read;
    std::uint64_t total_bytes;
    double seconds;
    std::string line;
  };
  const Case cases[] = {
      {"capture.bin", 0, 2'000'000'000, 0.0, "capture.bin    0%  0 MB/s"},
      {"capture.bin", 500'000'000, 2'000'000'000, 0.25, "capture.bin   25%  2000 MB/s"},
      {"capture.bin", 1'999'999'999, 2'000'000'000, 2.0, "capture.bin   99%  1000 MB/s"},
      {"capture.bin", 2'000'000'000, 2'000'000'000, 4.0, "capture.bin  100%  500 MB/s"},
      {"<stdin>", 300'000'000, 0, 2.0, "<stdin>  300 MB  150 MB/s"},
      {"\x1B[2Jx.txt", 1'000'000, 4'000'000, 1.0, "\\x1B[2Jx.txt   25%  1 MB/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fpi_host::FormatProgress(c.name, c.bytes_read, c.total_bytes, c.seconds), c.line);
  }
}

}  // namespace
