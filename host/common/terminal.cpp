#include "terminal.h"

#include <utility>

#include "display_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fpi_host {

#if defined(_WIN32)

namespace {

bool IsConsole(std::FILE* stream) {
  DWORD mode = 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

StandardStreams::StandardStreams() noexcept {
  // Text mode would turn every line feed into CR LF and stop reading
  // standard input at a 0x1A byte: the bytes must pass as they are.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows bytes in its output code page; the host writes UTF-8.
  // A redirected stream is left alone and gets the UTF-8 bytes.
  if (IsConsole(stdout) || IsConsole(stderr)) {
    previous_console_code_page_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
}

StandardStreams::~StandardStreams() {
  if (previous_console_code_page_ == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(previous_console_code_page_);
}

bool StandardErrorIsTerminal() noexcept { return IsConsole(stderr); }

#else

// POSIX streams carry bytes unchanged and a terminal takes UTF-8 as it is.
StandardStreams::StandardStreams() noexcept = default;
StandardStreams::~StandardStreams() = default;

bool StandardErrorIsTerminal() noexcept { return isatty(STDERR_FILENO) != 0; }

#endif

namespace {

// A few redraws a second read as movement without costing anything.
constexpr std::chrono::milliseconds kRedrawInterval{250};

}  // namespace

std::string FormatProgress(std::string_view name, std::uint64_t bytes_read,
                           std::uint64_t total_bytes, double seconds) {
  char figures[64];
  const double megabytes = static_cast<double>(bytes_read) / 1e6;
  const double rate = seconds > 0 ? megabytes / seconds : 0.0;
  if (total_bytes > 0) {
    const unsigned percent =
        bytes_read >= total_bytes ? 100u : static_cast<unsigned>(bytes_read * 100 / total_bytes);
    std::snprintf(figures, sizeof figures, "%3u%%  %.0f MB/s", percent, rate);
  } else {
    std::snprintf(figures, sizeof figures, "%.0f MB  %.0f MB/s", megabytes, rate);
  }
  // A file name is input too: nothing of it may reach the terminal as a
  // control character.
  return SafeInputText(name) + "  " + figures;
}

void ProgressLine::Start(std::string name, std::uint64_t total_bytes) {
  if (!enabled_) return;
  name_ = std::move(name);
  total_bytes_ = total_bytes;
  started_ = Clock::now();
  drawn_ = started_;
  Draw(FormatProgress(name_, 0, total_bytes_, 0.0));
}

void ProgressLine::Update(std::uint64_t bytes_read) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - drawn_ < kRedrawInterval) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  Draw(FormatProgress(name_, bytes_read, total_bytes_, seconds));
}

void ProgressLine::Clear() {
  if (shown_width_ == 0) return;
  std::fprintf(stream_, "\r%s\r", std::string(shown_width_, ' ').c_str());
  std::fflush(stream_);
  shown_width_ = 0;
}

// Carriage return and padding rather than terminal escapes: every console
// understands them, a Windows one too.
void ProgressLine::Draw(const std::string& line) {
  const std::size_t padding = shown_width_ > line.size() ? shown_width_ - line.size() : 0;
  std::fprintf(stream_, "\r%s%s", line.c_str(), std::string(padding, ' ').c_str());
  std::fflush(stream_);
  shown_width_ = line.size();
}

void ReportProblem(const std::string& message) {
  std::fprintf(stderr, "fpi_host: %s\n", message.c_str());
}

void WriteOutput(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

// The error flag too: a large write that failed leaves the last flush
// nothing to fail on.
int FinishOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    ReportProblem("cannot write the output");
    return kFailure;
  }
  return status;
}

}  // namespace fpi_host
