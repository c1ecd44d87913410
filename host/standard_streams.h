// The host's standard streams carry bytes unchanged on every platform, so
// that its output is the same file everywhere; on a Windows console, UTF-8
// output is shown as such.
#pragma once

namespace fpi_host {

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

}  // namespace fpi_host
