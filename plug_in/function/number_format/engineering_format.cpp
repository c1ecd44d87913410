#include "engineering_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>

#include "decimal_text.h"

namespace number_format {
namespace {

constexpr int kFewestDigits = 2;
constexpr int kMostDigits = 15;
// A digit count of 0 asks for the most digits with trailing zeros dropped.
constexpr int kDigitsForZero = -kMostDigits;

// SI prefixes indexed by the engineering exponent E plus 8, from yocto
// (1e-24) to yotta (1e24); the blank at E = 0 is never written.
constexpr int kLowestPrefixedExponent = -8;
constexpr int kHighestPrefixedExponent = 8;
constexpr char kPlainPrefixes[] = "yzafpnum kMGTPEZY";
// The same with the micro entry as 0xEC, the host display's micro sign.
constexpr char kGlyphPrefixes[] =
    "yzafpn\xEC"
    "m kMGTPEZY";
static_assert(sizeof kPlainPrefixes == sizeof kGlyphPrefixes);
static_assert(sizeof kPlainPrefixes - 1 == kHighestPrefixedExponent - kLowestPrefixedExponent + 1);

// Significant digits clamped to [kFewestDigits, kMostDigits]; a negative
// request also asks for trailing zeros to be dropped. The most negative int
// has no positive counterpart and becomes kFewestDigits.
int SignificantDigits(int digits, bool& drop_trailing_zeros) {
  if (digits == 0) digits = kDigitsForZero;
  drop_trailing_zeros = digits < 0;
  if (digits == std::numeric_limits<int>::min()) return kFewestDigits;
  return std::clamp(digits < 0 ? -digits : digits, kFewestDigits, kMostDigits);
}

// Streams are pinned to the classic locale: a host's global locale must not
// change a byte of the output, and the text operations know only ".".
std::string WriteScientific(double value, int significant_digits) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << std::scientific << std::showpos << std::setprecision(significant_digits - 1) << value;
  return stream.str();
}

int ReadExponent(const std::string& text) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  int exponent = 0;
  stream >> exponent;
  return exponent;
}

// Decided here rather than by a stream, so that every platform prints the
// same: a blank (or "-") sign position like a finite value, no exponent.
std::string NonFiniteMantissa(double value) {
  if (std::isnan(value)) return " nan";
  return value < 0 ? "-inf" : " inf";
}

void ApplySignMode(std::string& text, SignMode sign_mode) {
  if (text.empty() || text[0] != ' ') return;
  if (sign_mode == kSignModePlus) {
    text[0] = '+';
  } else if (sign_mode == kSignModeNone) {
    text.erase(0, 1);
  }
}

// "e+27", "e-30": the sign always written, no leading zeros.
std::string WrittenExponent(int exponent) {
  const long long magnitude = std::llabs(static_cast<long long>(exponent));
  return std::string(exponent < 0 ? "e-" : "e+") + std::to_string(magnitude);
}

}  // namespace

std::string FormatScientific(double value, int digits, int& exponent) {
  bool drop_trailing_zeros = false;
  const int significant_digits = SignificantDigits(digits, drop_trailing_zeros);

  std::string mantissa;
  if (!std::isfinite(value)) {
    exponent = 0;
    mantissa = NonFiniteMantissa(value);
  } else {
    const std::string written = WriteScientific(value, significant_digits);
    const std::size_t e = written.find('e');
    mantissa = written.substr(0, e);
    exponent = e == std::string::npos ? 0 : ReadExponent(written.substr(e + 1));
  }

  if (!mantissa.empty() && mantissa[0] == '+') mantissa[0] = ' ';
  if (drop_trailing_zeros) TrimTrailingZeros(mantissa);
  return mantissa;
}

std::string FormatEngineering(int& exponent, double value, int digits, SignMode sign_mode) {
  exponent = 0;
  int scientific_exponent = 0;
  std::string text = FormatScientific(value, digits, scientific_exponent);

  // Move the point right by 0, 1 or 2 places so that what remains of the
  // power of ten is a multiple of three; the mantissa is never divided.
  int power_of_thousand_times_three = 0;
  if (scientific_exponent > 0) {
    ShiftPoint(text, scientific_exponent % 3);
    power_of_thousand_times_three = scientific_exponent;
  } else {
    ShiftPoint(text, (3 - (-scientific_exponent) % 3) % 3);
    power_of_thousand_times_three = scientific_exponent - 2;
  }
  exponent = power_of_thousand_times_three / 3;  // truncation: together, a floor division of e

  ApplySignMode(text, sign_mode);
  return text;
}

std::string FormatPrefixed(double value, int digits, SignMode sign_mode, bool separator,
                           bool glyph_table) {
  int engineering_exponent = 0;
  std::string text = FormatEngineering(engineering_exponent, value, digits, sign_mode);

  char prefix = ' ';
  if (engineering_exponent < kLowestPrefixedExponent ||
      engineering_exponent > kHighestPrefixedExponent) {
    // No prefix exists: the scientific form with its exponent written out,
    // its sign position as the stream left it.
    int scientific_exponent = 0;
    text = FormatScientific(value, digits, scientific_exponent);
    text += WrittenExponent(scientific_exponent);
    engineering_exponent = 0;
  } else {
    const char* prefixes = glyph_table ? kGlyphPrefixes : kPlainPrefixes;
    prefix = prefixes[engineering_exponent - kLowestPrefixedExponent];
  }

  if (separator) text += ' ';
  if (engineering_exponent != 0) text += prefix;
  return text;
}

}  // namespace number_format
