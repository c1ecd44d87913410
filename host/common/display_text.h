// Texts from a plug-in are bytes of the host display's 8-bit character set.
// ASCII is common ground; of the upper half, the byte 0xEC, the display's
// micro sign, is the only one that plug-ins of this kind rely on, so it is
// the only one we know the meaning of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fpi_host {

// The display text in UTF-8: bytes below 0x80 unchanged, 0xEC as the micro
// sign U+00B5 ("µ"), and every other byte from 0x80 up as U+FFFD, the
// replacement character, since guessing a glyph would show a character the
// plug-in never meant. `--raw` output keeps the original bytes.
std::string DisplayTextToUtf8(std::string_view display_text);

// Bytes read from an input file, as they may be shown in a message, a heading
// or a CSV field: printable ASCII as is, every other byte as \xNN, so that no
// file can move the cursor, clear the screen or pass for another encoding.
// A text longer than `max_length` bytes is cut there and ends in "...".
inline constexpr std::size_t kShownTokenLength = 40;
std::string SafeInputText(std::string_view text, std::size_t max_length = kShownTokenLength);

// A plug-in's text as it may be shown: as SafeInputText, whole, but with the
// display's micro sign shown as "µ".
std::string SafeDisplayText(std::string_view display_text);

// The bytes of `text` up to its NUL, but no more than `max_length`: a text
// that lacks its end must not send the host reading on.
std::string_view BoundedText(const char* text, std::size_t max_length);

}  // namespace fpi_host
