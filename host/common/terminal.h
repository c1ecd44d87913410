// terminal: how the host meets its standard streams and the terminal they
// may show on. The streams carry bytes unchanged on every platform, so that
// the output is the same file everywhere, and a Windows console shows UTF-8
// as such. While long inputs are read, one line of progress (which input,
// how far, how fast) is redrawn in place a few times a second and wiped
// when the reading ends, so nothing of it stays in the output.
//
// Also the host's own writing on them: standard output, the messages on
// standard error, and whether the output reached its file. Must not know
// what is written: the callers build it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fpi_host {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageOrBadData = 2 };

// "fpi_host: MESSAGE" and a line end on standard error.
void ReportProblem(const std::string& message);

// Writes `bytes` on standard output.
void WriteOutput(std::string_view bytes);

// Checks that everything written on standard output reached it: a full disk
// or a closed pipe must not pass for success. Returns `status`, or
// kFailure with a message when the output was lost.
int FinishOutput(int status);

// Set up for the lifetime of the object; the console's own setting comes
// back when it goes away.
class StandardStreams {
 public:
  StandardStreams() noexcept;
  // Not trivial on Windows, where it gives the console its code page back.
  ~StandardStreams();  // NOLINT(performance-trivially-destructible)
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  [[maybe_unused]] unsigned int previous_console_code_page_ = 0;  // 0: console left alone
};

// Whether standard error is shown on a terminal (a console on Windows),
// rather than going to a file or a pipe.
bool StandardErrorIsTerminal() noexcept;

// Inputs smaller than this in all are read too soon for progress to help.
inline constexpr std::uint64_t kProgressThresholdBytes = std::uint64_t{256} << 20;

// "NAME  42%  1234 MB/s"; without a known size (a pipe) the megabytes read
// stand for the percentage. MB are 10^6 bytes, as disks count them.
std::string FormatProgress(std::string_view name, std::uint64_t bytes_read,
                           std::uint64_t total_bytes, double seconds);

class ProgressLine {
 public:
  // Draws on `stream` only if `enabled`; a disabled line costs a test.
  ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Starts on the next input; `total_bytes` 0 when unknown.
  void Start(std::string name, std::uint64_t total_bytes);
  void Update(std::uint64_t bytes_read);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(const std::string& line);

  std::FILE* stream_;
  bool enabled_;
  std::string name_;
  std::uint64_t total_bytes_ = 0;
  Clock::time_point started_;
  Clock::time_point drawn_;
  std::size_t shown_width_ = 0;  // of the line on the screen; 0 when none
};

}  // namespace fpi_host
