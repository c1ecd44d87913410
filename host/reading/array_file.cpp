/*
 * Matches --column values to the runs an ArrayFile lists, reads only the arrays that hold a chosen
 * run, and returns the runs in the order asked. FindRuns tries names first and falls back to a
 * position counted from 1 in the flat list of every run. ReadChosenRuns then checks each chosen
 * array has rows, sums the samples to expect for ReadTally, reads each needed array once by index
 * and copies out the chosen runs. MatrixArray names the runs of a two-dimensional array, and
 * ReadTally turns samples read into bytes for progress.
 */
#include "array_file.h"

#include <charconv>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "display_text.h"

namespace fpi_host {
namespace {

// Index into Arrays() and index within that array's run_names.
struct RunPlace {
  std::size_t array;
  std::size_t column;
};

// The whole text must be digits: "3" gives 3, while "3a", "" or a number too large give 0, which
// no run has since numbers start at 1.
std::size_t RunNumber(const std::string& text) {
  std::size_t number = 0;
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, number);
  return result.ec == std::errc() && result.ptr == end ? number : 0;
}

// Appends the places of the runs `column` names; none if it names nothing.
void FindRuns(const std::vector<ArrayInfo>& arrays, const std::vector<RunPlace>& every_run,
              const std::string& column, std::vector<RunPlace>& chosen) {
  for (std::size_t array = 0; array < arrays.size(); ++array) {
    const ArrayInfo& info = arrays[array];
    // Matches with or without a leading '/': "scope/trace" picks every run of "/scope/trace". An
    // array without a name is never matched whole.
    const bool whole = !info.name.empty() && (info.name == column || info.name == "/" + column);
    for (std::size_t run = 0; run < info.run_names.size(); ++run) {
      if (whole || info.run_names[run] == column) chosen.push_back({array, run});
    }
  }
  // A number counts only when no name matched, so a run literally named "2" wins over the second
  // run.
  if (!chosen.empty()) return;
  const std::size_t number = RunNumber(column);
  if (number >= 1 && number <= every_run.size()) chosen.push_back(every_run[number - 1]);
}

}  // namespace

ArrayInfo MatrixArray(std::string name, std::uint64_t rows, std::uint64_t columns) {
  ArrayInfo info;
  // One row or column makes a single run of every value: 1 by 500 gives 500 rows in one run named
  // after the array, while 3 by 4 gives four runs of three rows, "name column 1" to "name column
  // 4".
  const bool vector = rows == 1 || columns == 1;
  info.rows = vector ? rows * columns : rows;
  if (vector) {
    info.run_names = {name};
  } else {
    // Checked before the cast to size_t so that a huge count cannot be cut short.
    if (columns > info.run_names.max_size()) throw std::bad_alloc();
    info.run_names.reserve(static_cast<std::size_t>(columns));
    for (std::uint64_t column = 1; column <= columns; ++column) {
      info.run_names.push_back(name + (name.empty() ? "" : " ") + "column " +
                               std::to_string(column));
    }
  }
  info.name = std::move(name);
  return info;
}

void ReadTally::Add(std::size_t samples) {
  samples_ += samples;
  // Reports only once a total is expected: 250 of 1000 samples in an input of 8000 bytes reports
  // 2000 bytes.
  if (progress_ && expected_ > 0) {
    // Where the samples lie in the file is the library's business: the
    // share read stands for the share of the bytes.
    const double share = static_cast<double>(samples_) / static_cast<double>(expected_);
    progress_(static_cast<std::uint64_t>(share * static_cast<double>(input_size_)));
  }
}

ReadOutcome ReadChosenRuns(ArrayFile& file, const std::vector<std::string>& columns,
                           const std::string& name, const char* noun, ReadTally& tally,
                           std::vector<SampleRun>& runs) {
  const std::vector<ArrayInfo>& arrays = file.Arrays();
  std::vector<RunPlace> every_run;
  for (std::size_t array = 0; array < arrays.size(); ++array) {
    for (std::size_t run = 0; run < arrays[array].run_names.size(); ++run) {
      every_run.push_back({array, run});
    }
  }
  std::vector<RunPlace> chosen;
  // Without values, every run with rows is chosen; with values `chosen` starts empty and the loop
  // below fills it.
  if (columns.empty()) {
    // An empty array is a placeholder, not a run; only a file of nothing
    // else is bad data.
    for (const RunPlace& place : every_run) {
      if (arrays[place.array].rows > 0) chosen.push_back(place);
    }
    if (chosen.empty()) return NoSamples(name);
  }
  for (const std::string& column : columns) {
    std::vector<RunPlace> named;
    FindRuns(arrays, every_run, column, named);
    if (named.empty()) return BadData(name + ": no " + noun + " '" + SafeInputText(column) + "'");
    chosen.insert(chosen.end(), named.begin(), named.end());
  }
  // A map keyed by array index reads each array once, in index order, however many of its runs are
  // asked for.
  std::map<std::size_t, std::vector<SampleRun>> read;
  std::uint64_t expected = 0;
  for (const RunPlace& place : chosen) {
    const ArrayInfo& info = arrays[place.array];
    if (info.rows == 0) {
      return BadData(name + ": " + SafeInputText(info.run_names[place.column]) + ": no samples");
    }
    if (read.emplace(place.array, std::vector<SampleRun>()).second) {
      // Counts all runs of the array, since ReadArray reads all of them: 100 rows in 4 runs expect
      // 400 samples.
      expected += info.rows * info.run_names.size();
    }
  }
  tally.Expect(expected);
  for (auto& [array, array_runs] : read) {
    ReadOutcome outcome = file.ReadArray(array, tally, array_runs);
    if (outcome.status != ReadStatus::kOk) return outcome;
  }
  // Copies each chosen run out of its array's runs, so a run asked for twice appears twice.
  for (const RunPlace& place : chosen) runs.push_back(read[place.array].at(place.column));
  return ReadOutcome();
}

}  // namespace fpi_host
