#include "report.h"

#include "engineering_format.h"
#include "fpi_interface.h"

namespace statistics {
namespace {

constexpr const char* kLabels[FPI_RECORD_SIZE] = {"Mean: ", "SDev: ", "PtoP: "};

// Six significant digits without trailing zeros, a blank where a minus sign
// would stand, a blank before the prefix, and the display's micro glyph.
constexpr int kReportDigits = -6;
constexpr number_format::SignMode kReportSignMode = number_format::kSignModeBlank;
constexpr bool kReportSeparator = true;
constexpr bool kReportGlyphTable = true;

}  // namespace

void AppendReport(std::string& text, const double* record) {
  for (int i = 0; i < FPI_RECORD_SIZE; ++i) {
    text += kLabels[i];
    text += number_format::FormatPrefixed(record[i], kReportDigits, kReportSignMode,
                                          kReportSeparator, kReportGlyphTable);
    text += '\n';
  }
}

}  // namespace statistics
