// Loader files as the engine reads them: the shipped loaders, the broken files of the test tree,
// files cut short or lying about their tables, and the sector helpers over a record.
#include "loader/loader_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/sector_map.h"
#include "tests/support/temp_folder.h"

namespace {

const std::filesystem::path kBin = DRAVIL_BIN_DIR;
const std::filesystem::path kBroken = DRAVIL_BROKEN_LOADER_DIR;

struct FileCase {
  std::filesystem::path path;
  int open;     // Open's result
  int storage;  // ReadStorageInfo's, when Open passed
};

TEST(LoaderFile, OpensShippedLoadersAndRefusesBrokenOnesWithTheirErrors) {
  const FileCase cases[] = {
      {kBin / "FlashLoader" / "0x413.qxldr", 0, 0},
      {kBin / "FlashLoader" / "0x419_DB1M_On.qxldr", 0, 0},  // with its run of empty sectors
      {kBin / "ExternalLoader" / "SimBoard_SerialFlash.qxldr", 0, 0},
      {kBroken / "not_elf.qxldr", loader_error::kFileNotAccessible, 0},
      {kBroken / "relocatable.qxldr", loader_error::kNotExecutable, 0},
      {kBroken / "foreign_machine.qxldr", loader_error::kNotArm, 0},
      {kBroken / "stripped.qxldr", 0, loader_error::kNoStorageInfo},
      {kBroken / "no_storage_info.qxldr", 0, loader_error::kNoStorageInfo},
      {kBroken / "storage_info_inside_code.qxldr", 0, loader_error::kNoStorageInfo},
      {kBroken / "missing.qxldr", loader_error::kFileNotAccessible, 0},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    LoaderFile file;
    ASSERT_EQ(file.Open(c.path), c.open);
    if (c.open != 0) continue;
    StorageInfo info;
    EXPECT_EQ(file.ReadStorageInfo(info), c.storage);
  }

  LoaderFile file;
  ASSERT_EQ(file.Open(kBin / "FlashLoader" / "0x413.qxldr"), 0);
  std::uint64_t value = 0;
  EXPECT_EQ(file.FindSymbol("Init", &value), 0);
  EXPECT_EQ(value & 1, 1u);
  for (const char *near : {"init", "Init_", "Ini", ""}) EXPECT_EQ(file.FindSymbol(near, &value), 4) << near;
  StorageInfo info;
  ASSERT_EQ(file.ReadStorageInfo(info), 0);
  EXPECT_EQ(info.device_type, 1);
  EXPECT_EQ(file.Segment(file.StorageInfoSegment()).address, 0x0F000000u);
}

// Every prefix of a real loader, and the loader with bytes of its headers overwritten, is read
// without reading past its end: each either opens or is refused, and what opens reads sanely.
TEST(LoaderFile, CutOrDamagedFilesAreRefusedNotReadOutOfBounds) {
  std::ifstream in(kBin / "FlashLoader" / "0x413.qxldr", std::ios::binary);
  const std::vector<char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  TempFolder folder;
  const std::filesystem::path path = folder / "cut.qxldr";
  auto tryBytes = [&](const std::vector<char> &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    LoaderFile file;
    if (file.Open(path) != 0) return;
    StorageInfo info;
    file.ReadStorageInfo(info);
    std::uint64_t value = 0;
    file.FindSymbol("Write", &value);
    for (std::size_t i = 0; i < file.SegmentCount(); ++i) EXPECT_LE(file.Segment(i).bytes.size(), bytes.size());
  };
  for (std::size_t length = 0; length < whole.size(); length += 7) {
    tryBytes(std::vector<char>(whole.begin(), whole.begin() + static_cast<long>(length)));
  }
  for (std::size_t at = 0x18; at < 0x40; ++at) {  // offsets and counts of the ELF header
    std::vector<char> bytes = whole;
    bytes[at] = static_cast<char>(0xFF);
    tryBytes(bytes);
  }

  // A segment linked so high that its bytes would run past the top of memory is refused.
  auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, whole.data() + at, 4);
    return value;
  };
  const std::uint32_t phoff = word(0x1C);
  std::vector<char> high = whole;
  const std::uint32_t wrapping = 0xFFFFFFFFu - word(phoff + 16) + 2;  // first segment's p_filesz
  ASSERT_GT(word(phoff + 16), 1u);
  std::memcpy(high.data() + phoff + 8, &wrapping, 4);  // its p_vaddr
  std::ofstream(path, std::ios::binary).write(high.data(), static_cast<std::streamsize>(high.size()));
  LoaderFile file;
  EXPECT_EQ(file.Open(path), 3);
}

