// array_file: what the readers of sound files, HDF5, MAT-files and NumPy
// arrays have in common. Each such file holds named arrays (a dataset, a
// variable, the channels of a recording) of one or more columns, and each
// column is a run. Owns the choice of runs by --column, the same for every
// format, and the count of samples read, for progress and for the message
// of running out of memory.
//
// Must not know any format, nor open anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture_input.h"
#include "table_reader.h"

namespace fpi_host {

// An array as its file lists it, before its samples are read.
struct ArrayInfo {
  std::string name;                    // a dataset's path, a variable's name; empty if it has none
  std::vector<std::string> run_names;  // one a column: "channel 2", "/scope/trace column 3"
  std::uint64_t rows = 0;              // samples in each run
};

// An array of two dimensions as runs: one, if it is a single row or a
// single column (a vector, however stored), else one a column. A header
// may promise more columns than memory can name: std::bad_alloc then.
ArrayInfo MatrixArray(std::string name, std::uint64_t rows, std::uint64_t columns);

// Samples read so far, counted in `samples`, and told to the progress line
// (if any) as the same share of the input's size.
class ReadTally {
 public:
  ReadTally(ReadProgress progress, std::uint64_t input_size, std::size_t& samples)
      : progress_(std::move(progress)), input_size_(input_size), samples_(samples) {}
  void Expect(std::uint64_t samples) { expected_ = samples; }
  void Add(std::size_t samples);

 private:
  ReadProgress progress_;
  std::uint64_t input_size_;
  std::uint64_t expected_ = 0;
  std::size_t& samples_;
};

class ArrayFile {
 public:
  virtual ~ArrayFile() = default;
  // Every array of the file that holds numbers, in the file's order.
  virtual const std::vector<ArrayInfo>& Arrays() const = 0;
  // Appends the runs of Arrays()[index], one for each of its run_names.
  virtual ReadOutcome ReadArray(std::size_t index, ReadTally& tally,
                                std::vector<SampleRun>& runs) = 0;
};

// Reads into `runs` the runs that `columns` asks for, in its order: each
// value the name of an array (all its runs, an HDF5 path also without its
// leading '/'), the name of a run, or a run's number counted from 1. No
// value: every run that holds samples. Each array is read once, and only
// if a run of it is asked for. `noun` names what a value names in the
// message of one the file lacks: "NAME: no channel '3'".
ReadOutcome ReadChosenRuns(ArrayFile& file, const std::vector<std::string>& columns,
                           const std::string& name, const char* noun, ReadTally& tally,
                           std::vector<SampleRun>& runs);

}  // namespace fpi_host
