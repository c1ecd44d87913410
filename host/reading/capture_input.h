// capture_input: the inputs named on the command line, read into runs.
//
// Owns what a name means ("-" is standard input, decided here and nowhere
// else), an input's size, which reading it gets (text_input's for text,
// binary files mapped in place where they can be and read where they
// cannot), the progress line while large inputs are read, and running out
// of memory. A mapped run costs no copy at all.
//
// Must not parse text (table_reader does), call the plug-in, or write
// anything but the progress line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table_reader.h"
#include "text_input.h"

namespace fpi_host {

enum class SampleFormat { kText, kBinary };

// An input as named on the command line, resolved once.
struct CaptureInput {
  explicit CaptureInput(const std::string& argument);

  std::string path;  // as named; empty for standard input
  std::string name;  // in messages and headings: the path, or "<stdin>"
  bool is_standard_input = false;
  bool is_regular_file = false;
  std::uint64_t size = 0;  // of a regular file; 0 when known only once read
};

// Whether `argument` names standard input.
bool NamesStandardInput(const std::string& argument);

// The inputs of `arguments`; none means standard input.
std::vector<CaptureInput> ResolveInputs(const std::vector<std::string>& arguments);

// Appends the little-endian doubles of `bytes` to `samples`; a size that is
// not a multiple of eight is kBadData, naming the input.
ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples);

// Reads one input into `runs`, text on `threads` threads; binary input
// ignores `layout` and is one run, which must not be empty. An input whose
// head shows another format goes to format_reader, which reads it or says
// why not. An input that cannot be opened is kUnreadable with the system's
// reason; samples beyond the memory to be had are kOutOfMemory, "NAME: not
// enough memory after N samples".
ReadOutcome ReadCapture(const CaptureInput& input, SampleFormat format, const TextLayout& layout,
                        std::vector<SampleRun>& runs, const ReadProgress& progress = {},
                        std::size_t threads = 1);

// Reads the head of one text input and decides the shape of its table as
// ReadCapture would; `detected` says whether it was found by its shape
// rather than read by its first line.
ReadOutcome SniffCapture(const CaptureInput& input, const TextLayout& layout, TableShape& shape,
                         bool& detected);

struct NamedRun {
  std::string input;  // the input's name
  SampleRun run;
};

// Reads every input before the plug-in sees any, so that bad data never
// yields a partial set of results, and returns every failure, in the
// order of the inputs; `notices` gets what the inputs read had left out.
// On a terminal, unless `quiet`, large inputs show their progress on
// standard error.
std::vector<ReadOutcome> ReadAllCaptures(const std::vector<CaptureInput>& inputs,
                                         SampleFormat format, const TextLayout& layout,
                                         std::size_t threads, bool quiet,
                                         std::vector<NamedRun>& runs,
                                         std::vector<std::string>& notices);

}  // namespace fpi_host
