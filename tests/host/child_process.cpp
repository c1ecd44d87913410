#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace host_test {

std::string TemporaryPath(const std::string& stem) {
  static int counter = 0;
  std::ostringstream path;
  path << testing::TempDir() << "host_test_" << getpid() << "_" << ++counter << "_" << stem;
  return path.str();
}

std::string WriteTemporaryFile(const std::string& stem, const std::string& contents) {
  const std::string path = TemporaryPath(stem);
  std::ofstream file(path, std::ios::binary);
  file << contents;
  if (!file) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standard_input, const ChildPlacement& placement) {
  const std::string in_path = WriteTemporaryFile("stdin", standard_input);
  const bool capture_output = placement.output_path.empty();
  const std::string out_path = capture_output ? TemporaryPath("stdout") : placement.output_path;
  const std::string err_path = TemporaryPath("stderr");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!placement.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, placement.working_directory.c_str());
  }

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) throw std::runtime_error("cannot start " + program);

  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + program);
  }
  ChildResult result;
  result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (capture_output) {
    result.out = ReadFile(out_path);
    std::remove(out_path.c_str());
  }
  result.err = ReadFile(err_path);
  for (const std::string& path : {in_path, err_path}) std::remove(path.c_str());
  return result;
}

}  // namespace host_test
