// mapped_rows: the rows of a mapped text past its head, read on several
// threads with no thread reading for the others. The text is cut into
// blocks at line ends and their lines counted before any row is read, so
// that each block's place in the columns is known; each thread reads
// blocks into rows of its own and places their samples there, and the
// columns are closed up in the input's order after. The runs, and the first
// fault, are those of reading on one thread; no copy of the text or of the
// columns is made.
//
// Must not decide the table's shape nor read its head: the TableReader
// handed over has done both.
#pragma once

#include <cstddef>
#include <vector>

#include "mapped_file.h"
#include "table_reader.h"

namespace fpi_host {

// A stretch of a mapped text that ends after a line end (or at the text's
// end), and how many line ends it holds.
struct TextBlock {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t lines = 0;
};

// `mapping` cut into blocks of about `block_size` bytes, their line ends
// counted on `threads` threads, each block given back to the system once
// counted: the counts size the columns before any row is read.
std::vector<TextBlock> CutMappedText(const MappedFile& mapping, std::size_t block_size,
                                     std::size_t threads);

// Reads `blocks` from `first` on into `reader`'s rows on `threads` threads.
// Each block's samples go straight into the table's columns, where the
// lines before it put them, each thread placing its own; then the columns
// are closed up in the input's order, and the first fault in it, if any,
// is the outcome. No copy of the text is made, nor of the columns.
ReadOutcome ReadMappedBlocksOnThreads(const MappedFile& mapping,
                                      const std::vector<TextBlock>& blocks, std::size_t first,
                                      TableReader& reader, std::size_t threads,
                                      const ReadProgress& progress);

}  // namespace fpi_host
