/*
 * Converts text in the display's single-byte encoding to UTF-8, and renders arbitrary bytes as
 * printable ASCII for messages. Bytes below 0x80 pass unchanged; the upper half goes through a
 * 128-entry table that maps kDisplayMicroSign to the micro sign and every other byte to U+FFFD.
 * SafeText serves both input text, cut at a length, and display text, uncut with the micro sign
 * kept. BoundedText views a C string up to its NUL or a limit.
 */
#include "display_text.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace fpi_host {
namespace {

constexpr unsigned char kDisplayMicroSign = 0xEC;
constexpr char32_t kMicroSign = U'\u00B5';
constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Code points of the display bytes 0x80 to 0xFF.
using UpperHalfTable = std::array<char32_t, 128>;

// Built at compile time; a byte's entry sits at byte - 0x80, so 0xEC lands at index 0x6C.
constexpr UpperHalfTable MakeUpperHalfTable() {
  UpperHalfTable table{};
  for (char32_t& code_point : table) code_point = kReplacementCharacter;
  table[kDisplayMicroSign - 0x80] = kMicroSign;
  return table;
}

constexpr UpperHalfTable kUpperHalf = MakeUpperHalfTable();

// Code points from U+0080 to U+FFFF, which is all the table holds.
void AppendUtf8(char32_t code_point, std::string& out) {
  // Below 0x800 takes two bytes: U+00B5 gives 0xC2 0xB5. Otherwise three: U+FFFD gives 0xEF 0xBF
  // 0xBD.
  if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code_point & 0x3F));
}

// Printable ASCII as is, the micro sign as such where `micro` is set, every
// other byte as \xNN; cut at `max_length` bytes with "...".
std::string SafeText(std::string_view text, std::size_t max_length, bool micro) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  // The cut counts input bytes before escaping, so the result may grow to four characters per byte
  // plus the "...".
  const bool cut = text.size() > max_length;
  if (cut) text = text.substr(0, max_length);
  std::string safe;
  // Room for the unescaped bytes and the "..."; any escape grows the string further.
  safe.reserve(text.size() + 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      safe += c;
    } else if (micro && byte == kDisplayMicroSign) {
      AppendUtf8(kMicroSign, safe);
    } else {
      safe += "\\x";
      safe += kHexDigits[byte >> 4];
      safe += kHexDigits[byte & 0x0F];
    }
  }
  if (cut) safe += "...";
  return safe;
}

}  // namespace

std::string DisplayTextToUtf8(std::string_view display_text) {
  std::string utf8;
  utf8.reserve(display_text.size() + 8);
  for (const char c : display_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      AppendUtf8(kUpperHalf[static_cast<std::size_t>(byte - 0x80)], utf8);
    }
  }
  return utf8;
}

std::string SafeInputText(std::string_view text, std::size_t max_length) {
  return SafeText(text, max_length, false);
}

std::string SafeDisplayText(std::string_view display_text) {
  // npos as the limit means display text is never cut.
  return SafeText(display_text, std::string_view::npos, true);
}

std::string_view BoundedText(const char* text, std::size_t max_length) {
  // memchr looks at no more than max_length bytes, so the text need not be terminated inside them;
  // with no NUL the view spans all max_length.
  const void* const end = std::memchr(text, '\0', max_length);
  return std::string_view(text, end != nullptr
                                    ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                                    : max_length);
}

}  // namespace fpi_host
