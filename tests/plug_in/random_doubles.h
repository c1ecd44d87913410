// The random draws the plug-in tests build their value sources from, seeded
// so that every run of a test sees the same values.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "bits.h"

namespace plug_in_test {

class RandomDoubles {
 protected:
  explicit RandomDoubles(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t Word() { return engine_(); }
  std::uint64_t Pick(std::uint64_t count) { return engine_() % count; }
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine_);
  }
  double Sign() { return Pick(2) == 0 ? 1.0 : -1.0; }
  // A random bit pattern, `fallback` where it is not finite.
  double FiniteBits(double fallback) {
    const double value = test_support::FromBits(engine_());
    return std::isfinite(value) ? value : fallback;
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace plug_in_test
