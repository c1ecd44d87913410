#include "table_reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "display_text.h"
#include "text_fields.h"

namespace fpi_host {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How much of the input the shape is decided from: enough for a long
// preamble and many rows below it, little enough to cost nothing.
constexpr std::size_t kHeadBytes = std::size_t{256} << 10;

// What cannot be placed: the head holds no number at all.
ReadOutcome NoTable(const std::string& name, const std::vector<HeadLine>& head) {
  return BadData(name + ": no table of numbers in its first " + std::to_string(head.back().number) +
                 " lines, which begin " + Quoted(head.front().text) +
                 "; if a table starts further down, --skip N passes over the lines above it");
}

}  // namespace

TableReader::TableReader(std::string name, TextLayout layout, std::size_t line_count,
                         std::size_t head_lines)
    : name_(std::move(name)),
      layout_(std::move(layout)),
      line_count_(line_count),
      head_lines_(std::max<std::size_t>(head_lines, 1)) {}

ReadOutcome TableReader::ReadLines(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    if (decided_) {
      return rows_.ReadLines(text.substr(position), number_) ? ReadOutcome() : rows_.Fault();
    }
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    if (++number_ == 1 && line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
      line.remove_prefix(kUtf8ByteOrderMark.size());
    }
    if (number_ <= layout_.skip_lines) continue;
    line = TrimBlanks(WithoutComment(line));
    if (line.empty()) continue;
    ReadOutcome outcome = ExpectLine(line.size());
    if (outcome.status != ReadStatus::kOk) return outcome;
    if (decided_) {
      if (!rows_.ReadRow(line, number_)) return rows_.Fault();
      continue;
    }
    KeepInHead(line, number_);
    if (head_has_table_line_ && head_numbers_.size() >= head_lines_) {
      outcome = DecideShape(false);
      if (outcome.status != ReadStatus::kOk) return outcome;
    }
  }
  return ReadOutcome();
}

// Settings lines beyond the head's bound are counted, not kept: only their
// count matters to a table read by its first line, and the shape waits for
// a line that may be the table's.
void TableReader::KeepInHead(std::string_view line, std::size_t number) {
  const bool setting = line.front() == ';';
  head_has_table_line_ = head_has_table_line_ || !setting;
  if (setting && head_numbers_.size() >= head_lines_) {
    ++preamble_lines_;
    return;
  }
  head_text_.append(line);
  head_ends_.push_back(head_text_.size());
  head_numbers_.push_back(number);
}

// A line that would take the head past its bound is the first after it.
ReadOutcome TableReader::ExpectLine(std::size_t length) {
  const bool past_head = head_text_.size() + length > kHeadBytes;
  return !decided_ && head_has_table_line_ && past_head ? DecideShape(false) : ReadOutcome();
}

ReadOutcome TableReader::DecideShape(bool at_end) {
  if (decided_) return ReadOutcome();
  decided_ = true;
  std::vector<HeadLine> head;
  for (std::size_t i = 0, start = 0; i < head_numbers_.size(); start = head_ends_[i++]) {
    head.push_back(
        {head_numbers_[i], std::string_view(head_text_).substr(start, head_ends_[i] - start)});
  }
  std::optional<TableShape> found;
  if (!layout_.flat) found = DetectTableShape(head, layout_.decimal_comma);
  ReadOutcome outcome;
  if (found) {
    shape_ = std::move(*found);
    detected_ = true;
    StartRows(shape_.body_line);
  } else {
    outcome = ShapeByFirstLine(head, at_end);
  }
  for (const HeadLine& line : head) {
    if (outcome.status != ReadStatus::kOk) break;
    if (shape_.width != 0 && line.number >= shape_.body_line &&
        !rows_.ReadRow(line.text, line.number)) {
      outcome = rows_.Fault();
    }
  }
  // Text where a row's numbers should be, and no number anywhere: there is
  // no table to point into.
  if (outcome.status != ReadStatus::kOk && rows_.StoppedAtText() && !HoldsAnyNumber(head)) {
    outcome = NoTable(name_, head);
  }
  std::string().swap(head_text_);
  std::vector<std::size_t>().swap(head_ends_);
  std::vector<std::size_t>().swap(head_numbers_);
  return outcome;
}

