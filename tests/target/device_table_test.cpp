#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "target/device_identity.h"
#include "target/device_parameters.h"
#include "target/device_table.h"

namespace {

// Serves as a mask with every bit set, as the content of erased flash and as an option register
// with each bit on.
constexpr uint32_t kAll = 0xFFFFFFFF;

// Identifies the device of id_word on top of previous, with the flash size held for that device.
DeviceParameters Identify(const DeviceParameters &previous, uint32_t id_word, uint32_t fs,
                          const RowInputs &inputs = {}) {
  // Works on a copy, so the caller can still compare with the parameters it passed in.
  DeviceParameters p = previous;
  p.id_word = id_word;
  // The upper half of the word is the revision: 0x10000440 gives 0x1000.
  p.revision_id = id_word >> 16;
  p.identified = true;
  p.flash_size = fs;
  // Names the owner of flash_size. If it differed from the new ID, the row would treat the size as
  // unknown.
  p.flash_size_device = id_word & 0xFFF;
  // Has to come last, because the row rules derive page counts, masks and loader from the fields
  // set above.
  return ApplyDeviceRow(p, inputs);
}

// One device with its inputs and the parameters expected from them. inputs holds the register
// values a row may consult; {} leaves them at their defaults. Sizes are in bytes except fs, which
// is in Kbytes.
struct RowCase {
  uint32_t id_word;
  uint32_t fs;
  RowInputs inputs;
  uint32_t page_size, page_count, group, split, ram_size, wrp_mask, user_mask;
  const char *loader;
  uint32_t area_mask, bank_size, voltage, otp_start, otp_end, sectors, eeprom_size, erased;
};

// The devices the simulator models.
const RowCase kRowCases[] = {
    {0x413, 1024, {}, 16384, 12, 1, 0, 131072, 0xFFF, 0x3B, "0x413.qxldr", 0, 0, 2, 0x1FFF7800, 0x1FFF7A10, 24, 0, kAll},
    {0x419, 2048, {}, 16384, 24, 1, 0, 196608, 0xFFFFFF, 0xBF, "0x419.qxldr", 0, 0, 2, 0x1FFF7800, 0x1FFF7A10, 24, 0, kAll},
    {0x451, 2048, {.option_control = 1u << 29}, 16384, 12, 1, 0, 524288, 0xFFF, 0xFF, "0x451.qxldr", 0, 0, 2, 0x1FF0F000, 0x1FF0F400, 24, 0, kAll},
    {0x415, 1024, {}, 2048, 512, 1, 0, 98304, 0xFFFF, 0x7FFF, "0x415.qxldr", 0xFFFF, 0x80000, 3, 0x1FFF7000, 0x1FFF7400, 0, 0, kAll},
    {0x470, 2048, {.option_register = 0}, 8192, 256, 1, 0, 196608, 0xFFFF, 0x7FFF, "0x470.qxldr", 0x1FFFF, 0x100000, 3, 0x1FFF7000, 0x1FFF7400, 0, 0, kAll},
    {0x460, 128, {}, 2048, 64, 1, 0, 36864, 0xFFFF, 0x7FFF, "0x460.qxldr", 0xFF, 0, 3, 0x1FFF7000, 0x1FFF7400, 0, 0, kAll},
    {0x436, 384, {}, 256, 1536, 16, 0, 49152, 0, 0xFF, "0x436.qxldr", 0, 0, 0, 0, 0, 0, 6144, 0},
    {0x417, 64, {}, 128, 512, 32, 0, 8192, 0, 0x807F, "0x417.qxldr", 0, 0, 0, 0, 0, 0, 2048, 0},
    {0x410, 64, {}, 1024, 128, 4, 0, 10240, kAll, 0x07, "0x410.qxldr", 0, 0, 0, 0, 0, 0, 0, kAll},
    {0x422, 256, {}, 2048, 128, 2, 61, 40960, kAll, 0x77, "0x422.qxldr", 0, 0, 0, 0, 0, 0, 0, kAll},
    {0x10000440, 64, {}, 1024, 64, 4, 0, 8192, 0xFFFF, 0x37, "0x440.qxldr", 0, 0, 0, 0, 0, 0, 0, kAll},
    {0x20000440, 64, {}, 1024, 64, 4, 0, 8192, 0xFFFF, 0x77, "0x440.qxldr", 0, 0, 0, 0, 0, 0, 0, kAll},
    {0x9A8, 128, {}, 1024, 128, 4, 0, 8192, kAll, 0, "0x9A8.qxldr", 0, 0, 0, 0, 0, 0, 0, kAll},
    {0x495, 1024, {}, 4096, 256, 1, 0, 196608, 0xFFFF, 0x0F8F7FFF, "0x495.qxldr", 0x1FF, 0, 3, 0x1FFF7000, 0x1FFF7400, 0, 0, kAll},
    {0x450, 2048, {}, 131072, 16, 1, 0, 524288, 0xFFFF, 0xFF, "0x450.qxldr", 0xFFF, 0, 2, 0x1FF0F000, 0x1FF0F410, 0, 0, kAll},
};

TEST(DeviceTable, SimulatedDevicesFillTheirParameters) {
  for (const RowCase &c : kRowCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "ID word 0x" << c.id_word);
    const DeviceParameters p = Identify(DeviceParameters{}, c.id_word, c.fs, c.inputs);
    // The revision is dropped here, so 0x10000440 and 0x20000440 share the row of 0x440. They
    // still differ in user_option_mask, 0x37 against 0x77.
    EXPECT_EQ(p.device_id, c.id_word & 0xFFF);
    EXPECT_EQ(p.page_size, c.page_size);
    EXPECT_EQ(p.page_count, c.page_count);
    EXPECT_EQ(p.wrp_group_size, c.group);
    EXPECT_EQ(p.wrp_split_page, c.split);
    EXPECT_EQ(p.ram_size, c.ram_size);
    EXPECT_EQ(p.wrp_mask, c.wrp_mask);
    EXPECT_EQ(p.user_option_mask, c.user_mask);
    EXPECT_EQ(p.loader_file, c.loader);
    EXPECT_EQ(p.area_mask, c.area_mask);
    EXPECT_EQ(p.bank_size, c.bank_size);
    EXPECT_EQ(p.voltage_range, c.voltage);
    EXPECT_EQ(p.otp_start, c.otp_start);
    EXPECT_EQ(p.otp_end, c.otp_end);
    EXPECT_EQ(p.sector_count, c.sectors);
    EXPECT_EQ(p.eeprom.size, c.eeprom_size);
    // Holds for the devices listed here, but not in general: 0x447 with 64 Kbytes has EEPROM
    // although its first area has size 0.
    EXPECT_EQ(p.eeprom.present, c.eeprom_size != 0);
    EXPECT_EQ(p.erased_value, c.erased);
    EXPECT_EQ(p.flash_base, 0x08000000u);
    EXPECT_EQ(p.ram_base, (c.id_word & 0xFFF) == 0x450 ? 0x24000000u : 0x20000000u);
    EXPECT_EQ(p.access_port_count, (c.id_word & 0xFFF) == 0x495 ? 2u : 1u);
  }
}

