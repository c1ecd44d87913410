// FormatScientific, FormatEngineering and FormatPrefixed on arbitrary
// doubles and options, each text compared with the one worked out from
// printf's rounding of the value (format_oracle.h): the sign position the
// value and the sign mode call for, "inf" or "nan", the digits asked for,
// the point, the written exponent where no prefix exists, the separator and
// the prefix letter of either table.
//
// Input: 8 bytes of double, 4 of the digit count, 4 of the sign mode, then
// one byte whose bits 0 and 1 are the separator and glyph-table flags.
// Missing bytes are zero.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engineering_format.h"
#include "format_oracle.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = fuzz::Take<double>(data, size);
  const auto digits = fuzz::Take<std::int32_t>(data, size);
  const auto sign_mode = fuzz::Take<std::int32_t>(data, size);
  const auto flags = fuzz::Take<std::uint8_t>(data, size);
  const bool separator = (flags & 1u) != 0;
  const bool glyph_table = (flags & 2u) != 0;

  int exponent = 0;
  int expected_exponent = 0;
  FUZZ_CHECK(number_format::FormatScientific(value, digits, exponent) ==
             test_support::ExpectedScientific(value, digits, expected_exponent));
  FUZZ_CHECK(exponent == expected_exponent);
  FUZZ_CHECK(number_format::FormatEngineering(exponent, value, digits, sign_mode) ==
             test_support::ExpectedEngineering(expected_exponent, value, digits, sign_mode));
  FUZZ_CHECK(exponent == expected_exponent);
  FUZZ_CHECK(number_format::FormatPrefixed(value, digits, sign_mode, separator, glyph_table) ==
             test_support::ExpectedPrefixed(value, digits, sign_mode, separator, glyph_table));
  return 0;
}
