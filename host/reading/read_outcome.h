// read_outcome: how the reading of one input ended, and the messages that
// say why, shared by every reader of inputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace fpi_host {

enum class ReadStatus {
  kOk,
  kUnreadable,   // the input could not be read at all
  kBadData,      // the input was read, but does not hold a valid run
  kOutOfMemory,  // the input's samples did not fit in memory
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::kOk;
  std::string message;  // why, naming the input, in one line; empty when kOk
  std::string notice;   // when kOk: what the reading left out, a line for standard error
};

inline ReadOutcome Unreadable(const std::string& name, int error_number) {
  return {ReadStatus::kUnreadable, name + ": " + std::strerror(error_number), {}};
}

// Runs `read`; samples beyond what memory, or a vector, can hold end it
// with "NAME: not enough memory after N samples", N from `count`.
template <typename Read, typename Count>
ReadOutcome WithinMemory(const std::string& name, Read&& read, Count&& count) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return {ReadStatus::kOutOfMemory,
          name + ": not enough memory after " + std::to_string(count()) + " samples",
          {}};
}

// Told, now and then, how many bytes of the input have been read.
using ReadProgress = std::function<void(std::uint64_t bytes_read)>;

// The messages of faults that the input as a whole shows.
inline ReadOutcome BadData(std::string message) {
  return {ReadStatus::kBadData, std::move(message), {}};
}
inline ReadOutcome NoSamples(const std::string& name) { return BadData(name + ": no samples"); }

}  // namespace fpi_host
