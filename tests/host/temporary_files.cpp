/*
 * Gives tests file paths in a folder named after this process's id, under googletest's temporary
 * directory, so test processes running side by side never share files. A counter prefix keeps the
 * names unique within one process. A listener, registered during static initialisation, deletes
 * the whole folder at the end of each test. TemporaryPath recreates the folder on its next call.
 */
#include "temporary_files.h"

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace host_test {
namespace {

std::filesystem::path Folder() {
  return std::filesystem::path(testing::TempDir()) / ("host_test_" + std::to_string(getpid()));
}

// The next test that asks for a path makes the folder again.
class RemoveFolderAfterEachTest : public testing::EmptyTestEventListener {
  // The error_code overload never throws, so a folder that was never created, or a removal that
  // fails, does not break the end of a test.
  void OnTestEnd(const testing::TestInfo& /*test*/) override {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
};

// The comma expression registers the listener during static initialisation. googletest takes
// ownership of the listener object.
const bool kCleanerInstalled =
    (testing::UnitTest::GetInstance()->listeners().Append(new RemoveFolderAfterEachTest), true);

}  // namespace

#if defined(_WIN32)
const int kOpenDirectoryError = EACCES;
#else
const int kOpenDirectoryError = EISDIR;
#endif

std::string TemporaryPath(const std::string& stem) {
  // The counter is never reset when the folder is removed, so a name stays unique for the whole
  // process.
  static int counter = 0;
  // Refers to kCleanerInstalled so that the variable counts as used.
  static_cast<void>(kCleanerInstalled);
  std::filesystem::create_directories(Folder());
  return (Folder() / (std::to_string(++counter) + "_" + stem)).string();
}

std::string WriteTemporaryFile(const std::string& stem, const std::string& contents) {
  std::string path = TemporaryPath(stem);
  // Binary mode writes "\r\n" and other bytes unchanged, which the CRLF and binary reader tests
  // depend on.
  std::ofstream file(path, std::ios::binary);
  if (!(file << contents)) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace host_test
