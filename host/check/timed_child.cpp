/*
 * Runs a program as a child process with an empty standard input and with its standard output and
 * error both sent to one temporary file, waits up to a time limit, kills it if it is still
 * running, then reads the file back into a ChildEnding along with how the child ended. Windows and
 * POSIX each have their own OwnProgramPath, RunWithTimeLimit, EndAtOnceOnCrash and DescribeCrash.
 * DescribeEnding is shared by both and puts an ending into words through the platform's
 * DescribeCrash. On Windows the command line is built by quoting each argument, and on POSIX
 * ArgumentVector holds the words that posix_spawn's argv points into.
 */
#include "timed_child.h"

#include <cstdio>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

#include "plugin_loader.h"
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX declares it in no header; glibc does only for _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)
#endif

namespace fpi_host {

#if defined(_WIN32)

namespace {

struct ExceptionName {
  DWORD code;
  const char* name;
};

// The codes DescribeCrash can name; any other code is shown only as its number.
constexpr ExceptionName kExceptionNames[] = {
    {0xC0000005, "access violation"},     {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},  {0xC0000094, "integer division by zero"},
    {0xC0000409, "stack buffer overrun"}, {0x80000003, "breakpoint"},
};

// Installed as the unhandled-exception filter, it ends the process with the exception code as its
// exit code, so a parent's RunWithTimeLimit sees the top bit set and reports a crash.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

HANDLE OpenInheritable(const char* path, DWORD access, DWORD disposition, DWORD flags) {
  // bInheritHandle is TRUE so that StartProcess, which creates with handle inheritance, can give
  // this handle to the child; the sharing flags let other opens of the same file succeed
  // meanwhile.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE handle =
      CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(std::string("cannot open ") + path + ": " +
                             SystemErrorMessage(GetLastError()));
  }
  return handle;
}

// A temporary file that the system deletes once the last handle to it is
// closed.
HANDLE OpenTemporaryFile() {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, directory);
  // GetTempPathA returns the size it needs when the buffer is too small, so a length of MAX_PATH
  // or more means the directory did not fit; with 0 as the unique number, GetTempFileNameA creates
  // the file itself.
  if (length == 0 || length >= MAX_PATH || GetTempFileNameA(directory, "fpi", 0, path) == 0) {
    throw std::runtime_error("no temporary file: " + SystemErrorMessage(GetLastError()));
  }
  // CREATE_ALWAYS reopens the file just created; with FILE_FLAG_DELETE_ON_CLOSE it disappears once
  // the child's inherited handle and this one are both closed.
  return OpenInheritable(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
}

}  // namespace

void EndAtOnceOnCrash() { SetUnhandledExceptionFilter(EndWithExceptionCode); }

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string QuotedArgument(const std::string& argument) {
  // An argument with no blank, tab or quote passes as it is; an empty one must still be quoted, or
  // it would disappear from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes matter only before a quote: there each one is doubled, and one more escapes the
    // quote itself. For example, a\"b becomes "a\\\"b".
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

// The program is passed both as the application name, which is not searched for on a path, and as
// the first word of the command line, which the child sees as argv[0]. On failure, GetLastError
// still holds CreateProcessA's error for the caller.
void* StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   void* input, void* output, void* error, const char* directory) {
  std::string command_line = QuotedArgument(program);
  for (const std::string& argument : arguments) command_line += " " + QuotedArgument(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory, &startup, &process)) {
    return nullptr;
  }
  // Only the process handle is returned, and the caller must close it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

std::string OwnProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // GetModuleFileNameA returns the buffer size when it truncates, so the buffer doubles until
    // the length falls short of it: 260, 520, 1040 and so on.
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw std::runtime_error("cannot find this program's own file");
    if (length < path.size()) return path.substr(0, length);
    path.resize(2 * path.size());
  }
}

ChildEnding RunWithTimeLimit(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
  // No dialog for a child that crashes, nor for one that finds no disk;
  // children inherit the mode.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // One handle serves as both output and error, so their writes are interleaved in the order they
  // happen.
  const HANDLE output = OpenTemporaryFile();
  const HANDLE input = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING, 0);
  const HANDLE process = StartProcess(program, arguments, input, output, output, nullptr);
  // Taken before CloseHandle, which could overwrite the last error.
  const DWORD start_error = GetLastError();
  CloseHandle(input);
  if (process == nullptr) {
    CloseHandle(output);
    throw std::runtime_error("cannot start " + program + ": " + SystemErrorMessage(start_error));
  }

  ChildEnding ending;
  const auto milliseconds = static_cast<DWORD>(limit.count());
  // On timeout the child is killed and then waited for, so it has fully ended before its handle is
  // closed and the file is read.
  if (WaitForSingleObject(process, milliseconds) == WAIT_TIMEOUT) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    ending.kind = ChildEnding::Kind::kTimedOut;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // Exception codes have the top bit set: no program exits with them.
    ending.kind = code >= 0x80000000u ? ChildEnding::Kind::kCrashed : ChildEnding::Kind::kExited;
    ending.code = code;
  }
  CloseHandle(process);

  // The child wrote through its inherited handle to the same file, so reading starts again from
  // the beginning; ReadFile returns a count of 0 at the end of the file.
  SetFilePointer(output, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(output, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    ending.output.append(buffer, count);
  }
  CloseHandle(output);
  return ending;
}