// Compares addresses, not contents: the lookup must return the very row it was asked for. Two rows
// with the same ID could not both pass, and a row that the lookup misses fails as well.
TEST(DeviceTable, RowsAreSortedAndFindable) {
  for (const DeviceRow &row : DeviceRows()) {
    ASSERT_EQ(FindDeviceRow(row.id), &row);
    EXPECT_NE(row.loader_file, nullptr);
  }
  EXPECT_EQ(FindDeviceRow(0x10006413)->id, 0x413);  // revision bits are ignored
  EXPECT_EQ(FindDeviceRow(0x469), nullptr);
  EXPECT_EQ(FindDeviceRow(0), nullptr);
}

// Sector sizes are in Kbytes. List A has 24 entries, and index 12 is back at 16 where the second
// group of 12 starts. The row copies its list into sector_sizes: 0x449 gets the 8 sectors of list
// B even with 2048 Kbytes given.
TEST(DeviceTable, SectorLists) {
  const auto a = SectorSizes(SectorList::kA);
  ASSERT_EQ(a.size(), 24u);
  EXPECT_EQ(a[4], 64u);
  EXPECT_EQ(a[12], 16u);
  EXPECT_EQ(a[23], 128u);
  const auto b = SectorSizes(SectorList::kB);
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b[0], 32u);
  EXPECT_EQ(b[7], 256u);
  const auto c = SectorSizes(SectorList::kC);
  ASSERT_EQ(c.size(), 16u);
  EXPECT_EQ(c[5], 128u);
  EXPECT_EQ(c[15], 128u);
  EXPECT_TRUE(SectorSizes(SectorList::kNone).empty());

  const DeviceParameters p449 = Identify({}, 0x449, 2048);
  EXPECT_EQ(p449.sector_count, 8u);
  EXPECT_EQ(p449.sector_sizes[5], 256u);
  const DeviceParameters p463 = Identify({}, 0x463, 2048);
  EXPECT_EQ(p463.sector_count, 16u);
  EXPECT_EQ(p463.optcr_keep_mask, 0x10u);
  EXPECT_EQ(p463.otp_end, 0x1FFF7A10u);
  // The OTP area of 0x421 ends 16 bytes below that of 0x463.
  EXPECT_EQ(Identify({}, 0x421, 512).otp_end, 0x1FFF7A00u);
}

