/*
 * CutMappedText's line counts must come first: their prefix sums give each block a fixed range of
 * slots in the reader's columns, so the threads of ReadMappedBlocksOnThreads write ranges that do
 * not overlap, with no locks. Both passes share out blocks through an atomic counter, fault each
 * block's pages in before use and release them after. The results for each block are merged on the
 * calling thread once all threads finish.
 */
#include "mapped_rows.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string_view>

#include "text_fields.h"
#include "threads.h"

namespace fpi_host {

std::vector<TextBlock> CutMappedText(const MappedFile& mapping, std::size_t block_size,
                                     std::size_t threads) {
  const std::string_view text(mapping.Data(), mapping.Size());
  std::vector<TextBlock> blocks;
  for (std::size_t begin = 0; begin < text.size();) {
    // A block holds at least block_size bytes, then runs to the next line end. With block_size 4
    // and text "ab\ncdef\ng", the search starts at offset 3, finds the line end at 7, and the
    // blocks are [0, 8) and [8, 9). A block_size of zero is taken as one, so begin always moves
    // on.
    const std::size_t reach = begin + std::max<std::size_t>(block_size, 1);
    const std::size_t line_end =
        reach < text.size() ? text.find('\n', reach - 1) : std::string_view::npos;
    const std::size_t end = line_end == std::string_view::npos ? text.size() : line_end + 1;
    blocks.push_back({begin, end, 0});
    begin = end;
  }
  std::atomic<std::size_t> next{0};
  RunOnThreads(static_cast<int>(threads), [&](int) {
    for (std::size_t b = 0; (b = next++) < blocks.size();) {
      TextBlock& block = blocks[b];
      const std::size_t size = block.end - block.begin;
      mapping.Prefetch(block.begin, size);
      block.lines = CountLineEnds(mapping.Data() + block.begin, size);
      mapping.Release(block.begin, size);
    }
  });
  return blocks;
}

ReadOutcome ReadMappedBlocksOnThreads(const MappedFile& mapping,
                                      const std::vector<TextBlock>& blocks, std::size_t first,
                                      TableReader& reader, std::size_t threads,
                                      const ReadProgress& progress) {
  std::vector<SampleColumn>& columns = reader.Rows().Columns();
  const std::vector<ColumnUse>& uses = reader.Shape().uses;
  // A block's rows go past the rows read so far and the lines of the blocks
  // before it: room for one more, a last line without its line end.
  const std::size_t count = blocks.size() - first;
  // lines_before[b] counts the line ends of the blocks before b. Counts 3, 5, 2 give 0, 3, 8, 10,
  // so block 2's samples start 8 slots past start[c].
  std::vector<std::size_t> lines_before(count + 1);
  for (std::size_t b = 0; b < count; ++b) {
    lines_before[b + 1] = lines_before[b] + blocks[first + b].lines;
  }
  std::vector<std::size_t> start(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    start[c] = columns[c].size();
    if (uses[c] == ColumnUse::kSamples) columns[c].resize(start[c] + lines_before[count] + 1);
  }
  struct Placed {
    std::vector<std::size_t> samples;      // a column
    std::vector<std::size_t> empty_cells;  // a column
    std::size_t rows = 0;
    ReadOutcome fault;
  };
  std::vector<Placed> placed(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_fault{count};  // past it, blocks need no reading
  std::atomic<bool> out_of_memory{false};
  RunOnThreads(static_cast<int>(threads), [&](int thread) {
    try {
      TableRows rows = reader.NewRows();
      for (std::size_t b = 0; (b = next++) < count;) {
        // A block index enters first_fault only after that block's fault is stored, and
        // first_fault only falls. So every skipped block lies past a recorded fault, and the merge
        // below returns before reaching its empty result.
        if (b > first_fault) continue;
        const TextBlock& block = blocks[first + b];
        const std::string_view text(mapping.Data() + block.begin, block.end - block.begin);
        std::size_t number = reader.LineNumber() + lines_before[b];
        rows.Clear();
        Placed& result = placed[b];
        if (!rows.ReadLines(text, number)) {
          result.fault = rows.Fault();
          std::size_t seen = first_fault;
          // Lowers first_fault to b unless a smaller index is already there; a failed exchange
          // reloads seen and tries again.
          while (b < seen && !first_fault.compare_exchange_weak(seen, b)) {
          }
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
          // Only sample columns were given room: the others read nothing.
          const SampleColumn& read = rows.Columns()[c];
          if (!read.empty()) {
            std::copy(read.begin(), read.end(),
                      columns[c].begin() + static_cast<std::ptrdiff_t>(start[c] + lines_before[b]));
          }
          result.samples.push_back(read.size());
        }
        result.empty_cells = rows.EmptyCells();
        result.rows = rows.Rows();
        mapping.Release(block.begin, text.size());
        // Only thread 0 reports, so the callback never runs on two threads at once. The counter
        // hands out rising indices, so the offsets it reports only grow.
        if (thread == 0 && progress) progress(block.end);
      }
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      // With first_fault at zero, the other threads skip every block they take next.
      first_fault = 0;
    } catch (const std::length_error&) {
      out_of_memory = true;
      first_fault = 0;
    }
  });
  if (out_of_memory) {
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c].resize(start[c]);
    throw std::bad_alloc();
  }
  // The blocks' samples closed up in order, up to the first fault.
  std::vector<std::size_t> end = start;
  for (std::size_t b = 0; b < count; ++b) {
    const Placed& result = placed[b];
    if (result.fault.status != ReadStatus::kOk) return result.fault;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // A block whose lines gave fewer samples than line ends leaves a gap, and the samples after
      // it move down to close it. If block 0 has 3 lines but 2 samples, block 1's samples move
      // from slot 3 to slot 2. The destination always lies before the source, so a forward copy
      // holds.
      if (result.samples[c] != 0 && start[c] + lines_before[b] != end[c]) {
        const auto from =
            columns[c].begin() + static_cast<std::ptrdiff_t>(start[c] + lines_before[b]);
        std::copy(from, from + static_cast<std::ptrdiff_t>(result.samples[c]),
                  columns[c].begin() + static_cast<std::ptrdiff_t>(end[c]));
      }
      end[c] += result.samples[c];
    }
    reader.Rows().CountIn(result.empty_cells, result.rows);
  }
  // Trims the unused slots, including the spare one left for a last line without a line end.
  for (std::size_t c = 0; c < columns.size(); ++c) columns[c].resize(end[c]);
  return ReadOutcome();
}

}  // namespace fpi_host
