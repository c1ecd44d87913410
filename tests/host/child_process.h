// Running a program as a child process with given standard input, capturing
// its standard output, standard error and exit status.
#pragma once

#include <string>
#include <vector>

namespace host_test {

struct ChildResult {
  int exit_status = -1;  // the status passed to exit, or -1 if killed by a signal
  std::string out;
  std::string err;
};

// Where the child runs and where its standard output goes, when not the
// defaults: the test's own working directory, and a file read back into
// ChildResult::out.
struct ChildPlacement {
  std::string working_directory;
  std::string output_path;  // written to as given and not read back
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standard_input = "",
                     const ChildPlacement& placement = {});

// A fresh path in the test's temporary directory, unique across the test
// processes that CTest may run at the same time.
std::string TemporaryPath(const std::string& stem);

// Writes `contents` to a fresh temporary file and returns its path.
std::string WriteTemporaryFile(const std::string& stem, const std::string& contents);

std::string ReadFile(const std::string& path);

}  // namespace host_test
