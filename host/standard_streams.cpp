#include "standard_streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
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

}  // namespace fpi_host