// rdp is the read protection level, with -1 for a level that is not known. bank_option and
// option_control are the raw register words whose bits choose the layout.
struct DualBankCase {
  uint32_t id;
  uint32_t fs;
  int rdp;
  uint32_t bank_option;
  uint32_t option_control;
  uint32_t page_count;
  const char *loader;
};

// 0x419 counts as dual-bank capable with level 0 and bit 15 of bank_option clear. Then bit 30 of
// option_control chooses: set gives 16 pages and the DB1M loader, clear gives 12 pages and the
// loader of 0x413. When not capable, bit 30 is ignored and the size decides, 24 pages for 2048
// Kbytes and 12 for 1024.
TEST(DeviceTable, DualBankDevicesChooseTheirLoader) {
  const DualBankCase cases[] = {
      {0x419, 2048, 1, 0, kAll, 24, "0x419.qxldr"},                     // read-protected
      {0x419, 1024, -1, 0, kAll, 12, "0x419.qxldr"},                    // level unknown
      {0x419, 2048, 0, 1u << 15, kAll, 24, "0x419.qxldr"},              // not dual-bank capable
      {0x419, 2048, 0, 0, 0, 12, "0x413.qxldr"},                        // capable, mode off
      {0x419, 2048, 0, 0, 1u << 30, 16, "0x419_DB1M_On.qxldr"},         // capable, mode on
      {0x434, 2048, 0, 0, 0, 12, "0x413.qxldr"},
      {0x434, 2048, 0, 0, 1u << 30, 16, "0x434_DB1M_On.qxldr"},
      {0x434, 1024, 2, 0, 1u << 30, 12, "0x434.qxldr"},
  };
  for (const DualBankCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " rdp " << c.rdp << " optcr " << c.option_control);
    RowInputs in;
    in.read_protection_level = c.rdp;
    in.dual_bank_option = c.bank_option;
    in.option_control = c.option_control;
    const DeviceParameters p = Identify({}, c.id, c.fs, in);
    EXPECT_EQ(p.page_count, c.page_count);
    EXPECT_EQ(p.loader_file, c.loader);
  }

  // For 0x451 bit 29 decides. Clear, as here, it gives 24 pages in write-protection groups of 2
  // and the DB_On loader; set, it gives the 12 pages expected in kRowCases.
  RowInputs single;
  single.option_control = 0;
  const DeviceParameters p451 = Identify({}, 0x451, 2048, single);
  EXPECT_EQ(p451.page_count, 24u);
  EXPECT_EQ(p451.wrp_group_size, 2u);
  EXPECT_EQ(p451.loader_file, "0x451_DB_On.qxldr");
}

