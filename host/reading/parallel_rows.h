// parallel_rows: the rows of a text table past its head, read on several
// threads. One thread reads the input a block at a time, cut at line ends,
// and hands the blocks on; the others read each block's rows into columns
// of the block's own; the blocks' rows join the table's columns in the
// order of the input, so that the runs, and the first fault, are those of
// reading on one thread. Memory: the table's columns, plus the blocks in
// flight, two a thread. (A mapped file needs no reading thread:
// mapped_rows.)
//
// Must not decide the table's shape nor read its head: the TableReader
// handed over has done both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "table_reader.h"

namespace fpi_host {

// Reads the rest of `file` into `reader`'s rows on `workers` threads besides
// this one, `block_size` bytes at a time; `carried` is the start of a line
// already read from it, `bytes_read` how much of the input that makes. Out
// of memory on any thread is std::bad_alloc here.
ReadOutcome ReadRowsOnThreads(std::FILE* file, std::string carried, TableReader& reader,
                              std::size_t workers, std::size_t block_size, std::uint64_t bytes_read,
                              const ReadProgress& progress);

}  // namespace fpi_host
