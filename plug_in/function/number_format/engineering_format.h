// Engineering notation with SI prefixes: a double becomes a mantissa with a
// chosen number of significant digits, scaled so that its power of ten is a
// multiple of three, followed by the prefix letter for that power.
//
// The value is rounded exactly once, in scientific notation, by a standard
// output stream pinned to the classic locale; the point is then moved by
// editing the mantissa text, so a rounding carry reaches the exponent first:
// 999999.7 at six digits is "1 M", never "1000 k".
//
// Digits: the magnitude is the number of significant digits, clamped to
// 2 ... 15; a negative count also drops trailing zeros; 0 means -15.
//
// Non-finite values print "inf", "-inf" or "nan" with the same sign position
// as a finite value and never a prefix letter or an exponent.
// Every value and every option gives a text: nothing here reports an error.
// Building the text allocates, so each function may throw std::bad_alloc
// when memory runs out; nothing else is thrown.
#pragma once

#include <cstdint>
#include <string>

namespace number_format {

// What becomes of the blank sign position of a value that is not negative.
// Values other than these three act as kSignModeBlank.
using SignMode = std::int32_t;
inline constexpr SignMode kSignModePlus = 0;   // the blank becomes "+"
inline constexpr SignMode kSignModeBlank = 1;  // the blank stays
inline constexpr SignMode kSignModeNone = 2;   // the blank is removed

// Rounds `value` to `digits` significant digits in scientific notation and
// returns the mantissa as decimal text whose first character is the sign
// position (blank for a value that is not negative); stores the power of ten
// in `exponent` (0 for a non-finite value).
//   (1234.5678, -6) -> " 1.23457", exponent 3
//   (-0.05, 4)      -> "-5.000",   exponent -2
std::string FormatScientific(double value, int digits, int& exponent);

// Like FormatScientific, with the point moved right by 0, 1 or 2 places so
// that the power of ten is 3 * `exponent`; stores that engineering exponent
// (the power of ten divided by three, rounded down). The sign mode then acts
// on a blank sign position.
//   (1234.5678, -6, kSignModeBlank) -> " 1.23457", exponent 1
//   (0.05, 4, kSignModePlus)        -> "+50.00",   exponent -1
std::string FormatEngineering(int& exponent, double value, int digits, SignMode sign_mode);

// The finished display text: the engineering mantissa, one blank if
// `separator`, then the prefix letter for a nonzero engineering exponent.
// With `glyph_table` the micro prefix is the byte 0xEC (the host display's
// micro sign) instead of "u". Beyond the prefixes (below 1e-24 or from 1e27
// on) the scientific mantissa is followed by a written exponent, and the
// sign mode does not act.
//   (1234.5678, -6, kSignModeBlank, true, true) -> " 1.23457 k"
//   (1e-6, -6, kSignModeBlank, true, false)     -> " 1 u"
//   (1.5e27, -6, kSignModeBlank, true, true)    -> " 1.5e+27 "
//   (100, 4, kSignModePlus, false, false)       -> "+100.0"
std::string FormatPrefixed(double value, int digits, SignMode sign_mode, bool separator,
                           bool glyph_table);

}  // namespace number_format
