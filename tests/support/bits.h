// Doubles as the bit patterns that tests compare, and as the little-endian
// bytes of a binary capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

// By reference: a copy of a double may pass through the x87 stack on 32-bit
// x86, which quiets a signalling NaN; memory copied as bytes keeps every bit.
inline std::uint64_t Bits(const double& value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The 8 bytes of `bits`, least significant first, whatever this machine's
// byte order.
inline std::string LittleEndianBytes(std::uint64_t bits) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// Doubles as a binary capture holds them: IEEE-754 64-bit, little-endian.
inline std::string LittleEndianDoubles(const double* values, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += LittleEndianBytes(Bits(values[i]));
  return bytes;
}

inline std::string LittleEndianDoubles(const std::vector<double>& values) {
  return LittleEndianDoubles(values.data(), values.size());
}

}  // namespace test_support
