// An output buffer for FPI_Execute with one canary double on each side of
// the record: a write beside the record shows as a changed canary.
#pragma once

#include <array>
#include <cstdint>

#include "fpi_interface.h"
#include "reference_statistics.h"

namespace test_support {

class GuardedRecord {
 public:
  // A bit pattern no statistic produces: a signalling NaN with a payload.
  static constexpr std::uint64_t kCanaryBits = 0x7FF4'DEAD'BEEF'0001ull;

  GuardedRecord() { slots_.fill(FromBits(kCanaryBits)); }
  double* Out() { return slots_.data() + 1; }
  bool CanariesIntact() const {
    return Bits(slots_.front()) == kCanaryBits && Bits(slots_.back()) == kCanaryBits;
  }
  bool RecordIsZeros() const {
    return Bits(slots_[1]) == 0 && Bits(slots_[2]) == 0 && Bits(slots_[3]) == 0;
  }
  bool RecordMatches(const StatisticsValues& expected) const {
    return IdenticalBits({slots_[1], slots_[2], slots_[3]}, expected);
  }

 private:
  std::array<double, FPI_RECORD_SIZE + 2> slots_;
};

}  // namespace test_support
