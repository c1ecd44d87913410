// The one entry point every fuzz target defines. libFuzzer calls it with
// generated inputs; the replay program (replay_main.cpp) calls it with each
// file of a target's corpus, so that the ordinary builds run the corpus too.
// A target reports a fault by aborting (FUZZ_CHECK), which both drivers see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

// Not assert(): a release build must check just the same.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Fail(#condition, __FILE__, __LINE__))