// The counts for 0x411 and 0x423 fit four sectors of 16 Kbytes, one of 64 and the rest of 128: 128
// Kbytes end after 5 sectors, 256 after 6, and each further 256 add two. 0x447 has 128-byte pages,
// so 128 Kbytes make 1024; a size of 0 or unknown falls back to 1536.
TEST(DeviceTable, FlashSizeDependentRows) {
  struct Case {
    uint32_t id, fs, page_count;
  } const counts[] = {
      {0x411, 256, 6}, {0x411, 512, 8}, {0x411, 768, 10}, {0x411, 1024, 12}, {0x413, 512, 8},
      {0x423, 128, 5}, {0x423, 256, 6}, {0x435, 256, 128}, {0x462, 512, 256},
      {0x447, 128, 1024}, {0x447, 0, 1536}, {0x447, 0xFFF, 1536}, {0x447, 0xFFFF, 1536},
      {0x415, 0xFFFF, 0x7FFF},  // an unknown size gives what it gives
  };
  for (const Case &c : counts) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " FS " << std::dec << c.fs);
    EXPECT_EQ(Identify({}, c.id, c.fs).page_count, c.page_count);
  }

  // A bank is half the flash, hence Kbytes times 512. The mask plus one, times 8, gives the bank
  // size: for 256 Kbytes 0x4000 * 8 = 0x20000 = 256 * 512.
  const uint32_t area415[][2] = {{256, 0x3FFF}, {512, 0x7FFF}, {1024, 0xFFFF}};
  for (const auto &c : area415) {
    const DeviceParameters p = Identify({}, 0x415, c[0]);
    EXPECT_EQ(p.area_mask, c[1]);
    EXPECT_EQ(p.bank_size, c[0] * 512);
  }

  // With 256 Kbytes, 0x436 takes the loader of 0x427 and less RAM, 16384 bytes instead of the
  // 49152 it has with 384 Kbytes. Its 256-byte pages then number 1024.
  const DeviceParameters small436 = Identify({}, 0x436, 256);
  EXPECT_EQ(small436.loader_file, "0x427.qxldr");
  EXPECT_EQ(small436.page_count, 1024u);
  EXPECT_EQ(small436.ram_size, 16384u);
  EXPECT_EQ(small436.eeprom.second_base, 0x08081800u);
  EXPECT_EQ(small436.eeprom.second_size, 6144u);

  // The smallest 0x447 has just the second EEPROM area, so present is true while base and size are
  // 0. Code that uses the EEPROM must look at both areas.
  const DeviceParameters e64 = Identify({}, 0x447, 64);
  EXPECT_TRUE(e64.eeprom.present);
  EXPECT_EQ(e64.eeprom.base, 0u);
  EXPECT_EQ(e64.eeprom.size, 0u);
  EXPECT_EQ(e64.eeprom.second_base, 0x08080C00u);
  EXPECT_EQ(e64.eeprom.second_size, 3072u);
  EXPECT_EQ(e64.wrp_mask, 0u);
  const DeviceParameters e128 = Identify({}, 0x447, 128);
  // The first area ends where the second starts: 0x08080000 + 3072 is 0x08080C00.
  EXPECT_EQ(e128.eeprom.base, 0x08080000u);
  EXPECT_EQ(e128.eeprom.size, 3072u);
  EXPECT_EQ(e128.eeprom.second_size, 3072u);

  // The revision in the upper half changes the mask: 0x2000 adds bit 6 to that of 0x1000.
  EXPECT_EQ(Identify({}, 0x10000432, 128).user_option_mask, 0xB7u);
  EXPECT_EQ(Identify({}, 0x20000432, 128).user_option_mask, 0xF7u);
  EXPECT_EQ(Identify({}, 0x430, 1024).bank_size, 0x80000u);
}

TEST(DeviceTable, Device470PagesAndAreaUnit) {
  struct Case {
    uint32_t fs, option, unit_word;
    uint32_t page_size, page_count, area_unit, area_mask;
  } const cases[] = {
      {1024, 0, 0, 8192, 128, 8, 0xFFFF},
      {1024, 1u << 22, 0, 4096, 256, 8, 0xFFFF},
      {1024, 1u << 30, 3u << 24, 4096, 256, 22, 0xFFFF},
      {512, 1u << 31, 1u << 24, 4096, 128, 8, 0x7FFF},  // one of the two bits only
      {256, 0, 3u << 24, 8192, 32, 22, 0x3FFF},
      {2048, 0, 3u << 24, 8192, 256, 8, 0x1FFFF},       // always 8 with 2 Mbytes
      {128, 0, 0, 8192, 16, 8, 0x7FFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "FS " << c.fs << std::hex << " option 0x" << c.option);
    RowInputs in;
    in.option_register = c.option;
    in.area_unit_word_470 = c.unit_word;
    const DeviceParameters p = Identify({}, 0x470, c.fs, in);
    EXPECT_EQ(p.page_size, c.page_size);
    EXPECT_EQ(p.page_count, c.page_count);
    EXPECT_EQ(p.area_unit, c.area_unit);
    EXPECT_EQ(p.area_mask, c.area_mask);
    EXPECT_EQ(p.bank_size, c.fs * 512);
  }
}

// Starting from 0x450, which has a loader and its own RAM base, shows that the defaults really
// replace earlier values. device_id becomes 0 while id_word keeps what was read. The 64 Kbytes
// given do not change the default of 128 pages.
TEST(DeviceTable, IdWithoutRowGetsDefaultsAndNoLoader) {
  const DeviceParameters before = Identify({}, 0x450, 2048);
  for (uint32_t id : {0x469u, 0x123u}) {
    const DeviceParameters p = Identify(before, id, 64);
    EXPECT_EQ(p.device_id, 0u);
    EXPECT_EQ(p.page_size, 1024u);
    EXPECT_EQ(p.page_count, 128u);
    EXPECT_EQ(p.wrp_group_size, 4u);
    EXPECT_EQ(p.wrp_split_page, 0u);
    EXPECT_EQ(p.loader_file, "");
    EXPECT_EQ(p.ram_size, 0u);
    EXPECT_EQ(p.ram_base, 0x20000000u);
    EXPECT_EQ(p.area_mask, 0u);
    EXPECT_EQ(p.id_word, id);
  }
}

