#include "tests/sim/loader/loader_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace loadertest {

namespace {

// Owns the descriptor and the libelf handle of one file.
class ElfFile {
 public:
  explicit ElfFile(const std::filesystem::path &path) {
    if (elf_version(EV_CURRENT) == EV_NONE) return;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) elf_ = elf_begin(fd_, ELF_C_READ, nullptr);
  }
  ~ElfFile() {
    if (elf_) elf_end(elf_);
    if (fd_ >= 0) close(fd_);
  }
  ElfFile(const ElfFile &) = delete;
  ElfFile &operator=(const ElfFile &) = delete;
  Elf *Get() const { return elf_; }

 private:
  int fd_ = -1;
  Elf *elf_ = nullptr;
};

bool Fail(LoaderFileError &error, int number, std::string message) {
  error.number = number;
  error.message = std::move(message);
  return false;
}

// The value of the first symbol of the last symbol table whose name is exactly name.
std::optional<std::uint64_t> FindSymbol(Elf *elf, const std::string &name) {
  Elf_Scn *table = nullptr;
  GElf_Shdr tableHeader{};
  for (Elf_Scn *section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) && header.sh_type == SHT_SYMTAB) {
      table = section;
      tableHeader = header;
    }
  }
  if (!table || tableHeader.sh_entsize == 0) return std::nullopt;
  Elf_Data *data = elf_getdata(table, nullptr);
  if (!data) return std::nullopt;
  const std::uint64_t count = tableHeader.sh_size / tableHeader.sh_entsize;
  for (std::uint64_t i = 0; i < count; ++i) {
    GElf_Sym symbol;
    if (!gelf_getsym(data, static_cast<int>(i), &symbol)) break;
    const char *symbolName = elf_strptr(elf, tableHeader.sh_link, symbol.st_name);
    if (symbolName && name == symbolName) return symbol.st_value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> LoaderImage::Function(const std::string &name) const {
  const auto it = functions.find(name);
  if (it == functions.end()) return std::nullopt;
  return it->second;
}

std::uint32_t LoaderImage::CopiedSize() const {
  std::uint32_t size = 0;
  for (const LoadSegment &s : copied) size += static_cast<std::uint32_t>(s.bytes.size());
  return size;
}

bool ReadLoaderImage(const std::filesystem::path &file, LoaderImage &image, LoaderFileError &error) {
  image = LoaderImage{};
  error = LoaderFileError{};
  const ElfFile handle(file);
  Elf *elf = handle.Get();
  if (!elf || elf_kind(elf) != ELF_K_ELF || gelf_getclass(elf) == ELFCLASSNONE)
    return Fail(error, kFileNotAccessible, file.string() + ": not an accessible ELF file");
  GElf_Ehdr header;
  if (!gelf_getehdr(elf, &header)) return Fail(error, kFileNotAccessible, file.string() + ": no ELF header");
  if (header.e_type != ET_EXEC)
    return Fail(error, kNotExecutable, file.string() + ": ELF type " + std::to_string(header.e_type) + ", not ET_EXEC");
  if (header.e_machine != EM_ARM)
    return Fail(error, kNotArm, file.string() + ": machine " + std::to_string(header.e_machine) + ", not EM_ARM");

  std::size_t fileSize = 0;
  const auto *raw = reinterpret_cast<const std::uint8_t *>(elf_rawfile(elf, &fileSize));
  std::size_t segmentCount = 0;
  if (!raw || elf_getphdrnum(elf, &segmentCount) != 0)
    return Fail(error, kFileNotAccessible, file.string() + ": program headers unreadable");
  std::vector<GElf_Phdr> segments(segmentCount);
  for (std::size_t i = 0; i < segmentCount; ++i) {
    if (!gelf_getphdr(elf, static_cast<int>(i), &segments[i]) ||
        segments[i].p_offset + segments[i].p_filesz > fileSize)
      return Fail(error, kFileNotAccessible,
                  file.string() + ": segment " + std::to_string(i) + " lies outside the file");
  }

  // The record comes from the first loadable segment that starts at the symbol; without one it
  // stays all zero and segment 0 counts as the record's segment.
  const std::optional<std::uint64_t> storage = FindSymbol(elf, "StorageInfo");
  if (!storage) return Fail(error, kNoStorageInfo, file.string() + ": no symbol StorageInfo");
  std::array<std::uint8_t, kStorageInfoSize> record{};
  for (std::size_t i = 0; i < segmentCount; ++i) {
    if (segments[i].p_type == PT_LOAD && segments[i].p_vaddr == *storage) {
      const std::size_t n = std::min<std::size_t>(kStorageInfoSize, segments[i].p_filesz);
      std::memcpy(record.data(), raw + segments[i].p_offset, n);
      image.storageSegment = i;
      break;
    }
  }
  image.storage = StorageInfoFromBytes(record);

  for (const char *name : kLoaderFunctions) {
    if (const std::optional<std::uint64_t> value = FindSymbol(elf, name))
      image.functions[name] = static_cast<std::uint32_t>(*value);
  }
  const std::uint16_t type = image.storage.device_type;
  const bool writable = type == 1 || type == 2 || type == 3 || type == 7 || type == 8;
  if (!image.Function("Init")) return Fail(error, kMandatoryFunctionMissing, file.string() + ": no function Init");
  if (writable && (!image.Function("Write") || !image.Function("SectorErase")))
    return Fail(error, kMandatoryFunctionMissing, file.string() + ": Write or SectorErase missing");

  for (std::size_t i = 0; i < segmentCount; ++i) {
    if (segments[i].p_type != PT_LOAD || i == image.storageSegment) continue;
    const std::uint8_t *begin = raw + segments[i].p_offset;
    image.copied.push_back({static_cast<std::uint32_t>(segments[i].p_vaddr), {begin, begin + segments[i].p_filesz}});
  }
  return true;
}

}  // namespace loadertest
