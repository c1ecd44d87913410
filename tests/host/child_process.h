// Running a program as a child process with given standard input, capturing
// its standard output, standard error and exit status; and what the tests
// need to know of the system's own loader. One implementation per platform,
// so that the test bodies are the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "temporary_files.h"

namespace host_test {

struct ChildResult {
  int exit_status = -1;  // the status passed to exit, or -1 if the child crashed
  std::string out;
  std::string err;
};

// Where the child runs and where its standard output goes, when not the
// defaults: the test's own working directory, and a file read back into
// ChildResult::out.
struct ChildPlacement {
  std::string working_directory;
  // Standard output refuses every write, as a full disk does (/dev/full, or
  // on Windows a file opened for reading only).
  bool output_fails = false;
  // When not 0, the child's address space is limited to this many bytes
  // (setrlimit RLIMIT_AS), so that it runs out of memory early. POSIX only:
  // Windows has no such limit for a single process.
  std::size_t address_space_limit = 0;
  // Standard error is a pseudo-terminal, what it shows read back into
  // ChildResult::err. POSIX only.
  bool error_on_terminal = false;
};

// Whether RunChild can limit a child's address space on this platform.
extern const bool kCanLimitAddressSpace;

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standard_input = "", const ChildPlacement& placement = {});

// A library that the system's search finds by its bare name, and that is not
// in the test's temporary directory: libc.so.6, kernel32.dll.
extern const char kSystemLibraryName[];

// The message of the system's loader, asked directly to load `path`.
std::string SystemLoaderMessage(const std::string& path);

}  // namespace host_test
