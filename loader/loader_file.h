// A loader file (an ELF executable for the target's Arm core) as the loader engine reads it: the
// acceptance checks, the last symbol table, the StorageInfo record and the segments the engine
// copies to target RAM. One object serves one file; it holds the file's bytes while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/storage_info.h"

// The loader error numbers reading a file can give.
namespace loader_error {
inline constexpr int kFileNotAccessible = 3;  // missing, unreadable, not ELF, or malformed
inline constexpr int kNoStorageInfo = 4;      // no symbol, no segment at it, or a record that cannot be
inline constexpr int kNotExecutable = 7;      // ELF type other than ET_EXEC
inline constexpr int kNotArm = 8;             // machine other than EM_ARM
}  // namespace loader_error

struct LoaderSegment {
  std::uint32_t type = 0;     // PT_LOAD is 1
  std::uint32_t address = 0;  // where it was linked
  std::span<const std::uint8_t> bytes;  // its file bytes, inside the file
};

class LoaderFile {
 public:
  LoaderFile();
  ~LoaderFile();
  LoaderFile(const LoaderFile &) = delete;
  LoaderFile &operator=(const LoaderFile &) = delete;

  // Reads and checks the file: 0, or 3, 7 or 8. A file whose headers, sections or segments lie
  // outside it, or with a segment that would run past the top of the 4-Gbyte address space, is
  // refused with 3 rather than read out of bounds.
  int Open(const std::filesystem::path &path);
  // The symbol of exactly that name in the last symbol table: 0 with its value (and size), else 4.
  int FindSymbol(std::string_view name, std::uint64_t *value, std::uint64_t *size = nullptr) const;
  // The record at the first loadable segment that starts at the symbol "StorageInfo": 0, or 4
  // when there is no such symbol or segment, or when its sector table adds up to more than the
  // 4-Gbyte address space.
  int ReadStorageInfo(StorageInfo &info);
  // The segment that holds the record once ReadStorageInfo found it.
  std::size_t StorageInfoSegment() const { return storageSegment_; }

  std::size_t SegmentCount() const { return segments_.size(); }
  const LoaderSegment &Segment(std::size_t index) const { return segments_[index]; }

 private:
  struct Elf;
  std::unique_ptr<Elf> elf_;
  std::vector<std::uint8_t> bytes_;
  std::vector<LoaderSegment> segments_;
  std::size_t storageSegment_ = 0;
};

// The display name of a DeviceType: "MCU Flash", "Nor Flash", ... and "Unkown Device" for others.
const char *DeviceTypeName(std::uint16_t type);

// A memory size as the loader list shows it: the largest unit it is a whole multiple of
// ("%uGBytes", "%uMBytes", "%uKBytes", "%uBytes").
std::string FormatDeviceSize(std::uint32_t size);
