// format_reader: inputs that are neither text nor raw doubles. Given what
// an input's head shows (content_kind), reads a sound file, an HDF5 file,
// a MAT-file or a NumPy array through its reader, or says in one message
// why it cannot: a format this build has no library for, a format given as
// raw doubles, binary data given as text. Owns which formats this build
// reads, and bringing a whole input into memory for the readers that take
// bytes (a regular file mapped, standard input read).
//
// Must not parse text or raw doubles (capture_input and table_reader do),
// nor know the inside of any format (its reader does).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "capture_input.h"
#include "content_kind.h"
#include "table_reader.h"

namespace fpi_host {

// Whether an input of `kind` read as `format` is this file's to read or
// refuse, rather than capture_input's text or raw doubles.
bool ReadsApart(ContentKind kind, SampleFormat format);

// Reads `input`, whose first bytes `head` have been read from `file`
// already, into `runs`: the runs `columns` chooses, as for a table.
// `samples_read` counts what was read, for the message of running out of
// memory.
ReadOutcome ReadApart(const CaptureInput& input, ContentKind kind, SampleFormat format,
                      std::string_view head, std::FILE* file,
                      const std::vector<std::string>& columns, const ReadProgress& progress,
                      std::size_t& samples_read, std::vector<SampleRun>& runs);

// The formats this build reads, and those it was built without, for
// --version: a line each.
std::string ReadableFormatsText();

}  // namespace fpi_host
