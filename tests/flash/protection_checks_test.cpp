// The protection tests on option-byte records of the devices, and the option-byte and system
// areas by address.
#include "flash/protection_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The parameters of the device identified by idWord, with a flash size of fs Kbytes.
DeviceParameters Device(std::uint32_t idWord, std::uint32_t fs = 1024) {
  DeviceParameters p;
  p.id_word = idWord;
  p.identified = true;
  p.flash_size = fs;
  p.flash_size_device = idWord & 0xFFF;
  return ApplyDeviceRow(p, {});
}

// A record of the area devices with every area empty (start above end).
OB_STRUCT NoAreas() {
  OB_STRUCT r;
  r.pcrop1_start = r.pcrop2_start = 0xFFFF;
  r.wrp1a_start = r.wrp1b_start = r.wrp2a_start = r.wrp2b_start = 0xFF;
  return r;
}

struct ReadCase {
  const char *what;
  std::uint32_t id;
  std::function<void(OB_STRUCT &)> set;
  int sector;
  bool expected;
};

TEST(ProtectionChecks, ReadProtectionOfASector) {
  const ReadCase cases[] = {
      // Write-protection bits that read-protect their sector under SPRMOD, and the 16-sector groups
      // whose cleared bit read-protects.
      {"0x419 SPRMOD bit 2, sector 2", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x4; }, 2, true},
      {"0x419 SPRMOD bit 2, any", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x4; }, -1, true},
      {"0x419 no SPRMOD", 0x419, [](OB_STRUCT &r) { r.wrp1 = 0x4; }, -1, false},
      {"0x419 SPRMOD bit 0, sector 15", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x1; }, 15, false},
      {"0x419 SPRMOD bit 0, sector 32 is bit 0", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x1; }, 32, true},
      {"0x419 SPRMOD bit 0, group of sector 16", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x1; }, 16, true},
      {"0x417 group 0 cleared, sector 15", 0x417, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFE; }, 15, true},
      {"0x417 group 0 cleared, sector 16", 0x417, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFE; }, 16, false},
      {"0x417 all bits set", 0x417, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFF; }, -1, false},
      {"0x417 no SPRMOD", 0x417, [](OB_STRUCT &r) { r.wrp1 = 0; }, -1, false},
      // 0x427 keeps its upper sectors in wrp2, which must be all set as well.
      {"0x427 wrp2 cleared, any", 0x427, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFF; }, -1, true},
      {"0x427 wrp2 cleared, sector 511", 0x427, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFF; }, 511,
       false},
      {"0x427 wrp2 cleared, sector 512", 0x427, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFF; }, 512,
       true},
      {"0x427 both all set", 0x427, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = r.wrp2 = 0xFFFFFFFF; }, -1, false},
      // Proprietary-code areas in 8-byte units: 0x100..0x1FF is page 1 of 2 Kbytes.
      {"0x415 no area", 0x415, [](OB_STRUCT &) {}, -1, false},
      {"0x415 area 1, any", 0x415, [](OB_STRUCT &r) { r.pcrop1_start = 0x100, r.pcrop1_end = 0x1FF; }, -1, true},
      {"0x415 area 1, its page", 0x415, [](OB_STRUCT &r) { r.pcrop1_start = 0x100, r.pcrop1_end = 0x1FF; }, 1,
       true},
      {"0x415 area 1, page before", 0x415, [](OB_STRUCT &r) { r.pcrop1_start = 0x100, r.pcrop1_end = 0x1FF; }, 0,
       false},
      {"0x415 area 1, page after", 0x415, [](OB_STRUCT &r) { r.pcrop1_start = 0x100, r.pcrop1_end = 0x1FF; }, 2,
       false},
      {"0x415 area 2, its page", 0x415, [](OB_STRUCT &r) { r.pcrop2_start = 0x300, r.pcrop2_end = 0x300; }, 3,
       true},
      {"0x415 bound wraps in 32 bits", 0x415,
       [](OB_STRUCT &r) { r.pcrop1_start = 0x20000100, r.pcrop1_end = 0x20000100; }, 1, true},
      {"0x435 looks at area 1 only", 0x435, [](OB_STRUCT &r) { r.pcrop2_start = 0, r.pcrop2_end = 0x1FF; }, -1,
       false},
      {"0x435 area 1", 0x435, [](OB_STRUCT &r) { r.pcrop1_start = 0, r.pcrop1_end = 0; }, 0, true},
      // 0x450: any area, or a protected sector in the low half of wrp1, protects every sector.
      {"0x450 nothing", 0x450, [](OB_STRUCT &r) { r.wrp1 = 0xFFFF; }, -1, false},
      {"0x450 upper wrp1 bits ignored", 0x450, [](OB_STRUCT &r) { r.wrp1 = 0xABCDFFFF; }, 3, false},
      {"0x450 wrp1 bit cleared", 0x450, [](OB_STRUCT &r) { r.wrp1 = 0xFFFFFFFE; }, 7, true},
      {"0x450 area 2", 0x450, [](OB_STRUCT &r) { r.wrp1 = 0xFFFF, r.pcrop2_start = 5, r.pcrop2_end = 5; }, 9, true},
      {"0x413 has no read-protected sectors", 0x413, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFF; }, -1, false},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.what);
    OB_STRUCT r = NoAreas();
    c.set(r);
    EXPECT_EQ(IsReadProtected(r, c.sector, Device(c.id)), c.expected);
  }
}

