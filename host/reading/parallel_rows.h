// parallel_rows: the rows of a text table past its head, read on several
// threads. One thread reads the input a block at a time, cut at line ends,
// and hands the blocks on; the others read each block's rows into columns
// of the block's own; the blocks' rows join the table's columns in the
// order of the input, so that the runs, and the first fault, are those of
// reading on one thread. Memory: the table's columns, plus the blocks in
// flight, two a thread. A mapped file needs no reading thread: its blocks
// are cut, and counted, before the rows are read.
//
// Must not decide the table's shape nor read its head: the TableReader
// handed over has done both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mapped_file.h"
#include "table_reader.h"

namespace fpi_host {

// Reads the rest of `file` into `reader`'s rows on `workers` threads besides
// this one, `block_size` bytes at a time; `carried` is the start of a line
// already read from it, `bytes_read` how much of the input that makes. Out
// of memory on any thread is std::bad_alloc here.
ReadOutcome ReadRowsOnThreads(std::FILE* file, std::string carried, TableReader& reader,
                              std::size_t workers, std::size_t block_size, std::uint64_t bytes_read,
                              const ReadProgress& progress);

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
