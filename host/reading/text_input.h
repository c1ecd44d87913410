// text_input: text inputs into the runs of their tables, read as fast as
// the machine allows. A stream (standard input, a pipe) is read a block at
// a time; past the table's head, its blocks' rows are read on threads while
// the next block comes. A regular file is mapped where it can be: its lines
// counted first, so that every column is allocated once, then its rows read
// on threads as views of the mapping. A text run costs its samples and a
// few blocks.
//
// Must not parse text itself (table_reader and table_rows do) nor decide
// what a name means (capture_input does).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "read_outcome.h"
#include "table_reader.h"

namespace fpi_host {

// About how much text is read and parsed at a time.
inline constexpr std::size_t kTextBlockSize = std::size_t{1} << 20;

// How text is read: a block of `block_size` bytes at a time, on `threads`
// threads past the head of `head_lines` lines from which the table's shape
// is decided (1: all on this one, as the input comes).
struct TextReading {
  std::size_t block_size = kTextBlockSize;
  std::size_t threads = 1;
  std::size_t head_lines = kHeadLines;
};

// Reads text from `file` into the runs of its table; `line_count`, when not
// 0, is how many lines the input holds, so that the runs are allocated once.
// `read_ahead` is the input's start, already read from `file` (a pipe
// cannot go back to it).
ReadOutcome StreamTextRuns(std::FILE* file, const std::string& name, const TextLayout& layout,
                           std::size_t line_count, const TextReading& reading,
                           const ReadProgress& progress, std::vector<SampleRun>& runs,
                           std::string_view read_ahead = {});

// The lines of the regular file open as `file`, counted a block at a time,
// or 0 where it cannot be read; the file is left at its start.
std::size_t CountLines(std::FILE* file);

// Reads the regular file at `path` mapped, in blocks of about
// `reading.block_size` bytes on `reading.threads` threads, into `runs` and
// `outcome`; false, nothing read, where it cannot be mapped or `layout`
// is flat.
bool ReadMappedText(const std::string& path, const std::string& name, const TextLayout& layout,
                    const TextReading& reading, const ReadProgress& progress,
                    std::vector<SampleRun>& runs, ReadOutcome& outcome);

}  // namespace fpi_host
