// read_outcome: how the reading of one input ended, and the messages that
// say why, shared by every reader of inputs.
#pragma once

#include <cstdint>
#include <functional>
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

// Told, now and then, how many bytes of the input have been read.
using ReadProgress = std::function<void(std::uint64_t bytes_read)>;

// The messages of faults that the input as a whole shows.
inline ReadOutcome BadData(std::string message) {
  return {ReadStatus::kBadData, std::move(message), {}};
}
inline ReadOutcome NoSamples(const std::string& name) { return BadData(name + ": no samples"); }

}  // namespace fpi_host
