// hdf5_reader: HDF5 files through the HDF5 library. Every dataset of
// integers or floats of one or two dimensions is an array named by its
// path in the file ("/scope/trace"); a two-dimensional one is a run a
// column, unless it is a single row or column. The library converts the
// samples to double. Read in stretches of rows, so that the progress line
// moves and memory holds little more than the runs.
//
// Compiled only where the build finds HDF5 (FPI_HAVE_HDF5). The library
// reads by path: standard input and pipes are not for it.
#pragma once

#include <memory>
#include <string>

#include "array_file.h"

namespace fpi_host {

// The datasets of the HDF5 file at `path`; null with `failure` set when
// the file cannot be opened or its groups cannot be walked.
std::unique_ptr<ArrayFile> OpenHdf5File(const std::string& path, const std::string& name,
                                        ReadOutcome& failure);

// "library 1.10.8"
std::string Hdf5LibraryVersion();

}  // namespace fpi_host
