/*
 * Reads a NumPy .npy image held in memory, kept alive through a shared owner. OpenNpyArray checks
 * the magic, the version and the header length. It then pulls descr, fortran_order and shape out
 * of the header's dict literal with small text parsers, and checks that the samples the header
 * promises are present before building an NpyArray over the bytes after the header. Reading that
 * single array walks it column by column. Each run either points straight into the bytes, carrying
 * the owner with it, or is converted item by item through Element.
 */
#include "npy_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "display_text.h"
#include "mapped_file.h"

namespace fpi_host {
namespace {

constexpr std::string_view kMagic = "\x93NUMPY";

// What the header says of the array.
struct NpyLayout {
  char kind = 0;  // 'f', 'i' or 'u'
  std::size_t item_size = 0;
  bool big_endian = false;
  bool fortran_order = false;
  std::vector<std::uint64_t> shape;
};

// Strips spaces only: "  5 " gives "5", and text of spaces alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value of `key` in the header's dict literal: a string without its
// quotes, a tuple with its parentheses, or a word such as False. Python
// writes the keys in single quotes; other writers may use double ones.
std::string_view DictValue(std::string_view header, std::string_view key) {
  // A double-quoted key is looked for only when no single-quoted one is found. A key that is found
  // but has a malformed value ends the search with an empty result.
  for (const char quote : {'\'', '"'}) {
    const std::string quoted = quote + std::string(key) + quote;
    std::size_t at = header.find(quoted);
    if (at == std::string_view::npos) continue;
    at = header.find_first_not_of(' ', at + quoted.size());
    if (at == std::string_view::npos || header[at] != ':') return {};
    at = header.find_first_not_of(' ', at + 1);
    if (at == std::string_view::npos) return {};
    const char first = header[at];
    if (first == '\'' || first == '"') {
      const std::size_t end = header.find(first, at + 1);
      return end == std::string_view::npos ? std::string_view()
                                           : header.substr(at + 1, end - at - 1);
    }
    // A tuple runs through its closing parenthesis, which it keeps; a word runs to the next comma
    // or brace. For {'descr': '<f8', 'fortran_order': False, 'shape': (3, 2), } the values are
    // <f8, False and (3, 2).
    const std::size_t end = header.find_first_of(first == '(' ? ")" : ",}", at);
    if (end == std::string_view::npos) return {};
    return Trimmed(header.substr(at, end - at + (first == '(' ? 1 : 0)));
  }
  return {};
}

// The whole trimmed text must be digits: "12a", "", "-1" and any number past 2^64 - 1 all fail.
bool ReadNumber(std::string_view text, std::uint64_t& number) {
  text = Trimmed(text);
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "(3, 2)", "(5,)" or "()".
bool ReadShape(std::string_view tuple, std::vector<std::uint64_t>& shape) {
  if (tuple.size() < 2 || tuple.front() != '(' || tuple.back() != ')') return false;
  std::string_view rest = tuple.substr(1, tuple.size() - 2);
  // Each pass takes the text up to the next comma. "(5,)" yields 5 and then an empty rest, which
  // ends the loop, and "()" yields no dimensions. An empty item, as in "(,)", fails.
  while (!Trimmed(rest).empty()) {
    const std::size_t comma = rest.find(',');
    std::uint64_t size = 0;
    if (!ReadNumber(rest.substr(0, comma), size)) return false;
    shape.push_back(size);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return true;
}

// "<f8", ">i2", "|u1": byte order, kind, size.
bool ReadType(std::string_view descr, NpyLayout& layout) {
  std::uint64_t size = 0;
  if (descr.size() < 3 || !ReadNumber(descr.substr(2), size)) return false;
  const char order = descr[0];
  layout.kind = descr[1];
  layout.item_size = static_cast<std::size_t>(size);
  layout.big_endian = order == '>';
  const bool sized = layout.kind == 'f' ? size == 4 || size == 8
                                        : (layout.kind == 'i' || layout.kind == 'u') &&
                                              (size == 1 || size == 2 || size == 4 || size == 8);
  // '|' is allowed only for one-byte items; half floats such as "<f2" are refused.
  return sized && (order == '<' || order == '>' || (order == '|' && size == 1));
}

double Element(const unsigned char* bytes, const NpyLayout& layout) {
  const std::size_t size = layout.item_size;
  std::uint64_t bits = 0;
  // Bytes are gathered most significant first, so bits holds the item's value. A little-endian
  // "<i2" item FE FF is taken as FF, then FE, giving 0xFFFE.
  for (std::size_t i = 0; i < size; ++i)
    bits = (bits << 8) | bytes[layout.big_endian ? i : size - 1 - i];
  if (layout.kind == 'f') {
    if (size == 8) {
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    const auto narrow = static_cast<std::uint32_t>(bits);
    float value = 0;
    std::memcpy(&value, &narrow, sizeof value);
    return static_cast<double>(value);
  }
  const std::size_t width = 8 * size;
  if (layout.kind == 'u') return static_cast<double>(bits);
  // Sign extension for narrower signed items: 0xFFFE at width 16 has bit 15 set, so the bits above
  // are filled with ones, giving -2. 64-bit items need none, and shifting by 64 would be
  // undefined.
  if (width > 0 && width < 64 && (bits >> (width - 1)) != 0) bits |= ~std::uint64_t{0} << width;
  std::int64_t value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

class NpyArray final : public ArrayFile {
 public:
  NpyArray(const unsigned char* data, NpyLayout layout, std::shared_ptr<const void> owner)
      : data_(data), layout_(std::move(layout)), owner_(std::move(owner)) {
    const std::vector<std::uint64_t>& shape = layout_.shape;
    // A scalar (empty shape) is one row and one column; a one-dimensional array is one column of
    // shape[0] rows.
    const std::uint64_t rows = shape.empty() ? 1 : shape[0];
    const std::uint64_t columns = shape.size() < 2 ? 1 : shape[1];
    // A single row or column lies in one piece in either order.
    arrays_.push_back(MatrixArray("", rows, columns));
  }

  const std::vector<ArrayInfo>& Arrays() const override { return arrays_; }

  ReadOutcome ReadArray(std::size_t /*index*/, ReadTally& tally,
                        std::vector<SampleRun>& runs) override {
    const ArrayInfo& info = arrays_.front();
    const auto count = static_cast<std::size_t>(info.rows);
    const bool in_place =
        layout_.kind == 'f' && layout_.item_size == 8 && !layout_.big_endian && kLittleEndian;
    for (std::size_t column = 0; column < info.run_names.size(); ++column) {
      // Where the column starts, and how far apart its samples lie, in items.
      std::size_t first = column * count;
      std::size_t step = 1;
      // In row order, item (r, c) of n columns lies at r * n + c, so for shape (3, 2) column 1 is
      // items 1, 3 and 5. In column order it is items 3, 4 and 5.
      if (info.run_names.size() > 1 && !layout_.fortran_order) {
        first = column;
        step = info.run_names.size();
      }
      const unsigned char* const start = data_ + first * layout_.item_size;
      // The header's length can leave the samples at any offset, so a run points into the bytes
      // only when they fall on a double's alignment. The owner goes with the run so the bytes
      // outlive this object.
      if (in_place && step == 1 && reinterpret_cast<std::uintptr_t>(start) % alignof(double) == 0) {
        runs.emplace_back(info.run_names[column], reinterpret_cast<const double*>(start), count,
                          owner_);
      } else {
        std::vector<double> samples(count);
        for (std::size_t i = 0; i < count; ++i) {
          samples[i] = Element(start + i * step * layout_.item_size, layout_);
        }
        runs.emplace_back(info.run_names[column], std::move(samples));
      }
      tally.Add(count);
    }
    return ReadOutcome();
  }

 private:
  const unsigned char* data_;
  NpyLayout layout_;
  std::shared_ptr<const void> owner_;
  std::vector<ArrayInfo> arrays_;
};

}  // namespace

std::unique_ptr<ArrayFile> OpenNpyArray(std::string_view bytes, std::shared_ptr<const void> owner,
                                        const std::string& name, ReadOutcome& failure) {
  const auto fail = [&](const std::string& why) {
    failure = BadData(name + ": " + why);
    return nullptr;
  };
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  // Version 1 gives the header's length in two bytes, later ones in four.
  const std::size_t length_size = bytes.size() > 6 && byte(6) == 1 ? 2 : 4;
  if (bytes.substr(0, kMagic.size()) != kMagic || bytes.size() < 8 + length_size) {
    return fail("a NumPy .npy file cut short in its header");
  }
  if (byte(6) < 1 || byte(6) > 3) {
    return fail("a NumPy .npy file of version " + std::to_string(byte(6)) +
                ", which fpi_host does not read");
  }
  std::size_t header_size = 0;
  // The header length is little-endian, read from its highest byte down. Version 1 bytes 76 00
  // give 118, so the samples start at 8 + 2 + 118 = 128.
  for (std::size_t i = length_size; i-- > 0;) header_size = (header_size << 8) | byte(8 + i);
  const std::size_t data_offset = 8 + length_size + header_size;
  if (data_offset > bytes.size()) return fail("a NumPy .npy file cut short in its header");
  const std::string_view header = bytes.substr(8 + length_size, header_size);
  NpyLayout layout;
  const std::string_view descr = DictValue(header, "descr");
  const std::string_view order = DictValue(header, "fortran_order");
  if (descr.empty() || (order != "True" && order != "False") ||
      !ReadShape(DictValue(header, "shape"), layout.shape)) {
    return fail("a NumPy .npy file whose header cannot be read");
  }
  if (!ReadType(descr, layout)) {
    return fail("a NumPy array of '" + SafeInputText(descr) +
                "'; fpi_host reads floats and integers");
  }
  if (layout.shape.size() > 2) {
    return fail("a NumPy array of " + std::to_string(layout.shape.size()) +
                " dimensions; fpi_host reads one or two");
  }
  layout.fortran_order = order == "True";
  std::uint64_t count = 1;
  for (const std::uint64_t size : layout.shape) {
    // Refuses a shape whose item count times item size would pass 2^64 - 1, checking before each
    // multiplication. A zero dimension skips the check and makes the count zero.
    if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size / layout.item_size) {
      return fail("a NumPy .npy file whose header cannot be read");
    }
    count *= size;
  }
  const std::uint64_t promised = count * layout.item_size;
  // Bytes past the promised samples are allowed; only too few fail.
  if (promised > bytes.size() - data_offset) {
    return fail("cut short: its header promises " + std::to_string(promised) +
                " bytes of samples, " + std::to_string(bytes.size() - data_offset) + " follow");
  }
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data()) + data_offset;
  return std::make_unique<NpyArray>(data, std::move(layout), std::move(owner));
}

}  // namespace fpi_host
