// An edited value cell without the grid: the typed text, its range per width, the last cell of a
// file, and the kind of memory an address lies in.
#include <gtest/gtest.h>

#include "ui/views/cell_edit.h"

namespace {

constexpr char kByteRange[] = "Value must be between 0x00 and 0xFF !";
constexpr char kHalfRange[] = "Value must be between 0x0000 and 0xFFFF !";
constexpr char kWordRange[] = "Value must be between 0x00000000 and 0xFFFFFFFF !";

TEST(CellEdit, ParsesHexUpToTheFirstOtherCharacter) {
  struct Case {
    const char *text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"1f", 0x1F},
      {"  \t0X1F", 0x1F},
      {"0x1FZ9", 0x1F},
      {"12 34", 0x12},
      {"0x", 0},  // the 0 is a digit
      {"0xg", 0},
      {"000000000000000000000000ABCDEF01", 0xABCDEF01},  // leading zeros do not overflow
      {"123456789ABCDEF", 0x123456789ABCDEF},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"x12", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseHexValue(c.text), c.value) << '"' << c.text << '"';
  // Too many digits stay too large rather than wrapping round to a small value.
  EXPECT_GT(*ParseHexValue("10000000000000000"), 0xFFFFFFFFu);
  EXPECT_GT(*ParseHexValue("100000000000000000000000001"), 0xFFFFFFFFu);
}

TEST(CellEdit, ValueRangePerWidth) {
  struct Case {
    const char *text;
    int width;
    bool noDigitsIsZero;
    bool ok;
    std::uint32_t value;
    const char *refusal;
  };
  const Case cases[] = {
      {"FF", 1, false, true, 0xFF, ""},
      {"1FF", 1, false, false, 0, kByteRange},
      {"FFFF", 2, false, true, 0xFFFF, ""},
      {"10000", 2, false, false, 0, kHalfRange},
      {"0xFFFFFFFF", 4, false, true, 0xFFFFFFFF, ""},
      {"100000000", 4, false, false, 0, kWordRange},
      {"100000000", 1, false, false, 0, kByteRange},
      {"100000000", 2, false, false, 0, kHalfRange},
      {"12345", 4, false, true, 0x12345, ""},
      // No digits: refused with the byte range whatever the width, unless it counts as 0.
      {"zz", 1, false, false, 0, kByteRange},
      {"", 4, false, false, 0, kByteRange},
      {"zz", 4, true, true, 0, ""},
      {"", 1, true, true, 0, ""},
  };
  for (const Case &c : cases) {
    const CellValue v = CheckCellValue(c.text, c.width, c.noDigitsIsZero);
    EXPECT_EQ(v.ok, c.ok) << c.text << " width " << c.width;
    EXPECT_EQ(v.value, c.value) << c.text << " width " << c.width;
    EXPECT_EQ(v.refusal, c.refusal) << c.text << " width " << c.width;
  }
}

TEST(CellEdit, LastCellOfAFileTakesOnlyWhatFitsItsBytes) {
  EXPECT_FALSE(FitsInBytes(0x12345, 2));
  EXPECT_TRUE(FitsInBytes(0x1234, 2));
  EXPECT_TRUE(FitsInBytes(0xFF, 1));
  EXPECT_FALSE(FitsInBytes(0x100, 1));
  EXPECT_TRUE(FitsInBytes(0xFFFFFF, 3));
  EXPECT_FALSE(FitsInBytes(0x1000000, 3));
  EXPECT_TRUE(FitsInBytes(0xFFFFFFFF, 4));
}

DeviceParameters Device(std::uint32_t id, std::uint32_t flashKbytes) {
  DeviceParameters d;
  d.device_id = id;
  d.flash_size = flashKbytes;
  return d;  // flash at 0x08000000, RAM at 0x20000000
}

TEST(CellEdit, KindOfAddressAndItsWritingText) {
  const DeviceParameters sectors = Device(0x413, 1024);  // RAM at 0x10000000 too
  const DeviceParameters plain = Device(0x410, 128);
  DeviceParameters eeprom = Device(0x417, 64);
  eeprom.eeprom = {true, 0x08080000, 4096, 0, 0};
  DeviceParameters twoAreas = Device(0x447, 64);  // only the second area, as with 64 Kbytes
  twoAreas.eeprom = {true, 0, 0, 0x08080C00, 3072};
  DeviceParameters notListed = Device(0x410, 64);  // EEPROM fields do not count for it
  notListed.eeprom = {true, 0x08080000, 4096, 0, 0};

  constexpr const char *kExternal = "Programming external memory...";
  constexpr const char *kRam = "Programming Ram memory...";
  constexpr const char *kFlash = "Programming flash memory...";
  constexpr const char *kOtp = "Programming OTP flash memory...";
  struct Case {
    const DeviceParameters *device;
    std::uint32_t address;
    const char *text;
  };
  const Case cases[] = {
      {&sectors, 0x20000000, kRam},      {&sectors, 0x1FFFFFFF, kOtp},      {&sectors, 0x40000000, kRam},
      {&sectors, 0x10000000, kRam},      {&sectors, 0x1000FFFF, kRam},      {&sectors, 0x10010000, kOtp},
      {&sectors, 0x0FFFFFFF, kOtp},      {&plain, 0x10000000, kOtp},        {&sectors, 0x5FFFFFFF, kRam},
      {&sectors, 0x60000000, kExternal}, {&sectors, 0x9FFFFFFF, kExternal}, {&sectors, 0xA0000000, kRam},
      {&sectors, 0xBFFFFFFF, kRam},      {&sectors, 0xC0000000, kExternal}, {&sectors, 0xDFFFFFFF, kExternal},
      {&sectors, 0xE0000000, kRam},      {&sectors, 0xFFFFFFFF, kRam},      {&sectors, 0x08000000, kFlash},
      {&sectors, 0x080FFFFF, kFlash},    {&sectors, 0x08100000, kOtp},      {&sectors, 0x07FFFFFF, kOtp},
      {&plain, 0x0801FFFF, kFlash},      {&plain, 0x08020000, kOtp},        {&plain, 0x1FFF7800, kOtp},
      {&eeprom, 0x08010000, kFlash},     {&eeprom, 0x08080FFF, kFlash},     {&eeprom, 0x08081000, kOtp},
      {&twoAreas, 0x080817FF, kFlash},   {&twoAreas, 0x08081800, kOtp},     {&notListed, 0x08010000, kOtp},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(WritingText(KindOfAddress(c.address, *c.device)), c.text)
        << std::hex << c.address << " on 0x" << c.device->device_id;
    // The failure message's flash range is the same.
    EXPECT_EQ(InFlashRange(c.address, *c.device), c.text == kFlash) << std::hex << c.address;
  }
  // A flash size beyond 32 bits of bytes ends the range, not wraps it.
  DeviceParameters high = Device(0x410, 0x3FFFFF);
  high.flash_base = 0xF0000000;
  EXPECT_TRUE(InFlashRange(0xFFFFFFFF, high));
  EXPECT_FALSE(InFlashRange(0xEFFFFFFF, high));
}

}  // namespace
