// The decimal-text operations on arbitrary bytes, through the checks of
// test_support::CheckDecimalTextOperations. Any text: no crash and no read
// outside it (the fuzz build checks every std::string index), and nothing
// added but the zeros and the point a move needs. A text of the data model:
// every operation gives a text of the model whose number is the one plain
// decimal arithmetic expects, and a shift right then left, or left then
// right, gives back the number it began with.
//
// Input: the first byte is the count for ShiftPoint (as a signed byte; -128
// stands for the most negative 32-bit count), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "decimal_model.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto count_byte = static_cast<std::int8_t>(data[0]);
  const std::int32_t count = count_byte == std::numeric_limits<std::int8_t>::min()
                                 ? std::numeric_limits<std::int32_t>::min()
                                 : count_byte;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  FUZZ_CHECK_NO_FAILURE(test_support::CheckDecimalTextOperations(text, count));
  return 0;
}
