// The rows of the sector erase dialog: flash sectors and pages as the device and its loader's
// table give them, the data-memory banks, and the sectors of an external memory.
#include "flash/sector_erase_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;

StorageInfo Table(std::uint32_t start, std::vector<StorageSectorRun> runs) {
  StorageInfo info;
  info.start_address = start;
  for (const StorageSectorRun &run : runs) info.device_size += run.count * run.size;
  info.sectors = std::move(runs);
  return info;
}

DeviceParameters Device(std::uint32_t idWord, std::uint32_t fs, const RowInputs &inputs = {}) {
  DeviceParameters p;
  p.id_word = idWord;
  p.identified = true;
  p.flash_size = fs;
  p.flash_size_device = idWord & 0xFFF;
  return ApplyDeviceRow(p, inputs);
}

SectorEraseRow Row(const char *label, std::uint32_t number, std::uint32_t address, const char *start,
                   const char *size, EraseRowKind kind = EraseRowKind::kSector) {
  return {kind, label, start, size, number, address};
}

// A bank of the sector devices: four small sectors, one of 64 Kbytes, then big ones of 128.
std::vector<StorageSectorRun> Bank(std::uint32_t big) { return {{4, 16 * KB}, {1, 64 * KB}, {big, 128 * KB}}; }

TEST(SectorEraseRows, SectorsOfTheLoadersTable) {
  const std::vector<SectorEraseRow> rows =
      FlashEraseRows(Device(0x413, 1024), Table(0x08000000, Bank(7)), false, false);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], Row("Sector 0", 0, 0x08000000, "0x08000000", "16 K"));
  EXPECT_EQ(rows[4], Row("Sector 4", 4, 0x08010000, "0x08010000", "64 K"));
  EXPECT_EQ(rows[11], Row("Sector 11", 11, 0x080E0000, "0x080E0000", "128 K"));
}

TEST(SectorEraseRows, PagesOfAPageDevice) {
  // 0x436 has pages of 256 bytes and both data-memory banks after them.
  const DeviceParameters device = Device(0x436, 384);
  const std::vector<SectorEraseRow> rows = FlashEraseRows(device, Table(0x08000000, {{1536, 256}}), false, false);
  ASSERT_EQ(rows.size(), 1536u + 2);
  EXPECT_EQ(rows[1], Row("Page 1", 1, 0x08000100, "0x08000100", "0.25 K"));
  EXPECT_EQ(rows[1535], Row("Page 1535", 1535, 0x0805FF00, "0x0805FF00", "0.25 K"));
  EXPECT_EQ(rows[1536], Row("Data Memory (Bank1)", 1, 0x08080000, "0x08080000", "6 K", EraseRowKind::kDataBank1));
  EXPECT_EQ(rows[1537], Row("Data Memory (Bank2)", 2, 0x08081800, "0x08081800", "6 K", EraseRowKind::kDataBank2));
}

TEST(SectorEraseRows, DataMemoryBanksOf0x447) {
  const StorageInfo info = Table(0x08000000, {{1024, 128}});
  // With 64 Kbytes of flash only the second bank exists, and it follows the pages directly.
  const std::vector<SectorEraseRow> small = FlashEraseRows(Device(0x447, 64), info, false, false);
  ASSERT_EQ(small.size(), 512u + 1);
  EXPECT_EQ(small[512], Row("Data Memory (Bank2)", 2, 0x08080C00, "0x08080C00", "3 K", EraseRowKind::kDataBank2));
  const std::vector<SectorEraseRow> big = FlashEraseRows(Device(0x447, 128), info, false, false);
  ASSERT_EQ(big.size(), 1024u + 2);
  EXPECT_EQ(big[1024].kind, EraseRowKind::kDataBank1);
  EXPECT_EQ(big[1025].kind, EraseRowKind::kDataBank2);
}

TEST(SectorEraseRows, DualBankOneMbyteNumbersTheSecondBankFrom12) {
  const RowInputs twoBanks{.read_protection_level = 0, .dual_bank_option = 0, .option_control = 1u << 30};
  const DeviceParameters device = Device(0x419, 1024, twoBanks);
  ASSERT_EQ(device.page_count, 16u);
  // The loader's table as the program numbers it: sectors 8 to 11 are empty, after the first
  // bank's three big sectors once the third run is cut to 3.
  std::vector<StorageSectorRun> runs = Bank(7);
  runs.push_back({4, 0});
  for (const StorageSectorRun &run : Bank(3)) runs.push_back(run);
  const std::vector<SectorEraseRow> rows = FlashEraseRows(device, Table(0x08000000, runs), false, true);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[7], Row("Sector 7", 7, 0x08060000, "0x08060000", "128 K"));
  EXPECT_EQ(rows[8], Row("Sector 12", 12, 0x08080000, "0x08080000", "16 K"));
  EXPECT_EQ(rows[12], Row("Sector 16", 16, 0x08090000, "0x08090000", "64 K"));
  EXPECT_EQ(rows[15], Row("Sector 19", 19, 0x080E0000, "0x080E0000", "128 K"));
}