// A plain table, read as its first line says. Lines beginning with ';' above
// it are an instrument's settings, passed over. Only one such line could
// start a table before they were: a header of ';'-separated names with an
// empty first one, followed by rows of its width. That one is still read as
// a header.
ReadOutcome TableReader::ShapeByFirstLine(const std::vector<HeadLine>& head, bool at_end) {
  const auto first = std::find_if(head.begin(), head.end(),
                                  [](const HeadLine& line) { return line.text.front() != ';'; });
  preamble_lines_ += static_cast<std::size_t>(first - head.begin());
  if (first == head.end()) {
    // Settings alone: a single line may still be a table's only line.
    if (preamble_lines_ == 1 && at_end)
      return ReadFirstLine(head.front().text, head.front().number);
    return ReadOutcome();
  }
  if (preamble_lines_ == 1) {
    const HeadLine& held = head.front();
    char separator = kWhiteSpace;
    std::size_t unclosed = 0;
    if (ChooseSeparator(held.text, layout_.decimal_comma, separator) &&
        SplitFields(held.text, separator, unclosed).size() ==
            SplitFields(first->text, separator, unclosed).size()) {
      ReadOutcome outcome = ReadFirstLine(held.text, held.number);
      shape_.body_line = first->number;
      return outcome;
    }
  }
  return ReadFirstLine(first->text, first->number);
}

// Settles the separator, whether there is a header, and the table's width,
// and allocates the columns for every line still to come.
ReadOutcome TableReader::ReadFirstLine(std::string_view line, std::size_t number) {
  shape_.decimal_comma = layout_.decimal_comma;
  if (!ChooseSeparator(line, layout_.decimal_comma, shape_.separator)) {
    return BadLine(name_, number,
                   "fields separated by both ',' and ';' (decimal commas need --decimal-comma)");
  }
  std::size_t unclosed = 0;
  std::vector<std::string> fields = SplitFields(line, shape_.separator, unclosed);
  if (unclosed != 0) return UnclosedQuote(name_, number, unclosed);
  shape_.width = fields.size();
  shape_.uses.assign(shape_.width, ColumnUse::kSamples);
  // A line with a missing value is a row, not a header: only a field that
  // reads as no number at all makes one.
  const bool is_header = std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
    double value = 0.0;
    return !f.empty() && ParseField(f, layout_.decimal_comma, value) == TokenValue::kNotANumber;
  });
  shape_.body_line = number + (is_header ? 1 : 0);
  if (is_header) {
    shape_.header_line = number;
    shape_.names = fields;
    shape_.header = std::move(fields);
  }
  // Counting from this line on, the header too: one sample too many is
  // cheaper than a second allocation.
  StartRows(number);
  return ReadOutcome();
}

void TableReader::StartRows(std::size_t first_row) {
  rows_ = TableRows(name_, shape_, layout_.flat);
  rows_.Reserve(line_count_ >= first_row ? line_count_ - first_row + 1 : 0);
}

std::string TableReader::ColumnName(std::size_t index) const {
  const bool named = index < shape_.names.size() && !shape_.names[index].empty();
  return named ? shape_.names[index] : "column " + std::to_string(index + 1);
}

