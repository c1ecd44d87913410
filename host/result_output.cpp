/*
 * Writes what the host reports: read failures and notices to standard error, a table's detected
 * shape, a plug-in's information table, and each run's result as a CSV line or as the plug-in's
 * report text. ReportReadFailures folds all failures into one exit status, the worst seen.
 * ResultWriter keeps one flag across calls, so the CSV header, or the blank line between headings,
 * depends on whether anything was written before. Column names and details from the input pass
 * through SafeInputText before being written.
 */
#include "result_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "display_text.h"

namespace fpi_host {
namespace {

// One row of the information table: the index asked of get_function_info and the label printed
// beside it.
struct InfoEntry {
  int index;
  const char* meaning;
};

// Printed in this order; each index comes from an FPI_INFO_ constant.
constexpr std::array<InfoEntry, 6> kInfoEntries = {{
    {FPI_INFO_INTERFACE, "interface version"},
    {FPI_INFO_NAME, "function name"},
    {FPI_INFO_NAME_AGAIN, "function name (second entry)"},
    {FPI_INFO_VERSION, "plug-in version"},
    {FPI_INFO_COPYRIGHT, "copyright"},
    {FPI_INFO_CATEGORY, "category"},
}};

// Information texts, quoted so that an empty one is visible.
std::string QuotedInformation(const char* text) {
  // A null text prints unquoted as (null), apart from an empty text, which prints as "".
  if (text == nullptr) return "(null)";
  // The text passes through BoundedText with kLongestInformationText before being made safe for
  // display.
  return "\"" + SafeDisplayText(BoundedText(text, kLongestInformationText)) + "\"";
}

// The shortest text that reads back as the same double; NaN has no sign
// worth keeping in a table, and Python's float() reads every form written.
std::string CsvNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // to_chars with no format or precision writes the shortest form that reads back to the same
  // double, so 0.1 is written as 0.1; 32 characters hold any such form.
  std::array<char, 32> text;
  const std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string CsvField(const std::string& text) {
  // Fields with no comma, quote or line break are written bare; others are quoted with each quote
  // doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvLine(const NamedRun& named, const std::vector<double>& record) {
  // A column's name is kept whole here, for programs to match, but still
  // made safe: a table can end up on a terminal too.
  std::string line = CsvField(named.input) + "," +
                     CsvField(SafeInputText(named.run.Column(), std::string::npos)) + "," +
                     std::to_string(named.run.Size());
  // Fields the plug-in left out of its record stay empty.
  for (std::size_t i = 0; i < FPI_RECORD_SIZE; ++i) {
    // Every line gets FPI_RECORD_SIZE value fields whatever the record's size: missing values
    // leave empty fields, and values past that count are not written.
    line += ",";
    if (i < record.size()) line += CsvNumber(record[i]);
  }
  return line + "\n";
}

std::string Heading(const NamedRun& named) {
  std::string heading = "==> " + named.input;
  // Column and detail are added only when not empty; input a.csv with column U and no detail gives
  // `==> a.csv: U <==`.
  if (!named.run.Column().empty()) heading += ": " + SafeInputText(named.run.Column());
  if (!named.run.Detail().empty()) heading += " (" + SafeInputText(named.run.Detail()) + ")";
  return heading + " <==\n";
}

}  // namespace

int ReportReadFailures(const std::vector<ReadOutcome>& failures) {
  int status = kSuccess;
  for (const ReadOutcome& failure : failures) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    // Bad data maps to kUsageOrBadData, any other failure to kFailure; the larger value is kept,
    // and an empty list returns kSuccess.
    const int failure_status = failure.status == ReadStatus::kBadData ? kUsageOrBadData : kFailure;
    if (failure_status > status) status = failure_status;
  }
  return status;
}