TEST(DeviceTable, NothingOfThePreviousDeviceSurvives) {
  RowInputs in;
  in.option_control = 0;
  // Each earlier device sets fields that the later one's row does not name.
  const uint32_t earlier[] = {0x415, 0x436, 0x450, 0x470, 0x451, 0x495, 0x463};
  // Between them these devices leave behind a RAM base of 0x24000000 (0x450), a second access port
  // (0x495), an erased value of 0 and EEPROM (0x436), and an OPTCR mask (0x463).
  for (uint32_t a : earlier) {
    SCOPED_TRACE(testing::Message() << std::hex << "after 0x" << a);
    const DeviceParameters pa = Identify({}, a, 1024, in);
    DeviceParameters pb = pa;
    // Just the ID changes. flash_size and flash_size_device still describe A, which is the state
    // ApplyDeviceRow meets when the next device is identified.
    pb.id_word = 0x410;  // device B on the same run; its size not yet read
    pb = ApplyDeviceRow(pb, {});
    const DeviceParameters fresh = Identify({}, 0x410, 64);
    EXPECT_EQ(pb.loader_file, "0x410.qxldr");
    EXPECT_EQ(pb.ram_base, fresh.ram_base);
    EXPECT_EQ(pb.ram_size, fresh.ram_size);
    EXPECT_EQ(pb.wrp_mask, fresh.wrp_mask);
    EXPECT_EQ(pb.erased_value, fresh.erased_value);
    EXPECT_EQ(pb.area_mask, 0u);
    EXPECT_EQ(pb.bank_size, 0u);
    EXPECT_EQ(pb.area_unit, 0u);
    EXPECT_EQ(pb.voltage_range, 0u);
    EXPECT_EQ(pb.optcr_keep_mask, 0u);
    EXPECT_EQ(pb.otp_start, 0u);
    EXPECT_EQ(pb.otp_end, 0u);
    EXPECT_EQ(pb.sector_count, 0u);
    EXPECT_FALSE(pb.eeprom.present);
    EXPECT_EQ(pb.eeprom.second_size, 0u);
    EXPECT_EQ(pb.access_port_count, 1u);
    // A's size is no size of B's.
    EXPECT_EQ(FlashSizeForDevice(pb, 0x410), kFlashSizeUnknown);
    EXPECT_EQ(InterpretFlashSize(0x9A8, std::nullopt, pa.flash_size, pa.flash_size_device), kFlashSizeUnknown);
  }

  // A device B whose rows derive from the flash size does not use A's.
  DeviceParameters b = Identify({}, 0x413, 512);
  b.id_word = 0x415;
  EXPECT_EQ(ApplyDeviceRow(b, {}).page_count, kFlashSizeUnknown / 2);
}

// Identification may run again on the same device, so the measured range 1 must not fall back to
// the 0 that the row of 0x422 gives.
TEST(DeviceTable, ReidentifyingTheSameDeviceChangesNothing) {
  DeviceParameters first = Identify({}, 0x422, 256);
  first.voltage_range = 1;  // measured after the row was applied
  const DeviceParameters again = ApplyDeviceRow(first, {});
  EXPECT_EQ(again.voltage_range, 1u);
  EXPECT_EQ(again.flash_size, 256u);
  EXPECT_EQ(again.page_count, first.page_count);
  EXPECT_EQ(again.loader_file, first.loader_file);
}

// A slash at the end of the folder is not doubled. An empty loader name, as IDs without a row
// have, gives an empty path and not that of the folder.
TEST(DeviceTable, LoaderPath) {
  EXPECT_EQ(LoaderFilePath("/opt/dravil", "0x413.qxldr"), "/opt/dravil/FlashLoader/0x413.qxldr");
  EXPECT_EQ(LoaderFilePath("/opt/dravil/", "0x9A8.qxldr"), "/opt/dravil/FlashLoader/0x9A8.qxldr");
  EXPECT_EQ(LoaderFilePath("/opt/dravil", ""), "");
}

}  // namespace
