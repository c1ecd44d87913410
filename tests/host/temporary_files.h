// Files the host tests write for a child or a reader to read: all in one
// folder of this test process, which is removed with everything in it when
// each test ends, passing or failing, so that no run leaves files behind.
#pragma once

#include <string>

namespace host_test {

// A fresh path in this process's temporary folder, unique across the test
// processes that CTest may run at the same time.
std::string TemporaryPath(const std::string& stem);

// Writes `contents` to a fresh temporary file and returns its path.
std::string WriteTemporaryFile(const std::string& stem, const std::string& contents);

std::string ReadFile(const std::string& path);

// The errno of opening a directory as a file: EISDIR, or EACCES on Windows.
extern const int kOpenDirectoryError;

}  // namespace host_test
