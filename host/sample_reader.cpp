#include "sample_reader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace fpi_host {
namespace {

enum class CharClass : std::uint8_t { kToken, kSeparator, kNewline, kComment };

constexpr std::array<CharClass, 256> MakeCharClasses() {
  std::array<CharClass, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\v', '\f', ',', ';'}) {
    classes[static_cast<unsigned char>(c)] = CharClass::kSeparator;
  }
  classes['\n'] = CharClass::kNewline;
  classes['#'] = CharClass::kComment;
  return classes;
}

constexpr std::array<CharClass, 256> kCharClasses = MakeCharClasses();

CharClass ClassOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }

enum class TokenValue { kNumber, kNotANumber, kOutOfRange };

// std::from_chars takes no plus sign, but people write one; a sign after it
// ("+-1") is still not a number.
TokenValue ParseNumber(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (!token.empty() && token.front() == '-') return TokenValue::kNotANumber;
  }
  const char* const end = token.data() + token.size();
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  if (result.ptr != end) return TokenValue::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return TokenValue::kOutOfRange;
  if (result.ec != std::errc()) return TokenValue::kNotANumber;
  return TokenValue::kNumber;
}

// Calls visit(token, line) for every token of `text` in order, until it
// returns false.
template <typename Visitor>
void ForEachToken(std::string_view text, Visitor visit) {
  std::size_t line = 1;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    switch (ClassOf(text[i])) {
      case CharClass::kNewline:
        ++line;
        ++i;
        break;
      case CharClass::kSeparator:
        ++i;
        break;
      case CharClass::kComment:
        while (i < size && text[i] != '\n') ++i;
        break;
      case CharClass::kToken: {
        const std::size_t start = i;
        while (i < size && ClassOf(text[i]) == CharClass::kToken) ++i;
        if (!visit(text.substr(start, i - start), line)) return;
        break;
      }
    }
  }
}

ReadOutcome BadToken(const std::string& name, std::size_t line, const char* what,
                     std::string_view token) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::kBadData;
  outcome.message = name + ":" + std::to_string(line) + ": " + what + ": '" +
                    std::string(token) + "'";
  return outcome;
}

ReadOutcome Unreadable(const std::string& name, int error_number) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::kUnreadable;
  outcome.message = name + ": " + std::strerror(error_number);
  return outcome;
}

std::uint64_t LittleEndianWord(const char* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) {
    word = (word << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return word;
}

bool ReadAll(std::FILE* file, std::string& contents) {
  std::array<char, 1 << 16> chunk;
  std::size_t count = 0;
  while ((count = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    contents.append(chunk.data(), count);
  }
  return std::ferror(file) == 0;
}

// Reserving the size up front spares large inputs a chain of copies; the
// size is only a hint, the reading itself decides.
std::size_t ExpectedFileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(size);
}

}  // namespace

std::string InputDisplayName(const std::string& path) {
  return path == "-" ? std::string(kStandardInputName) : path;
}

ReadOutcome ParseTextSamples(std::string_view text, const std::string& name,
                             std::vector<double>& samples) {
  // Counting first lets the run be allocated once: growing it step by step
  // costs more than the parsing itself once runs reach millions of samples.
  std::size_t count = 0;
  ForEachToken(text, [&count](std::string_view, std::size_t) {
    ++count;
    return true;
  });
  samples.reserve(samples.size() + count);

  ReadOutcome outcome;
  ForEachToken(text, [&](std::string_view token, std::size_t line) {
    double value = 0.0;
    switch (ParseNumber(token, value)) {
      case TokenValue::kNumber:
        samples.push_back(value);
        return true;
      case TokenValue::kNotANumber:
        outcome = BadToken(name, line, "not a number", token);
        return false;
      case TokenValue::kOutOfRange:
        outcome = BadToken(name, line, "out of range", token);
        return false;
    }
    return false;
  });
  return outcome;
}

ReadOutcome ParseBinarySamples(std::string_view bytes, const std::string& name,
                               std::vector<double>& samples) {
  constexpr std::size_t kSampleSize = sizeof(double);
  static_assert(kSampleSize == sizeof(std::uint64_t), "double is not 64 bits");
  if (bytes.size() % kSampleSize != 0) {
    ReadOutcome outcome;
    outcome.status = ReadStatus::kBadData;
    outcome.message = name + ": size of " + std::to_string(bytes.size()) +
                      " bytes is not a multiple of 8 (binary input holds 64-bit doubles)";
    return outcome;
  }
  samples.reserve(samples.size() + bytes.size() / kSampleSize);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSampleSize) {
    const std::uint64_t word = LittleEndianWord(bytes.data() + offset);
    double value;
    std::memcpy(&value, &word, sizeof value);
    samples.push_back(value);
  }
  return ReadOutcome();
}

ReadOutcome ReadWholeInput(const std::string& path, std::string& contents) {
  contents.clear();
  const std::string name = InputDisplayName(path);
  if (path == "-") {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    errno = 0;
    if (!ReadAll(stdin, contents)) return Unreadable(name, errno);
    return ReadOutcome();
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Unreadable(name, errno);
  contents.reserve(ExpectedFileSize(path));
  errno = 0;
  const bool read = ReadAll(file, contents);
  const int read_error = errno;
  std::fclose(file);
  if (!read) return Unreadable(name, read_error);
  return ReadOutcome();
}

ReadOutcome ReadSampleRun(const std::string& path, SampleFormat format,
                          std::vector<double>& samples) {
  samples.clear();
  std::string contents;
  ReadOutcome outcome = ReadWholeInput(path, contents);
  if (outcome.status != ReadStatus::kOk) return outcome;
  const std::string name = InputDisplayName(path);
  return format == SampleFormat::kBinary ? ParseBinarySamples(contents, name, samples)
                                         : ParseTextSamples(contents, name, samples);
}

}  // namespace fpi_host
