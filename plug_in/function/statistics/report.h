// The statistics report: three labelled lines, one per record value, each
// value in engineering notation with an SI prefix.
#pragma once

#include <string>

namespace statistics {

// The library's one report buffer: created empty on first use, destroyed
// when the library is unloaded. Not guarded: callers must not overlap.
std::string& ReportText() noexcept;

// Appends the report of record[0..2] (mean, standard deviation, span) to
// `text`. Each line is a label, the value with at most six significant
// digits, trailing zeros dropped, a blank sign position for a value that is
// not negative, a blank, the prefix (the micro prefix as the byte 0xEC), and
// a line feed:
//   {1234.5678, 0.00123, 0} -> "Mean:  1.23457 k\nSDev:  1.23 m\nPtoP:  0 \n"
// Returns false, with `text` emptied, when memory runs out.
bool AppendReport(std::string& text, const double* record) noexcept;

}  // namespace statistics