TEST(SectorMap, SectorsByAddressAndNumber) {
  StorageInfo info;
  info.start_address = 0x08000000;
  info.sectors = {{4, 0x4000}, {1, 0x10000}, {7, 0x20000}};
  struct Case {
    std::uint32_t address, sector;
  };
  for (const Case c : {Case{0x08000000, 0}, Case{0x08010000, 4}, Case{0x08020000, 5}, Case{0x080FFFFF, 11},
                       Case{0x08100000, 11}, Case{0x07FFFFFF, 11}}) {
    EXPECT_EQ(SectorIndexOf(c.address, info), c.sector) << std::hex << c.address;
  }
  EXPECT_EQ(SectorStart(5, info), 0x08020000u);
  EXPECT_EQ(SectorSizeOf(4, info), 0x10000u);
  EXPECT_EQ(SectorSizeOf(12, info), 0u) << "past the table";
  DeviceParameters device;
  EXPECT_EQ(SectorSizeAt(0x08030000, info, device), 0x20000u);

  // Huge counts are walked entry by entry, and a run of empty sectors is passed over.
  StorageInfo huge;
  huge.sectors = {{0xFFFFFFFF, 1}, {4, 0}, {1, 0x1000}};
  EXPECT_EQ(SectorIndexOf(0xFFFFFFFE, huge), 0xFFFFFFFEu);
  EXPECT_EQ(SectorStart(0xFFFFFFFF, huge), 0xFFFFFFFFu);

  // Two banks of a 1-Mbyte device: the third run is cut to 3 sectors.
  StorageInfo dual = info;
  dual.sectors = {{4, 0x4000}, {1, 0x10000}, {7, 0x20000}, {4, 0}, {4, 0x4000}};
  EXPECT_EQ(SectorStart(8, dual, true), 0x08080000u);
  EXPECT_EQ(dual.sectors[2].count, 3u);

  // A data-memory bank is one erase unit.
  DeviceParameters eeprom;
  eeprom.device_id = 0x436;
  eeprom.eeprom = {true, 0x08080000, 0x1800, 0x08081800, 0x1800};
  EXPECT_EQ(SectorSizeAt(0x08080010, info, eeprom), 0x1800u);
}

TEST(LoaderFile, SizeTextsAndTypeNames) {
  struct Case {
    std::uint32_t size;
    const char *text;
  };
  for (const Case c : {Case{0x40000000, "1GBytes"}, Case{0x04000000, "64MBytes"}, Case{0x180000, "1536KBytes"},
                       Case{0x10000, "64KBytes"}, Case{0x3FF, "1023Bytes"}, Case{0, "0Bytes"}}) {
    EXPECT_EQ(FormatDeviceSize(c.size), c.text) << c.size;
  }
  EXPECT_STREQ(DeviceTypeName(1), "MCU Flash");
  EXPECT_STREQ(DeviceTypeName(7), "Spi Flash");
  EXPECT_STREQ(DeviceTypeName(10), "I2c Eeprom");
  EXPECT_STREQ(DeviceTypeName(0), "Unkown Device");
  EXPECT_STREQ(DeviceTypeName(11), "Unkown Device");
}

}  // namespace