namespace {

std::string DescribeCrash(unsigned long code) {
  char text[48];
  // The code is padded to eight hex digits; a listed code gets its name in parentheses after it.
  std::snprintf(text, sizeof text, "exception 0x%08lX", code);
  for (const ExceptionName& known : kExceptionNames) {
    if (known.code == code) return text + std::string(" (") + known.name + ")";
  }
  return text;
}

}  // namespace

#else

void EndAtOnceOnCrash() {}

// words_ is complete before pointers_ takes each word's data and never changes afterwards, so the
// pointers stay valid for the object's life; a copy would point into the original's strings, which
// is why copying is deleted.
ArgumentVector::ArgumentVector(const std::string& program,
                               const std::vector<std::string>& arguments)
    : words_{program} {
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  pointers_.reserve(words_.size() + 1);
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

std::string OwnProgramPath() {
  std::string path(256, '\0');
  for (;;) {
    // readlink adds no terminating null and writes at most size bytes, so a result equal to the
    // size may be truncated; the buffer then doubles: 256, 512 and so on.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) throw std::runtime_error("cannot find this program's own file");
    if (static_cast<std::size_t>(length) < path.size()) {
      return path.substr(0, static_cast<std::size_t>(length));
    }
    path.resize(2 * path.size());
  }
}

ChildEnding RunWithTimeLimit(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
  // A file rather than a pipe: a child that writes much cannot stall on a
  // full pipe and pass for one that hangs.
  std::FILE* const output = std::tmpfile();
  if (output == nullptr) throw std::runtime_error("no temporary file for " + program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 becomes /dev/null, and 1 and 2 both become the temporary file's descriptor, so
  // output and error share one file offset.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(output), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(output), STDERR_FILENO);
  const ArgumentVector argv(program, arguments);
  pid_t pid = 0;
  // posix_spawn takes program as a path without searching PATH, and passes this process's
  // environment on to the child.
  const int spawn_error =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.Get(), environ);
  // Released before the error check, so both paths free it.
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    std::fclose(output);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawn_error));
  }

  // Most children end within milliseconds: look often at first, then less.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The pause doubles from 200 µs while it is under 20 ms: 200, 400, …, 12800, then 25600 µs,
  // where it stays.
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  bool timed_out = false;
  for (;;) {
    // A result of 0 means the child is still running; EINTR only repeats the loop.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) throw std::runtime_error("cannot wait for " + program);
    if (std::chrono::steady_clock::now() >= deadline) {
      // SIGKILL cannot be caught, so the blocking wait that follows ends, and it reaps the child.
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }

  ChildEnding ending;
  if (timed_out) {
    ending.kind = ChildEnding::Kind::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    ending.kind = ChildEnding::Kind::kCrashed;
    ending.code = static_cast<unsigned long>(WTERMSIG(status));
  } else {
    // A normal exit keeps the default kind, kExited.
    ending.code = static_cast<unsigned long>(WEXITSTATUS(status));
  }
  // The child's writes moved the shared offset, so the stream is rewound before it is read back.
  std::rewind(output);
  char buffer[4096];
  for (std::size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, output)) > 0;) {
    ending.output.append(buffer, count);
  }
  std::fclose(output);
  return ending;
}

namespace {

std::string DescribeCrash(unsigned long code) {
  // The code holds the signal number that RunWithTimeLimit stored from WTERMSIG.
  const int signal_number = static_cast<int>(code);
  return "signal " + std::to_string(signal_number) + " (" + strsignal(signal_number) + ")";
}

}  // namespace

#endif

std::string DescribeEnding(const ChildEnding& ending, std::chrono::milliseconds limit) {
  switch (ending.kind) {
    case ChildEnding::Kind::kCrashed: return "crashed: " + DescribeCrash(ending.code);
    case ChildEnding::Kind::kTimedOut:
      // Whole seconds, truncated: a limit of 1500 ms reads "1 s".
      return "did not finish within " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
    case ChildEnding::Kind::kExited: break;
  }
  // kExited breaks out of the switch to here, giving for example "exited with status 3".
  return "exited with status " + std::to_string(ending.code);
}

}  // namespace fpi_host
