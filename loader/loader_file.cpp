#include "loader/loader_file.h"

#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// No loader is anywhere near this; a larger file is not one.
constexpr std::uintmax_t kLargestFile = 64u * 1024 * 1024;
constexpr std::uint64_t kLargestMemory = 1ull << 32;

}  // namespace

struct LoaderFile::Elf {
  ::Elf *handle = nullptr;
  Elf_Scn *symbols = nullptr;  // the last symbol table
  GElf_Shdr symbolHeader{};
  ~Elf() {
    if (handle) elf_end(handle);
  }
};

LoaderFile::LoaderFile() = default;
LoaderFile::~LoaderFile() = default;

int LoaderFile::Open(const std::filesystem::path &path) {
  elf_.reset();
  segments_.clear();
  storageSegment_ = 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kLargestFile) return loader_error::kFileNotAccessible;
  std::ifstream in(path, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return loader_error::kFileNotAccessible;
  if (elf_version(EV_CURRENT) == EV_NONE) return loader_error::kFileNotAccessible;

  auto elf = std::make_unique<Elf>();
  elf->handle = elf_memory(reinterpret_cast<char *>(bytes_.data()), bytes_.size());
  GElf_Ehdr header;
  if (!elf->handle || elf_kind(elf->handle) != ELF_K_ELF || gelf_getclass(elf->handle) == ELFCLASSNONE ||
      !gelf_getehdr(elf->handle, &header)) {
    return loader_error::kFileNotAccessible;
  }
  if (header.e_type != ET_EXEC) return loader_error::kNotExecutable;
  if (header.e_machine != EM_ARM) return loader_error::kNotArm;

  std::size_t count = 0;
  if (elf_getphdrnum(elf->handle, &count) != 0) return loader_error::kFileNotAccessible;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr segment;
    if (!gelf_getphdr(elf->handle, static_cast<int>(i), &segment) || segment.p_offset > bytes_.size() ||
        segment.p_filesz > bytes_.size() - segment.p_offset ||
        segment.p_vaddr > (std::uint64_t{1} << 32) - segment.p_filesz) {
      return loader_error::kFileNotAccessible;
    }
    segments_.push_back({segment.p_type, static_cast<std::uint32_t>(segment.p_vaddr),
                         std::span<const std::uint8_t>(bytes_.data() + segment.p_offset, segment.p_filesz)});
  }
  // The last symbol table counts. One whose entries have no size, or that lies outside the file,
  // is no table at all.
  for (Elf_Scn *section = nullptr; (section = elf_nextscn(elf->handle, section)) != nullptr;) {
    GElf_Shdr sectionHeader;
    if (!gelf_getshdr(section, &sectionHeader)) return loader_error::kFileNotAccessible;
    if (sectionHeader.sh_type != SHT_SYMTAB) continue;
    if (sectionHeader.sh_entsize == 0 || sectionHeader.sh_offset > bytes_.size() ||
        sectionHeader.sh_size > bytes_.size() - sectionHeader.sh_offset) {
      elf->symbols = nullptr;
      continue;
    }
    elf->symbols = section;
    elf->symbolHeader = sectionHeader;
  }
  elf_ = std::move(elf);
  return 0;
}

int LoaderFile::FindSymbol(std::string_view name, std::uint64_t *value, std::uint64_t *size) const {
  if (name.empty() || !elf_ || !elf_->symbols) return loader_error::kNoStorageInfo;
  Elf_Data *data = elf_getdata(elf_->symbols, nullptr);
  if (!data) return loader_error::kNoStorageInfo;
  const std::uint64_t count = elf_->symbolHeader.sh_size / elf_->symbolHeader.sh_entsize;
  for (std::uint64_t i = 0; i < count && i <= INT32_MAX; ++i) {
    GElf_Sym symbol;
    if (!gelf_getsym(data, static_cast<int>(i), &symbol)) break;
    const char *symbolName = elf_strptr(elf_->handle, elf_->symbolHeader.sh_link, symbol.st_name);
    if (!symbolName || name != symbolName) continue;
    if (value) *value = symbol.st_value;
    if (size) *size = symbol.st_size;
    return 0;
  }
  return loader_error::kNoStorageInfo;
}

int LoaderFile::ReadStorageInfo(StorageInfo &info) {
  info = StorageInfo{};
  std::uint64_t address = 0;
  if (FindSymbol("StorageInfo", &address) != 0) return loader_error::kNoStorageInfo;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const LoaderSegment &segment = segments_[i];
    if (segment.type != PT_LOAD || segment.address != address) continue;
    std::array<std::uint8_t, kStorageInfoSize> record{};
    std::copy_n(segment.bytes.begin(), std::min(segment.bytes.size(), record.size()), record.begin());
    info = StorageInfoFromBytes(record);
    storageSegment_ = i;
    // A table larger than the address space would drive the sector walks astray. Runs of empty
    // sectors are kept: the two-bank layouts number their second bank after such a run.
    std::uint64_t total = 0;
    for (const StorageSectorRun &run : info.sectors) total += std::uint64_t{run.count} * run.size;
    return total > kLargestMemory ? loader_error::kNoStorageInfo : 0;
  }
  // No segment holds the record: the file cannot tell what it serves, nor which segment to leave out.
  return loader_error::kNoStorageInfo;
}

const char *DeviceTypeName(std::uint16_t type) {
  static constexpr const char *kNames[] = {"MCU Flash", "Nand Flash",   "Nor Flash", "Static Ram", "Pseudo Static Ram",
                                           "PC Card",   "Spi Flash",    "I2c Flash", "SdRam",      "I2c Eeprom"};
  return type >= 1 && type <= std::size(kNames) ? kNames[type - 1] : "Unkown Device";
}

std::string FormatDeviceSize(std::uint32_t size) {
  char text[32];
  if (size >= 0x40000000u && (size & 0x3FFFFFFFu) == 0) {
    std::snprintf(text, sizeof text, "%uGBytes", size >> 30);
  } else if (size >= 0x100000u && (size & 0xFFFFFu) == 0) {
    std::snprintf(text, sizeof text, "%uMBytes", size >> 20);
  } else if (size >= 0x400u && (size & 0x3FFu) == 0) {
    std::snprintf(text, sizeof text, "%uKBytes", size >> 10);
  } else {
    std::snprintf(text, sizeof text, "%uBytes", size);
  }
  return text;
}
