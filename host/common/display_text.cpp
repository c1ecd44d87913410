/*
 * Turns plug-in display texts and input-file bytes into text that a UTF-8 terminal shows as meant.
 * DisplayTextToUtf8 maps each byte at or above 0x80 to one of two UTF-8 sequences. SafeInputText
 * and SafeDisplayText share SafeText, which escapes every unprintable byte and cuts long text.
 * BoundedText limits how far any caller reads into a plug-in's memory.
 */
#include "display_text.h"

#include <cstring>

namespace fpi_host {
namespace {

constexpr unsigned char kDisplayMicroSign = 0xEC;
constexpr char kMicroSignUtf8[] = "\xC2\xB5";                 // U+00B5
constexpr char kReplacementCharacterUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// Printable ASCII as is, the micro sign as such where `micro` is set, every
// other byte as \xNN; cut at `max_length` bytes with "...".
std::string SafeText(std::string_view text, std::size_t max_length, bool micro) {
  // Indexed by nibble: byte 0x1B gives high nibble 1 and low nibble B, so it is shown as "\x1B".
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  // The cut is made before escaping, so the result can be longer than `max_length`: 40 control
  // bytes become 160 characters plus "...". With npos nothing is ever cut.
  const bool cut = text.size() > max_length;
  if (cut) text = text.substr(0, max_length);
  std::string safe;
  // Enough for all-printable text plus the "..."; escapes grow the string past it.
  safe.reserve(text.size() + 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      safe += c;
    } else if (micro && byte == kDisplayMicroSign) {
      safe += kMicroSignUtf8;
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
  // Each byte from 0x80 up grows to two or three bytes, so the slack covers only a few of them.
  utf8.reserve(display_text.size() + 8);
  for (const char c : display_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += byte == kDisplayMicroSign ? kMicroSignUtf8 : kReplacementCharacterUtf8;
    }
  }
  return utf8;
}

std::string SafeInputText(std::string_view text, std::size_t max_length) {
  return SafeText(text, max_length, false);
}

std::string SafeDisplayText(std::string_view display_text) {
  return SafeText(display_text, std::string_view::npos, true);
}

std::string_view BoundedText(const char* text, std::size_t max_length) {
  // memchr looks at no more than `max_length` bytes, so a text without a NUL in that range ends
  // there.
  const void* const end = std::memchr(text, '\0', max_length);
  return std::string_view(text, end != nullptr
                                    ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                                    : max_length);
}

}  // namespace fpi_host