struct WriteCase {
  const char *what;
  std::uint32_t id;
  std::function<void(OB_STRUCT &)> set;
  bool expected;
};

TEST(ProtectionChecks, WriteProtection) {
  const WriteCase cases[] = {
      // A cleared bit under the device's mask protects.
      {"0x411 sector 0", 0x411, [](OB_STRUCT &r) { r.wrp1 = 0xFFE; }, true},
      {"0x411 none", 0x411, [](OB_STRUCT &r) { r.wrp1 = 0xFFF; }, false},
      {"0x411 bits above the mask", 0x411, [](OB_STRUCT &r) { r.wrp1 = 0xFFFFFFFF; }, false},
      {"0x410 full mask", 0x410, [](OB_STRUCT &r) { r.wrp1 = 0x7FFFFFFF; }, true},
      {"read protection counts", 0x419, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0x4; }, true},
      // The PECR group, whose set bits protect.
      {"0x437 wrp4", 0x437, [](OB_STRUCT &r) { r.wrp4 = 1; }, true},
      {"0x436 ignores wrp4", 0x436, [](OB_STRUCT &r) { r.wrp4 = 1; }, false},
      {"0x436 wrp3", 0x436, [](OB_STRUCT &r) { r.wrp3 = 1; }, true},
      {"0x427 wrp2", 0x427, [](OB_STRUCT &r) { r.wrp2 = 1; }, true},
      {"0x427 WPRMOD set", 0x427, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = r.wrp2 = 0xFFFFFFFF; }, false},
      {"0x417 ignores wrp2", 0x417, [](OB_STRUCT &r) { r.wrp2 = 1; }, false},
      {"0x417 wrp1", 0x417, [](OB_STRUCT &r) { r.wrp1 = 0x80000000; }, true},
      {"0x417 WPRMOD set", 0x417, [](OB_STRUCT &r) { r.SPRMOD = 1, r.wrp1 = 0xFFFFFFFF; }, false},
      {"0x416 wrp1 only", 0x416, [](OB_STRUCT &r) { r.wrp2 = r.wrp3 = 1; }, false},
      {"0x416 wrp1", 0x416, [](OB_STRUCT &r) { r.wrp1 = 2; }, true},
      // Write-protected areas (start not above end).
      {"0x415 no area", 0x415, [](OB_STRUCT &) {}, false},
      {"0x415 area 2B", 0x415, [](OB_STRUCT &r) { r.wrp2b_start = 5, r.wrp2b_end = 5; }, true},
      {"0x470 area 1A", 0x470, [](OB_STRUCT &r) { r.wrp1a_start = 0, r.wrp1a_end = 3; }, true},
      {"0x435 ignores area 2A", 0x435, [](OB_STRUCT &r) { r.wrp2a_start = 0, r.wrp2a_end = 0; }, false},
      {"0x460 area 1B", 0x460, [](OB_STRUCT &r) { r.wrp1b_start = 1, r.wrp1b_end = 2; }, true},
      {"0x415 ignores wrp1", 0x415, [](OB_STRUCT &r) { r.wrp1 = 0; }, false},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.what);
    OB_STRUCT r = NoAreas();
    c.set(r);
    EXPECT_EQ(IsWriteProtected(r, Device(c.id)), c.expected);
  }
}

