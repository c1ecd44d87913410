// matlab_reader: MATLAB MAT-files of version 5 (compressed or not) and 7.3
// through matio. Every real numeric variable of two dimensions (MATLAB
// has no fewer) is an array named by the variable: a vector is one run, a
// matrix a run a column. A scalar (1 by 1) is a setting, such as an
// export's sample interval, not a run. Integers and singles are converted
// to double.
//
// Compiled only where the build finds matio (FPI_HAVE_MATIO). The library
// reads by path: standard input and pipes are not for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "array_file.h"

namespace fpi_host {

// The variables of the MAT-file at `path`, described as `description` in
// messages; null with `failure` set when matio cannot open it.
std::unique_ptr<ArrayFile> OpenMatlabFile(const std::string& path, std::string_view description,
                                          const std::string& name, ReadOutcome& failure);

// "matio 1.5.23"
std::string MatlabLibraryVersion();

}  // namespace fpi_host
