// Pure device knowledge of the connection and the memory service: the per-device debug set-up,
// what closing undoes, and which page holds an address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target/debug_setup.h"
#include "target/page_of_address.h"

namespace {

// Joins the entries in list order as ADDRESS|MASK in upper-case hex with one space between them,
// so a single string comparison checks addresses, masks, count and order. An empty list gives "",
// which the tables use for a device with nothing to write.
std::string Text(const std::vector<RegisterBits> &bits) {
  std::string out;
  // The longest piece is a space, 8 digits, a bar, 8 digits and the terminator: 19 bytes.
  char t[32];
  for (const RegisterBits &b : bits) {
    std::snprintf(t, sizeof t, "%s%08X|%X", out.empty() ? "" : " ", b.address, b.mask);
    out += t;
  }
  return out;
}

TEST(TargetSetup, DebugSetUpPerDevice) {
  struct Case {
    std::uint32_t id;
    bool lowPower;
    const char *setup;
    const char *cleanup;  // with the low-power setting on
  };
  // The lowPower column feeds only the set-up. Cleanup is asked for with the setting on in every
  // row, so 0x413 without low power loses E0042004|7 from its set-up yet still lists it under
  // cleanup.
  const Case cases[] = {
      {0x413, true, "E0042008|1800 E0042004|7", "E0042004|7"},
      {0x413, false, "E0042008|1800", "E0042004|7"},
      {0x410, true, "E0042008|1800 E0042004|107", "E0042004|107"},
      {0x421, true, "E0042008|1800 E0042004|107", "E0042004|7"},  // closing clears the narrow set
      {0x417, true, "40021034|400000 40021044|400000 40015808|1800 40015804|7", "40015804|7"},
      {0x440, true, "40021018|400000 40015808|1800 40015804|6", "40015804|6"},
      {0x495, true, "E0042008|1800 E0042004|7", "E0042004|7"},
      {0x9A8, true, "", ""},
      {0x450, true, "", "E0042004|7"},
      {0x460, false, "", "E0042004|7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << (c.lowPower ? " low power" : ""));
    EXPECT_EQ(Text(DebugSetupOf(c.id, c.lowPower)), c.setup);
    EXPECT_EQ(Text(LowPowerCleanupOf(c.id, true)), c.cleanup);
    // With the setting off, closing has nothing to undo on any listed device.
    EXPECT_EQ(Text(LowPowerCleanupOf(c.id, false)), "");
  }
}

DeviceParameters Device(std::uint32_t id, std::uint32_t pageSize, std::uint32_t pageCount) {
  DeviceParameters d;
  d.device_id = id;
  d.page_size = pageSize;
  d.page_count = pageCount;
  return d;
}

TEST(TargetSetup, PageOfAddress) {
  DeviceParameters sectors = Device(0x413, 16384, 24);
  DeviceParameters dualBank = Device(0x419, 16384, 16);
  // With this flag the second bank starts at 0x08080000 as page 12, so 0x080A0000, 0x20000 further
  // on, is 12 + 5 = 17.
  dualBank.dual_bank_mode = true;
  DeviceParameters eeprom = Device(0x436, 256, 1536);
  // Each area counts as one page after the 1536 flash pages. 6144 is 0x1800, so the second area
  // starts right where the first ends, and 0x080817FF and 0x08081800 fall on different pages.
  eeprom.eeprom = {true, 0x08080000, 6144, 0x08081800, 6144};
  const DeviceParameters pages = Device(0x415, 2048, 512);
  // A page size of 0 must give page 0, not a division by zero.
  const DeviceParameters unknown = Device(0, 0, 0);

  struct Case {
    const DeviceParameters *device;
    std::uint32_t address;
    std::uint32_t page;
  };
  const Case cases[] = {
      {&sectors, 0x08000000, 0},   {&sectors, 0x0800C000, 3},  {&sectors, 0x08010000, 4},
      {&sectors, 0x0801FFFF, 4},   {&sectors, 0x08020000, 5},  {&sectors, 0x080E0000, 11},
      {&sectors, 0x08100000, 12},  {&sectors, 0x08104000, 13}, {&sectors, 0x08120000, 17},
      {&sectors, 0x081FFFFF, 23},  {&sectors, 0x08200000, 12},  // beyond both banks
      {&dualBank, 0x08060000, 7},  {&dualBank, 0x08080000, 12}, {&dualBank, 0x080A0000, 17},
      {&eeprom, 0x08000100, 1},    {&eeprom, 0x08080000, 1536}, {&eeprom, 0x080817FF, 1536},
      {&eeprom, 0x08081800, 1537}, {&eeprom, 0x08082FFF, 1537},
      {&pages, 0x08000800, 1},     {&pages, 0x080FF800, 511},   {&pages, 0x00000800, 1},
      {&unknown, 0x08001000, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PageOfAddress(*c.device, c.address), c.page)
        << std::hex << c.device->device_id << " @ 0x" << c.address;
  }
}

}  // namespace