// The columns asked for, in that order (a number counts from 1, anything
// else is a name, with or without its unit), or every column of samples.
ReadOutcome TableReader::ChooseColumns(std::vector<std::size_t>& chosen) const {
  const std::size_t width = shape_.width;
  for (const std::string& selector : layout_.columns) {
    std::size_t number = 0;
    const char* const end = selector.data() + selector.size();
    const std::from_chars_result parsed = std::from_chars(selector.data(), end, number);
    std::size_t index = width;
    for (std::size_t c = 0; c < width && index == width; ++c) {
      const bool bare = c < shape_.header.size() && shape_.header[c] == selector;
      if (bare || (c < shape_.names.size() && shape_.names[c] == selector)) index = c;
    }
    if (parsed.ptr == end) index = parsed.ec == std::errc() && number >= 1 ? number - 1 : width;
    if (index >= width) return BadData(name_ + ": no column " + Quoted(selector));
    if (shape_.uses[index] == ColumnUse::kText) {
      return BadData(name_ + ": column " + Quoted(ColumnName(index)) + " holds text, not numbers");
    }
    chosen.push_back(index);
  }
  for (std::size_t index = 0; layout_.columns.empty() && index < width; ++index) {
    if (shape_.uses[index] == ColumnUse::kSamples) chosen.push_back(index);
  }
  return ReadOutcome();
}

ReadOutcome TableReader::Finish(std::vector<SampleRun>& runs) {
  runs.clear();
  ReadOutcome outcome = DecideShape(true);
  if (outcome.status != ReadStatus::kOk) return outcome;
  if (shape_.width == 0) return NoSamples(name_);

  // One row of numbers, or one column, is a series as it stands; more
  // columns than that are runs of their own.
  std::vector<SampleColumn>& columns = rows_.Columns();
  const bool whole_input = layout_.flat || (layout_.columns.empty() && shape_.header.empty() &&
                                            (shape_.width == 1 || rows_.Rows() == 1));
  if (whole_input) {
    SampleColumn samples = std::move(columns.front());
    for (std::size_t i = 1; i < columns.size(); ++i) {
      samples.insert(samples.end(), columns[i].begin(), columns[i].end());
    }
    if (samples.empty()) return NoSamples(name_);
    runs.emplace_back(std::string(), std::move(samples));
    return ReadOutcome();
  }

  std::vector<std::size_t> chosen;
  outcome = ChooseColumns(chosen);
  if (outcome.status != ReadStatus::kOk) return outcome;
  std::string without_samples;
  for (const std::size_t index : chosen) {
    if (columns[index].empty()) {
      without_samples += (without_samples.empty() ? "" : ", ") + SafeInputText(ColumnName(index));
    }
  }
  if (!without_samples.empty()) return BadData(name_ + ": " + without_samples + ": no samples");

  // A column asked for twice shares its samples.
  std::vector<SampleRun> by_column(shape_.width);
  for (const std::size_t index : chosen) {
    if (by_column[index].Data() == nullptr) {
      by_column[index] = SampleRun(ColumnName(index), std::move(columns[index]));
      const std::size_t empty_cells = rows_.EmptyCells()[index];
      if (empty_cells != 0) by_column[index].SetDetail(CountOf(empty_cells, "empty cell"));
    }
    runs.push_back(by_column[index]);
  }
  std::string text_columns;
  for (std::size_t index = 0; layout_.columns.empty() && index < shape_.width; ++index) {
    if (shape_.uses[index] != ColumnUse::kText) continue;
    text_columns += (text_columns.empty() ? "" : ", ") + Quoted(ColumnName(index));
  }
  if (!text_columns.empty()) outcome.notice = name_ + ": left out, holding text: " + text_columns;
  return outcome;
}

ReadOutcome ParseTextRuns(std::string_view text, const std::string& name, const TextLayout& layout,
                          std::vector<SampleRun>& runs) {
  runs.clear();
  const std::size_t lines = CountLineEnds(text.data(), text.size()) + 1;
  TableReader reader(name, layout, lines);
  ReadOutcome outcome = reader.ReadLines(text);
  return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
}

ReadOutcome SniffTableShape(std::string_view text, bool whole_input, const std::string& name,
                            const TextLayout& layout, TableShape& shape, bool& detected) {
  TableReader reader(name, layout, 0);
  ReadOutcome outcome = reader.ReadLines(text);
  if (outcome.status == ReadStatus::kOk) outcome = reader.DecideShape(whole_input);
  shape = reader.Shape();
  detected = reader.Detected();
  return outcome;
}

}  // namespace fpi_host
