/*
 * Runs a program as a child process with its standard input taken from a temporary file and its
 * standard output and error written to temporary files. As ChildPlacement asks, output can instead
 * go to /dev/full or to a read-only file, and standard error to a pseudo-terminal. Once the child
 * has ended, its status and output are read back into a ChildResult and the files are removed.
 * Windows starts the child through the host's StartProcess. POSIX uses posix_spawn, or fork and
 * execve when an address-space limit must be set before exec. SystemLoaderMessage asks the system
 * loader directly, so tests can compare its message with the host's.
 */
#include "child_process.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX declares it in no header; glibc does only for _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)
#endif

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

#include "plugin_loader.h"
#include "timed_child.h"  // the host's: how a child is started

namespace host_test {

#if defined(_WIN32)

const char kSystemLibraryName[] = "kernel32.dll";
const bool kCanLimitAddressSpace = false;

namespace {

// The handle is marked inheritable so the child can use it as a standard stream, and it shares
// reading and writing so the test can read the file back. Failure throws rather than returning
// INVALID_HANDLE_VALUE.
HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

}  // namespace

std::string SystemLoaderMessage(const std::string& path) {
  char full_path[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full_path, nullptr);
  // A full path of MAX_PATH characters or more yields a message of its own instead of a loader
  // call.
  if (length == 0 || length >= MAX_PATH) return "no full path for " + path;
  const HMODULE module = LoadLibraryExA(full_path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The code is taken straight after the load, before any other call can overwrite it; a module
  // that loads anyway fails the expectation and is freed.
  const DWORD code = GetLastError();
  EXPECT_EQ(module, nullptr);
  if (module != nullptr) FreeLibrary(module);
  return fpi_host::SystemErrorMessage(code);
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standard_input, const ChildPlacement& placement) {
  const std::string in_path = WriteTemporaryFile("stdin", standard_input);
  // With output_fails, stdout is an existing empty file opened for reading only, so every write
  // the child makes to it fails.
  const std::string out_path =
      placement.output_fails ? WriteTemporaryFile("stdout", "") : TemporaryPath("stdout");
  const std::string err_path = TemporaryPath("stderr");
  const HANDLE in = OpenInheritable(in_path, GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = placement.output_fails
                         ? OpenInheritable(out_path, GENERIC_READ, OPEN_EXISTING)
                         : OpenInheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = OpenInheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  const char* directory =
      placement.working_directory.empty() ? nullptr : placement.working_directory.c_str();
  const HANDLE process = fpi_host::StartProcess(program, arguments, in, out, err, directory);
  // The child holds its own inherited copies, so the parent closes its handles at once, before the
  // start check, and nothing leaks when that check throws.
  for (const HANDLE handle : {in, out, err}) CloseHandle(handle);
  if (process == nullptr) throw std::runtime_error("cannot start " + program);

  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);

  ChildResult result;
  // Exception codes (access violation and the like) start at 0xC0000000.
  result.exit_status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
  if (!placement.output_fails) result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  for (const std::string& path : {in_path, out_path, err_path}) std::remove(path.c_str());
  return result;
}

#else

const char kSystemLibraryName[] = "libc.so.6";
const bool kCanLimitAddressSpace = true;

std::string SystemLoaderMessage(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_EQ(handle, nullptr);
  if (handle != nullptr) dlclose(handle);
  const char* message = dlerror();
  return message != nullptr ? message : "";
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standard_input, const ChildPlacement& placement) {
  const std::string in_path = WriteTemporaryFile("stdin", standard_input);
  // /dev/full accepts the open but refuses every write, as a full disk does.
  const std::string out_path = placement.output_fails ? "/dev/full" : TemporaryPath("stdout");
  std::string err_path = TemporaryPath("stderr");
  // grantpt and unlockpt must succeed before the slave side, named by ptsname, can be opened as
  // the child's standard error.
  const int terminal = placement.error_on_terminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
  if (placement.error_on_terminal) {
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("cannot open a pseudo-terminal");
    }
    err_path = ptsname(terminal);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!placement.working_directory.empty()) {
    // File actions run in the order they were added, so the opens above resolve their paths before
    // the chdir takes effect.
    posix_spawn_file_actions_addchdir_np(&actions, placement.working_directory.c_str());
  }

  // Built before any fork, so the child between fork and exec allocates nothing.
  const fpi_host::ArgumentVector argv(program, arguments);

  pid_t pid = 0;
  if (placement.address_space_limit == 0) {
    const int spawn_error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.Get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) throw std::runtime_error("cannot start " + program);
  } else {
    // The fork path does not use the file actions; the child repeats them with open and dup2.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn sets no resource limits: fork, and between fork and exec
    // only calls that are safe in the child of a threaded process.
    const rlimit limit = {placement.address_space_limit, placement.address_space_limit};
    const char* const directory =
        placement.working_directory.empty() ? nullptr : placement.working_directory.c_str();
    pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork for " + program);
    if (pid == 0) {
      const int in = open(in_path.c_str(), O_RDONLY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 ||
          dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
          (directory != nullptr && chdir(directory) != 0) || setrlimit(RLIMIT_AS, &limit) != 0) {
        // Status 127 reports a failed setup to the parent as an ordinary exit; _exit skips the
        // atexit handlers and stream buffers copied from the test process.
        _exit(127);
      }
      // Only descriptors above 2 are closed, because one that open already placed at 0, 1 or 2 is
      // itself the standard stream.
      for (const int descriptor : {in, out, err}) {
        if (descriptor > STDERR_FILENO) close(descriptor);
      }
      execve(program.c_str(), argv.Get(), environ);
      _exit(127);
    }
  }

  int wait_status = 0;
  // waitpid is retried when a signal interrupts it, so only a real failure throws.
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + program);
  }
  ChildResult result;
  // A child ended by a signal gets -1, as ChildResult promises.
  result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (!placement.output_fails) {
    result.out = ReadFile(out_path);
    std::remove(out_path.c_str());
  }
  if (terminal < 0) {
    result.err = ReadFile(err_path);
    std::remove(err_path.c_str());
  } else {
    // What the terminal shows stays readable after the child has gone.
    char buffer[4096];
    // Reads the terminal's master side until read returns no more bytes.
    for (ssize_t count = 0; (count = read(terminal, buffer, sizeof buffer)) > 0;) {
      result.err.append(buffer, static_cast<std::size_t>(count));
    }
    close(terminal);
  }
  std::remove(in_path.c_str());
  return result;
}

#endif

}  // namespace host_test