TEST(SectorEraseRows, Device0x470FollowsItsBankMode) {
  const StorageInfo info = Table(0x08000000, {{256, 8 * KB}});
  const std::vector<SectorEraseRow> two =
      FlashEraseRows(Device(0x470, 2048, {.option_register = 1u << 22}), info, true, false);
  ASSERT_EQ(two.size(), 512u);
  EXPECT_EQ(two[1], Row("Page 1", 1, 0x08001000, "0x08001000", "4 K"));
  EXPECT_EQ(two[511].address, 0x081FF000u);
  // Bit 30 gives the device 4-Kbyte pages, but the rows follow the bank mode the dialog was given.
  const DeviceParameters quarter = Device(0x470, 2048, {.option_register = 1u << 30});
  ASSERT_EQ(quarter.page_count, 512u);
  const std::vector<SectorEraseRow> one = FlashEraseRows(quarter, info, false, false);
  ASSERT_EQ(one.size(), 256u);
  EXPECT_EQ(one[1], Row("Page 1", 1, 0x08002000, "0x08002000", "8 K"));
  // An unknown flash size shows no rows.
  EXPECT_TRUE(FlashEraseRows(Device(0x470, kFlashSizeUnknown), info, true, false).empty());
  EXPECT_TRUE(FlashEraseRows(Device(0x470, kFlashSizeUnreadable), info, false, false).empty());
}

TEST(SectorEraseRows, Device0x451InSingleBankMode) {
  const DeviceParameters twoBanks = Device(0x451, 2048, {.option_control = 0});
  ASSERT_EQ(twoBanks.page_count, 24u);
  EXPECT_EQ(FlashEraseRows(twoBanks, Table(0x08000000, Bank(7)), false, false).size(), 24u);
  EXPECT_EQ(FlashEraseRows(twoBanks, Table(0x08000000, Bank(7)), true, false).size(), 12u);
}

TEST(SectorEraseRows, ExternalMemorySectors) {
  // More than three runs, so that the on-chip dual-bank cut of the third run would show.
  const StorageInfo info = Table(0x90000000, {{2, 4 * KB}, {1, 1 * MB}, {5, 64 * KB}, {2, 2 * MB}});
  const std::vector<SectorEraseRow> rows = ExternalEraseRows(info);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], Row("Sector 0", 0, 0x90000000, "0x90000000", "4 K"));
  EXPECT_EQ(rows[2], Row("Sector 2", 2, 0x90002000, "0x90002000", "1024 K"));
  EXPECT_EQ(rows[7], Row("Sector 7", 7, 0x90142000, "0x90142000", "64 K"));
  EXPECT_EQ(rows[9], Row("Sector 9", 9, 0x90352000, "0x90352000", "2 M"));
}

TEST(SectorEraseRows, HugeTablesAreCut) {
  const std::vector<SectorEraseRow> external =
      ExternalEraseRows(Table(0x90000000, {{0xFFFFFFFF, 4 * KB}, {5, 4 * KB}}));
  ASSERT_EQ(external.size(), kMaxEraseRows);
  EXPECT_EQ(external.back(), Row("Sector 65535", 65535, 0x9FFFF000, "0x9FFFF000", "4 K"));

  // Sectors past 4 Gbytes wrap in the shown address rather than in the sum.
  const std::vector<SectorEraseRow> wrapping = ExternalEraseRows(Table(0x90000000, {{2, 0x80000000}}));
  ASSERT_EQ(wrapping.size(), 2u);
  EXPECT_EQ(wrapping[1].start, "0x10000000");
  EXPECT_EQ(wrapping[1].size, "2048 M");

  DeviceParameters device = Device(0x413, 1024);
  device.page_count = 0xFFFFFFFF;
  EXPECT_EQ(FlashEraseRows(device, Table(0x08000000, Bank(7)), false, false).size(), kMaxEraseRows);
}

}  // namespace