void WriteTableShape(const std::string& input, const TableShape& shape, bool detected,
                     const TextLayout& layout) {
  // Line numbers start at 1, so 0 means the shape has no such line.
  const auto line_of = [](std::size_t line) {
    return line == 0 ? std::string("none") : "line " + std::to_string(line);
  };
  const char separator = shape.separator;
  std::string text = "==> " + input + " <==\n";
  text += "found      " +
          std::string(detected ? "by the table's shape in the head"
                               : "by the first line, as a plain table") +
          "\n";
  text += "separator  " +
          std::string(separator == '\t'  ? "tab"
                      : separator == ',' ? "','"
                      : separator == ';' ? "';'"
                                         : "blanks") +
          "\n";
  text += "decimal    " + std::string(shape.decimal_comma ? "','" : "'.'") + "\n";
  text += "header     " + line_of(shape.header_line) + "\n";
  text += "units      " + line_of(shape.units_line) + "\n";
  text += "body       from " + line_of(shape.body_line) + "\n";
  std::string runs;
  std::string left_out;
  // Columns are numbered from 1; a name is shown only where `names` reaches the column and the
  // name is not empty. Each column joins runs or left out by its use.
  for (std::size_t c = 0; c < shape.width; ++c) {
    const bool named = c < shape.names.size() && !shape.names[c].empty();
    const std::string column =
        std::to_string(c + 1) + (named ? " '" + SafeInputText(shape.names[c]) + "'" : "");
    if (shape.uses[c] == ColumnUse::kSamples) runs += (runs.empty() ? "" : ", ") + column;
    if (shape.uses[c] == ColumnUse::kText)
      left_out += (left_out.empty() ? "" : ", ") + column + " (text)";
    if (shape.uses[c] == ColumnUse::kUnused)
      left_out += (left_out.empty() ? "" : ", ") + column + " (empty or settings)";
  }
  // A flat layout reads every number into one run, so the per-column list is replaced.
  if (layout.flat) runs = "one, every number in reading order";
  text += "runs       " + (runs.empty() ? std::string("none") : runs) + "\n";
  text += "left out   " + (left_out.empty() ? std::string("none") : left_out) + "\n";
  WriteOutput(text);
}

void ReportReadNotices(const std::vector<std::string>& notices) {
  for (const std::string& notice : notices) std::fprintf(stderr, "%s\n", notice.c_str());
}

void WriteInformation(const std::string& plugin_path, const PluginEntryPoints& entry) {
  std::string text = "Plug-in: " + plugin_path + "\n\nInformation table:\n";
  for (const InfoEntry& info : kInfoEntries) {
    char meaning[48];
    // Index and meaning are padded into fixed widths, the meaning 29 wide, so the quoted values
    // line up.
    std::snprintf(meaning, sizeof meaning, "  %d  %-29s ", info.index, info.meaning);
    text += meaning + QuotedInformation(entry.get_function_info(info.index)) + "\n";
  }
  const char* label = entry.get_param_label();
  // Null and empty are told apart: only a non-null empty label adds the note.
  const bool label_is_empty = label != nullptr && label[0] == '\0';
  text += std::string("\nAvailable:       ") + (entry.is_enable() ? "yes" : "no") + "\n";
  text += "Parameter label: " + QuotedInformation(label) +
          (label_is_empty ? " (empty: the function takes no parameter)" : "") + "\n";
  WriteOutput(text);
}

ResultWriter::ResultWriter(ResultForm form, ReportEncoding encoding, bool with_headings)
    : form_(form), encoding_(encoding), with_headings_(with_headings) {}

void ResultWriter::Write(const NamedRun& named, const std::vector<double>& record,
                         const char* report) {
  // std::exchange reads the flag and clears it in one step, so only the first Write sees true.
  const bool first = std::exchange(first_, false);
  if (form_ == ResultForm::kCsv) {
    if (first) WriteOutput("file,column,count,mean,sdev,ptp\n");
    WriteOutput(CsvLine(named, record));
    return;
  }
  // Each heading after the first gets a blank line before it.
  if (with_headings_) WriteOutput((first ? "" : "\n") + Heading(named));
  // The report is in the display's character set; --raw hands it on as is.
  const std::string_view bytes = report != nullptr ? report : "";
  WriteOutput(encoding_ == ReportEncoding::kRaw ? std::string(bytes) : DisplayTextToUtf8(bytes));
}

}  // namespace fpi_host
