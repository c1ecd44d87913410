// npy_reader: NumPy's .npy files, read by the project's own code, since
// the format is only a short header (a Python dict literal naming the
// element type, the order and the shape) before the array's bytes. Floats
// of 4 and 8 bytes and integers of 1 to 8, of either byte order, in C or
// Fortran order, of one dimension (one run) or two (a run a column). A
// column of little-endian doubles that lies in one piece, aligned, is
// handed on where it lies, as a mapped binary capture is; any other is
// converted.
//
// Must not open or read anything: it is given the file's bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "array_file.h"

namespace fpi_host {

// The array of `bytes`, a whole .npy file kept alive by `owner`; null with
// `failure` set when the header cannot be read, the type is not a number
// of those above, the array has more than two dimensions, or the file
// holds fewer bytes than its header promises.
std::unique_ptr<ArrayFile> OpenNpyArray(std::string_view bytes, std::shared_ptr<const void> owner,
                                        const std::string& name, ReadOutcome& failure);

}  // namespace fpi_host
