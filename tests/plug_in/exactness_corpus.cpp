// Writes what the plug-in gives for one fixed corpus of hard inputs: the bits
// of FPI_Execute's record for each run, and the bytes of FPI_FormatText's
// report for each run's record and for each of many chosen records. Every
// build writes the same file or something is wrong: the Windows builds'
// tests compare theirs with the native build's, byte for byte.
//
// Every input is made from integers by IEEE operations alone (no library
// function, no distribution of the standard library, whose algorithms may
// differ between platforms), so that all builds see the same bits. Inputs
// travel as bit patterns: a 32-bit x86 function returns a double through the
// x87 stack, which turns a signalling NaN into a quiet one.
//
//   exactness_corpus PLUGIN OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bits.h"
#include "plugin_or_abort.h"

namespace {

using test_support::Bits;

constexpr int kRuns = 10000;
constexpr int kRecords = 10000;

// SplitMix64: a fixed, portable sequence.
class Draws {
 public:
  std::uint64_t Word() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t count) { return static_cast<std::size_t>(Word() % count); }

 private:
  std::uint64_t state_ = 0x5EED'C0DE'0007ull;
};

// 10^k for 0 <= k <= 22, all exact in a double.
double ExactPowerOfTen(int k) {
  double power = 1.0;
  for (int i = 0; i < k; ++i) power *= 10.0;
  return power;
}

// m * 10^e by one correctly rounded operation (|e| <= 22) or two.
double Scaled(double m, int e) {
  if (e > 22) return Scaled(m * ExactPowerOfTen(22), e - 22);
  if (e < -22) return Scaled(m / ExactPowerOfTen(22), e + 22);
  return e >= 0 ? m * ExactPowerOfTen(e) : m / ExactPowerOfTen(-e);
}

// Values where formatting or arithmetic is at its hardest, as bit patterns.
std::vector<std::uint64_t> HardValues() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<std::uint64_t> values = {
      Bits(0.0),
      Bits(-0.0),
      Bits(kInf),
      Bits(-kInf),
      0x7FF8000000000000ull,  // the quiet NaN
      0xFFF8000000000000ull,  // the NaN that x86 makes of 0 * inf
      0x7FF800000000BEEFull,
      0xFFF4000000000001ull,
      0x7FF0000000000001ull,  // payloads, signalling
      Bits(std::numeric_limits<double>::denorm_min()),
      Bits(std::numeric_limits<double>::min()),
      Bits(std::numeric_limits<double>::min()) - 1,
      Bits(std::numeric_limits<double>::max()),
      Bits(std::numeric_limits<double>::epsilon()),
      Bits(1.0),
      Bits(1.5),
      Bits(2.5),
      Bits(1000.0),
  };
  // Rounding carries at every prefix boundary and just beyond the prefixes:
  // 999999.5 * 10^(3E - 3) rounds up to the next power of a thousand; and
  // each power of a thousand with the double just below it.
  for (int e = -30; e <= 30; e += 3) {
    const std::uint64_t carry = Bits(Scaled(999999.5, e - 3));
    const std::uint64_t power = Bits(Scaled(1.0, e));
    for (const std::uint64_t v : {carry, carry - 1, carry + 1, power, power - 1})
      values.push_back(v);
  }
  // Exact decimal ties at the sixth digit: 123456.5, 1234565, 12345650, ...
  for (int e = 0; e <= 6; ++e) values.push_back(Bits(Scaled(1234565.0, e)));
  for (const double tie : {123456.5, 999999.5, 100000.5}) values.push_back(Bits(tie));
  // Powers of two, many of them ties or near ties in decimal.
  double power = 1.0;
  for (int k = 0; k <= 80; ++k, power *= 2.0) {
    values.push_back(Bits(power));
    values.push_back(Bits(1.0 / power));
  }
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) values.push_back(values[i] ^ 0x8000000000000000ull);
  return values;
}

std::uint64_t NextValue(Draws& draws, const std::vector<std::uint64_t>& hard) {
  switch (draws.Below(8)) {
    case 0:
    case 1: return hard[draws.Below(hard.size())];
    case 2: return draws.Word();  // any bit pattern: NaN payloads, subnormals
    case 3: {                     // six-digit decimals across every prefix
      // One draw a statement: the order of a call's arguments is the
      // compiler's choice (GCC's x86 targets take the last first, its
      // aarch64 target the first), and the corpus must not depend on it.
      const int exponent = static_cast<int>(draws.Below(70)) - 40;
      const double digits = static_cast<double>(draws.Below(1000000));
      return Bits(Scaled(digits, exponent));
    }
    default:  // measurement-like: a level and noise
      return Bits(2.5 + static_cast<double>(static_cast<std::int64_t>(draws.Below(2001)) - 1000) /
                            4096.0);
  }
}

std::size_t RunLength(Draws& draws) {
  switch (draws.Below(6)) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3 + draws.Below(8);
    case 3: return 200 + draws.Below(100);
    default: return draws.Below(300);
  }
}

void WriteBits(std::string& line, const double& value) {
  char hex[20];
  std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(Bits(value)));
  line += hex;
}

// The report's bytes, with line feeds and bytes outside printable ASCII
// written as escapes, so that every entry is one line.
void WriteText(std::string& line, const char* text) {
  line += " |";
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '\n') {
      line += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      line += escape;
    } else {
      line += static_cast<char>(byte);
    }
  }
  line += '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exactness_corpus PLUGIN OUTPUT\n");
    return 2;
  }
  const fpi_host::LoadedPlugin plugin = test_support::LoadPluginOrAbort(argv[1]);
  const fpi_host::PluginEntryPoints& entry = plugin.entry;
  const std::vector<std::uint64_t> hard = HardValues();
  Draws draws;
  std::string output;

  for (int i = 0; i < kRuns; ++i) {
    std::vector<double> samples(RunLength(draws));
    for (double& sample : samples) {
      const std::uint64_t bits = NextValue(draws, hard);
      std::memcpy(&sample, &bits, sizeof sample);
    }
    double record[FPI_RECORD_SIZE];
    const double* end = entry.execute(samples.data(), samples.data() + samples.size(), 0, record);
    output += "run " + std::to_string(i) + " " + std::to_string(samples.size());
    for (const double& value : record) WriteBits(output, value);
    WriteText(output, entry.format_text(record, end));
  }
  for (int i = 0; i < kRecords; ++i) {
    const std::uint64_t bits[FPI_RECORD_SIZE] = {NextValue(draws, hard), NextValue(draws, hard),
                                                 NextValue(draws, hard)};
    double record[FPI_RECORD_SIZE];
    std::memcpy(record, bits, sizeof record);
    output += "record " + std::to_string(i);
    for (const double& value : record) WriteBits(output, value);
    WriteText(output, entry.format_text(record, record + FPI_RECORD_SIZE));
  }

  std::ofstream file(argv[2], std::ios::binary);
  file << output;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
