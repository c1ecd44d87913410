// timed_child: running a program as a child process under a time limit,
// with what it writes on its standard output and error collected, and how
// it ended: an exit status, a crash (the signal, or the exception code on
// Windows), or the limit reached, after which the child is killed.
//
// Must not interpret what the child writes, nor give it any input: its
// standard input is empty.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace fpi_host {

struct ChildEnding {
  enum class Kind { kExited, kCrashed, kTimedOut };
  Kind kind = Kind::kExited;
  // The exit status; for a crash the signal number or the exception code.
  unsigned long code = 0;
  std::string output;  // standard output and error, interleaved as written
};

// The path of this program's own executable file.
std::string OwnProgramPath();

// Runs `program` with `arguments` and waits for it at most `limit`. Throws
// std::runtime_error when the child cannot be started.
ChildEnding RunWithTimeLimit(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit);

// How a child that did not exit ended, in words: "crashed: signal 11
// (Segmentation fault)", "crashed: exception 0xC0000005 (access
// violation)", "did not finish within 10 s"; for an exit, its status.
std::string DescribeEnding(const ChildEnding& ending, std::chrono::milliseconds limit);

// From now on a crash ends this process at once, its exit code the
// exception code, rather than waiting on a debugger or an error dialog
// (which Wine starts, whatever the error mode says). Nothing to do on POSIX,
// where a fatal signal already ends it so.
void EndAtOnceOnCrash();

#if defined(_WIN32)
// Starts `program` with `arguments`, each quoted as the C runtime's parser
// reads it back, its standard streams the inheritable handles given, in
// `directory` (null: this process's). Returns the process's handle, or null
// with the system's error set.
void* StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   void* input, void* output, void* error, const char* directory);
#else
// A program and its arguments as posix_spawn and execve take them: pointers
// to the words, a null pointer after the last.
class ArgumentVector {
 public:
  ArgumentVector(const std::string& program, const std::vector<std::string>& arguments);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;
  char* const* Get() const noexcept { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};
#endif

}  // namespace fpi_host
