#include "report.h"

#include <new>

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

std::string& ReportText() noexcept {
  // A function-local static: nothing exists before the first report, and
  // static destructors run when the library is unloaded.
  static std::string text;
  return text;
}

bool AppendReport(std::string& text, const double* record) noexcept {
  try {
    for (int i = 0; i < FPI_RECORD_SIZE; ++i) {
      text += kLabels[i];
      text += number_format::FormatPrefixed(record[i], kReportDigits, kReportSignMode,
                                            kReportSeparator, kReportGlyphTable);
      text += '\n';
    }
    return true;
  } catch (const std::bad_alloc&) {
    // Building a string is the only thing here that can fail.
    text.clear();
    return false;
  }
}

}  // namespace statistics