struct AddressCase {
  std::uint32_t id;
  std::uint32_t address;
  bool optionByte, system;
};

TEST(ProtectionChecks, OptionByteAndSystemAreas) {
  const AddressCase cases[] = {
      // The half-word group's option bytes, both inclusive up to 0x1FFFF810.
      {0x410, 0x1FFFF7FF, false, false},
      {0x410, 0x1FFFF800, true, true},
      {0x410, 0x1FFFF810, true, true},
      {0x410, 0x1FFFF811, false, false},
      // The PECR group's option words.
      {0x417, 0x1FF80000, true, true},
      {0x417, 0x1FF80087, true, true},
      {0x417, 0x1FF80088, false, false},
      // The OPTCR group: registers, and images in system memory.
      {0x413, 0x40023C14, true, false},
      {0x413, 0x40023C17, true, false},
      {0x413, 0x40023C18, false, false},
      {0x413, 0x1FFFC00F, false, true},
      {0x413, 0x1FFFC010, false, false},
      {0x413, 0x1FFEC000, false, true},
      {0x413, 0x1FFEC010, false, false},
      {0x413, 0x1FFF0000, false, false},
      {0x449, 0x1FFF001F, false, true},
      {0x449, 0x1FFF0020, false, false},
      {0x452, 0x1FFF002F, false, true},
      {0x452, 0x1FFF0030, false, false},
      // The OPTR devices: registers on two of them, the images of both banks on four.
      {0x415, 0x40022020, true, false},
      {0x415, 0x40022053, true, false},
      {0x415, 0x40022054, false, false},
      {0x470, 0x40022020, false, false},
      {0x415, 0x1FFF77FF, false, false},
      {0x435, 0x1FFF7800, false, true},
      {0x461, 0x1FFFF827, false, true},
      {0x462, 0x1FFFF828, false, false},
      {0x470, 0x1FFF7800, false, false},
      // Option half-words in flash.
      {0x9A8, 0x08040800, true, true},
      {0x9B0, 0x0804080F, true, true},
      {0x9B0, 0x08040810, false, false},
      {0x450, 0x1FFFF800, false, false},
  };
  for (const AddressCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.id << " address 0x" << c.address);
    EXPECT_EQ(IsOptionByteAddress(c.address, c.id), c.optionByte);
    EXPECT_EQ(IsSystemArea(c.address, c.id), c.system);
  }
}

struct Level2Case {
  const char *what;
  std::uint32_t id;
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
  bool expected;
};

TEST(ProtectionChecks, WritingLevel2) {
  const Level2Case cases[] = {
      // OPTCR written as a HEX file writes it: little-endian, the RDP byte second.
      {"0x413 OPTCR with level 2", 0x413, 0x40023C14, {0xED, 0xCC, 0xFF, 0x0F}, true},
      {"0x413 OPTCR with level 0", 0x413, 0x40023C14, {0xED, 0xAA, 0xFF, 0x0F}, false},
      {"0x413 block ends before the byte", 0x413, 0x40023C10, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, false},
      {"0x413 block starts after the byte", 0x413, 0x40023C16, {0xCC, 0xCC}, false},
      {"0x413 block is the byte", 0x413, 0x40023C15, {0xCC}, true},
      {"0x413 option image", 0x413, 0x1FFFC000, {0xED, 0xCC}, true},
      {"0x451 option image", 0x451, 0x1FFF0000, {0xED, 0xCC}, true},
      {"0x451 has no image at 0x1FFFC000", 0x451, 0x1FFFC000, {0xED, 0xCC}, false},
      {"0x415 OPTR", 0x415, 0x40022020, {0xCC, 0xF8}, true},
      {"0x462 option image", 0x462, 0x1FFF7800, {0xCC}, true},
      {"0x470 has no scanned byte", 0x470, 0x40022020, {0xCC}, false},
      {"0x417 option word", 0x417, 0x1FF80000, {0xCC, 0x00, 0x33, 0xFF}, true},
      {"0x422 option half-words", 0x422, 0x1FFFF800, {0xCC, 0x33}, true},
      {"0x410 is not scanned", 0x410, 0x1FFFF800, {0xCC, 0x33}, false},
      {"empty block", 0x413, 0x40023C15, {}, false},
  };
  for (const Level2Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetsRdpLevel2(c.address, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), c.id),
              c.expected);
  }
}

}  // namespace
