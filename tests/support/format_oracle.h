// What the engineering-notation formatter must return, worked out apart from
// it: printf's correctly rounded %e gives the digits and the power of ten,
// and the text is cut from them, where the formatter writes a stream and
// moves a point in the text. Shared by the formatter's and the report's
// tests and by the fuzz targets. Each function takes the formatter's
// arguments and returns the text it must give.
#pragma once

#include <string>

#include "engineering_format.h"

namespace test_support {

// FormatScientific: the mantissa; the power of ten in `exponent`.
std::string ExpectedScientific(double value, int digits, int& exponent);

// FormatEngineering: the mantissa scaled to a power of ten that is a multiple
// of three; that power divided by three in `exponent`.
std::string ExpectedEngineering(int& exponent, double value, int digits,
                                number_format::SignMode sign_mode);

std::string ExpectedPrefixed(double value, int digits, number_format::SignMode sign_mode,
                             bool separator, bool glyph_table);

// FPI_FormatText of the three values at `record`: one labelled line each.
std::string ExpectedReport(const double* record);

}  // namespace test_support
