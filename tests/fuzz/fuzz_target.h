// The one entry point every fuzz target defines. libFuzzer calls it with
// generated inputs; the replay program (replay_main.cpp) calls it with each
// file of a target's corpus, so that the ordinary builds run the corpus too.
// A target reports a fault by aborting (FUZZ_CHECK), which both drivers see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

// A shared check's findings: the empty text, or what failed.
inline void CheckNoFailure(const std::string& failure, const char* file, int line) {
  if (!failure.empty()) Fail(failure.c_str(), file, line);
}

// The next sizeof(T) bytes of the input as a T; bytes past its end are zero.
template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  unsigned char bytes[sizeof(T)] = {};
  const std::size_t taken = size < sizeof(T) ? size : sizeof(T);
  if (taken > 0) std::memcpy(bytes, data, taken);
  data += taken;
  size -= taken;
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace fuzz

// Not assert(): a release build must check just the same.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Fail(#condition, __FILE__, __LINE__))
#define FUZZ_CHECK_NO_FAILURE(failure) ::fuzz::CheckNoFailure((failure), __FILE__, __LINE__)
