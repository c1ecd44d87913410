// Reading runs of samples for the host: every number of one input, in
// reading order, forms one run.
//
// Text input: decimal numbers separated by any mix of white space, commas and
// semicolons, so one column, several columns and CSV rows all read the same
// way; `#` starts a comment that ends with the line. "nan", "inf" and
// "infinity" in any letter case, and one leading plus sign, are accepted.
// Binary input: little-endian IEEE-754 doubles, eight bytes each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fpi_host {

enum class SampleFormat { kText, kBinary };

enum class ReadStatus {
  kOk,
  kUnreadable,  // the input could not be read at all
  kBadData,     // the input was read, but does not hold a valid run
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::kOk;
  std::string message;  // why, naming the input; empty when kOk
};

// The name under which standard input appears in messages and headings.
inline constexpr const char kStandardInputName[] = "<stdin>";

// Appends the numbers of `text` to `samples`. `name` only labels messages.
// Stops at the first token that is not a number, or whose value lies beyond
// the range of double, with "NAME:LINE: not a number: 'TOKEN'" (or "out of
// range") and kBadData; `samples` then holds the numbers before it.
ReadOutcome ParseTextSamples(std::string_view text, const std::string& name,
                             std::vector<double>& samples);

// Appends the doubles of `bytes` to `samples`; a size that is not a multiple
// of eight is kBadData, naming the input.
ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples);

// Reads the whole file at `path` ("-" means standard input) into `contents`;
// on failure kUnreadable with the file's name and the system's reason.
ReadOutcome ReadWholeInput(const std::string& path, std::string& contents);

// Reads and parses one input; `samples` is replaced by its run.
ReadOutcome ReadSampleRun(const std::string& path, SampleFormat format,
                          std::vector<double>& samples);

// How an input is named in messages: its path, or kStandardInputName.
std::string InputDisplayName(const std::string& path);

}  // namespace fpi_host
