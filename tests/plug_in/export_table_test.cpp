// The plug-in exports its entry points and nothing else: a stray C++ runtime
// or helper symbol in the dynamic symbol table could bind to a host's own
// symbols of the same name. The expected names are the build's export list,
// the one the linker was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_plugin.h"

#if defined(__has_include)
#if __has_include(<elf.h>)
#include <elf.h>
#define FPI_TEST_HAS_ELF_HEADER 1
#endif
#endif

namespace plug_in_test {
namespace {

// The build's export list, comma-separated.
std::set<std::string> EntryPoints() {
  std::set<std::string> names;
  std::istringstream list(FPI_TEST_ENTRY_POINTS);
  std::string name;
  while (std::getline(list, name, ',')) names.insert(name);
  return names;
}

TEST(ExportTable, EveryEntryPointResolvesByName) {
  ASSERT_EQ(EntryPoints().size(), 5u) << FPI_TEST_ENTRY_POINTS;
  for (const std::string& name : EntryPoints()) {
    EXPECT_NE(ExportedAddress(name.c_str()), nullptr) << name;
  }
}

#if defined(FPI_TEST_HAS_ELF_HEADER)

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <typename Header, typename Section, typename Symbol>
struct ElfLayout {
  using FileHeader = Header;
  using SectionHeader = Section;
  using SymbolEntry = Symbol;
};
using Elf32Layout = ElfLayout<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>;
using Elf64Layout = ElfLayout<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>;

// Copies a structure out of the file image, or nothing when it would reach
// past the end of the image.
template <typename T>
std::optional<T> ReadAt(const std::string& image, std::uint64_t offset) {
  if (offset > image.size() || image.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

std::string NameAt(const std::string& image, std::uint64_t table_offset, std::uint64_t table_size,
                   std::uint64_t name_offset) {
  if (name_offset >= table_size || table_offset + table_size > image.size()) return "<bad name>";
  const char* start = image.data() + table_offset + name_offset;
  return std::string(start, strnlen(start, table_size - name_offset));
}

// Names of the defined, non-local symbols of the dynamic symbol table: what
// the dynamic linker can bind to from outside. Nothing when the image is
// not a well-formed ELF file of this layout.
template <typename Layout>
std::optional<std::set<std::string>> DynamicExports(const std::string& image) {
  const auto header = ReadAt<typename Layout::FileHeader>(image, 0);
  if (!header) return std::nullopt;
  std::vector<typename Layout::SectionHeader> sections;
  for (std::uint64_t i = 0; i < header->e_shnum; ++i) {
    const auto section =
        ReadAt<typename Layout::SectionHeader>(image, header->e_shoff + i * header->e_shentsize);
    if (!section) return std::nullopt;
    sections.push_back(*section);
  }
  std::set<std::string> names;
  for (const auto& symbols : sections) {
    if (symbols.sh_type != SHT_DYNSYM) continue;
    if (symbols.sh_link >= sections.size() || symbols.sh_entsize == 0) return std::nullopt;
    const auto& strings = sections[symbols.sh_link];
    for (std::uint64_t offset = 0; offset + symbols.sh_entsize <= symbols.sh_size;
         offset += symbols.sh_entsize) {
      const auto symbol = ReadAt<typename Layout::SymbolEntry>(image, symbols.sh_offset + offset);
      if (!symbol) return std::nullopt;
      const bool defined = symbol->st_shndx != SHN_UNDEF;
      const bool visible_outside = ELF64_ST_BIND(symbol->st_info) != STB_LOCAL;
      if (defined && visible_outside) {
        names.insert(NameAt(image, strings.sh_offset, strings.sh_size, symbol->st_name));
      }
    }
  }
  return names;
}

bool HasThisMachinesByteOrder(const std::string& image) {
  const std::uint16_t probe = 1;
  unsigned char first_byte;
  std::memcpy(&first_byte, &probe, 1);
  const int native = first_byte == 1 ? ELFDATA2LSB : ELFDATA2MSB;
  return static_cast<unsigned char>(image[EI_DATA]) == native;
}

TEST(ExportTable, DynamicSymbolTableHoldsExactlyTheEntryPoints) {
  const std::string image = ReadFile(kPluginPath);
  ASSERT_FALSE(image.empty()) << "cannot read " << kPluginPath;
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
    GTEST_SKIP() << "the plug-in is not an ELF file";
  }
  ASSERT_TRUE(HasThisMachinesByteOrder(image));
  const unsigned char file_class = static_cast<unsigned char>(image[EI_CLASS]);
  const auto exports = file_class == ELFCLASS64 ? DynamicExports<Elf64Layout>(image)
                                                : DynamicExports<Elf32Layout>(image);
  ASSERT_TRUE(exports.has_value()) << "malformed ELF file " << kPluginPath;
  EXPECT_EQ(*exports, EntryPoints());
}

#endif  // FPI_TEST_HAS_ELF_HEADER

}  // namespace
}  // namespace plug_in_test
