#include "text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "mapped_file.h"
#include "mapped_rows.h"
#include "parallel_rows.h"
#include "text_fields.h"
#include "threads.h"

namespace fpi_host {
namespace {

// A text file mapped in place, read on `threads` threads: cut into blocks
// whose lines are counted on the threads, then its head read here until the
// table's shape is decided, and the blocks past the head read on the
// threads, straight into the columns.
ReadOutcome ReadMapping(const MappedFile& mapping, const std::string& name,
                        const TextLayout& layout, const TextReading& reading,
                        const ReadProgress& progress, std::vector<SampleRun>& runs) {
  const std::size_t threads = reading.threads;
  const std::vector<TextBlock> blocks = CutMappedText(mapping, reading.block_size, threads);
  std::size_t lines = 1;
  for (const TextBlock& block : blocks) lines += block.lines;
  TableReader reader(name, layout, lines, reading.head_lines);
  const auto read = [&] {
    std::size_t next = 0;
    for (; next < blocks.size() && !reader.Decided(); ++next) {
      const TextBlock& block = blocks[next];
      ReadOutcome outcome =
          reader.ReadLines(std::string_view(mapping.Data() + block.begin, block.end - block.begin));
      if (outcome.status != ReadStatus::kOk) return outcome;
      if (progress) progress(block.end);
    }
    if (next < blocks.size()) {
      ReadOutcome outcome =
          ReadMappedBlocksOnThreads(mapping, blocks, next, reader, threads, progress);
      if (outcome.status != ReadStatus::kOk) return outcome;
    }
    return reader.Finish(runs);
  };
  ReadOutcome outcome = WithinMemory(name, read, [&] { return reader.SampleCount(); });
  if (outcome.status == ReadStatus::kOutOfMemory) runs.clear();
  return outcome;
}

}  // namespace

ReadOutcome StreamTextRuns(std::FILE* file, const std::string& name, const TextLayout& layout,
                           std::size_t line_count, const TextReading& reading,
                           const ReadProgress& progress, std::vector<SampleRun>& runs,
                           std::string_view read_ahead) {
  runs.clear();
  TableReader reader(name, layout, line_count, reading.head_lines);
  const auto read = [&] {
    // The lines read ahead at once; the start of the last one is carried.
    const std::size_t ahead_lines = read_ahead.rfind('\n') + 1;  // 0 without one
    ReadOutcome ahead = reader.ReadLines(read_ahead.substr(0, ahead_lines));
    if (ahead.status != ReadStatus::kOk) return ahead;
    std::vector<char> block(std::max(reading.block_size, read_ahead.size() + 1));
    std::copy(read_ahead.begin() + static_cast<std::ptrdiff_t>(ahead_lines), read_ahead.end(),
              block.begin());
    // The start of a line whose end is still to come.
    std::size_t carried = read_ahead.size() - ahead_lines;
    std::uint64_t bytes_read = read_ahead.size();
    std::size_t count = 0;
    errno = 0;
    // Past the head, a table of rows is read on every thread asked for; a
    // --flat one stays on this one, its rows of any width in one run.
    const bool on_threads = reading.threads > 1 && !layout.flat;
    while ((count = std::fread(block.data() + carried, 1, block.size() - carried, file)) > 0) {
      bytes_read += count;
      if (progress) progress(bytes_read);
      const std::size_t filled = carried + count;
      // Only the new bytes can hold a line end: the carried ones hold none.
      const char* const data = block.data();
      std::size_t lines_end = filled;
      while (lines_end > carried && data[lines_end - 1] != '\n') --lines_end;
      if (lines_end == carried) {
        carried = filled;
      } else {
        ReadOutcome outcome = reader.ReadLines(std::string_view(data, lines_end));
        if (outcome.status != ReadStatus::kOk) return outcome;
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(lines_end),
                  block.begin() + static_cast<std::ptrdiff_t>(filled), block.begin());
        carried = filled - lines_end;
      }
      if (on_threads && reader.Decided()) {
        ReadOutcome outcome =
            ReadRowsOnThreads(file, std::string(block.data(), carried), reader, reading.threads,
                              reading.block_size, bytes_read, progress);
        return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
      }
      // A line longer than a block makes the block grow to hold it.
      if (carried == block.size()) {
        ReadOutcome outcome = reader.ExpectLine(carried);
        if (outcome.status != ReadStatus::kOk) return outcome;
        block.resize(2 * block.size());
      }
    }
    if (std::ferror(file) != 0) return Unreadable(name, errno);
    ReadOutcome outcome = reader.ReadLines(std::string_view(block.data(), carried));
    return outcome.status != ReadStatus::kOk ? outcome : reader.Finish(runs);
  };
  ReadOutcome outcome = WithinMemory(name, read, [&] { return reader.SampleCount(); });
  if (outcome.status == ReadStatus::kOutOfMemory) runs.clear();
  return outcome;
}

std::size_t CountLines(std::FILE* file) {
  std::vector<char> block(kTextBlockSize);
  std::size_t lines = 1;
  std::size_t count = 0;
  while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    lines += CountLineEnds(block.data(), count);
  }
  const bool read = std::ferror(file) == 0;
  std::rewind(file);  // also clears the error, for the reading to find again
  return read ? lines : 0;
}

bool ReadMappedText(const std::string& path, const std::string& name, const TextLayout& layout,
                    const TextReading& reading, const ReadProgress& progress,
                    std::vector<SampleRun>& runs, ReadOutcome& outcome) {
  // --flat rows of any width make one run, which blocks read apart cannot
  // place: they are streamed.
  MappedFile mapping;
  if (layout.flat || !mapping.Map(path)) return false;
  outcome = ReadMapping(mapping, name, layout, reading, progress, runs);
  return true;
}

}  // namespace fpi_host
