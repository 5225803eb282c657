/*
 * Checks the steps of device identification that work on plain values and need no probe. The CPUID
 * gives the places to search, a word found there is tested as a known ID and for validity, and the
 * ID then decides how flash size, supply range and displayed name come out. A stored flash size is
 * passed along with the ID it belongs to, so that it is not taken over for another device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "target/device_identity.h"
#include "target/device_parameters.h"

namespace {

// The core decides where to look: 0x410CC200 gives a single place, 0x410FC241 gives five in a
// fixed order. The place at index 3 holds the ID from bit 12 up, hence its shift.
TEST(DeviceIdentity, SearchOrderByCore) {
  const auto v6m = DeviceIdSearchOrder(0x410CC200);
  ASSERT_EQ(v6m.size(), 1u);
  EXPECT_EQ(v6m[0].address, 0x40015800u);
  EXPECT_EQ(v6m[0].shift, 0u);

  const auto other = DeviceIdSearchOrder(0x410FC241);
  ASSERT_EQ(other.size(), 5u);
  const uint32_t addresses[] = {0xE0042000, 0x5C001000, 0xE00E1000, 0x40004000, 0xE0044000};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(other[i].address, addresses[i]);
    EXPECT_EQ(other[i].shift, i == 3 ? 12u : 0u);
  }
}

// Bits above bit 11 do not count, so 0x10006413 passes as 0x413. 0x460 is refused although the
// device table has a row for it: being known to the search and having a row are separate
// properties.
TEST(DeviceIdentity, KnownSearchIds) {
  EXPECT_TRUE(IsKnownSearchId(0x10006413));
  EXPECT_TRUE(IsKnownSearchId(0x469));  // accepted without a row
  EXPECT_TRUE(IsKnownSearchId(0x9A8));
  EXPECT_FALSE(IsKnownSearchId(0x460));
  EXPECT_FALSE(IsKnownSearchId(0x000));
  EXPECT_FALSE(IsKnownSearchId(0xFFFFFFFF));
}

// A word is refused when it is 0 or has every bit of 0x77777777 set. 0xF7F7F7F7 & 0x77777777 gives
// 0x77777777 and fails, while 0x77777776 lacks bit 0 and passes. A refused word is still handed
// back in id_word. On access port 1 neither the status nor the word matters.
TEST(DeviceIdentity, IdCheck) {
  struct Case {
    int status;
    uint32_t word, ap;
    bool valid;
    uint32_t out;
  } const cases[] = {
      {0, 0x10006413, 0, true, 0x10006413},
      {0, 0, 0, false, 0},
      {0, 0xFFFFFFFF, 0, false, 0xFFFFFFFF},
      {0, 0x77777777, 0, false, 0x77777777},
      {0, 0xF7F7F7F7, 0, false, 0xF7F7F7F7},
      {0, 0x77777776, 0, true, 0x77777776},
      {3, 0x10006413, 0, false, 0x10006413},
      {4, 0, 1, true, 0x495},         // access port 1: always 0x495
      {0, 0x10006413, 1, true, 0x495},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " ap " << c.ap);
    const IdCheckResult r = CheckDeviceId(c.status, c.word, c.ap);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.id_word, c.out);
  }
}

// Stands for a size register that could not be read, or that the device does not have.
constexpr std::optional<uint32_t> kFailed = std::nullopt;

// Sizes are in Kbytes. For 0x413 the word 0xABCD5400 gives 0x400, so 1024; for 0x416 the word
// 0x1280 gives 0x80. 0x436 holds a code instead: 0 in the low byte means 384, 1 means 256, 16
// means 128, and for code 5 the size stored for 0x436 is kept.
TEST(DeviceIdentity, FlashSizePerSource) {
  struct Case {
    uint32_t id;
    std::optional<uint32_t> word;
    uint32_t stored, stored_device, expected;
  } const cases[] = {
      {0x413, 0xABCD5400, 0, 0, 1024}, {0x413, kFailed, 0, 0, 0xFFF},
      {0x451, 0x00000800, 0, 0, 2048}, {0x452, 0x200, 0, 0, 512},
      {0x415, 0x00000400, 0, 0, 1024}, {0x415, kFailed, 0, 0, 0xFFF},
      {0x435, kFailed, 0, 0, 256},     {0x470, 0xFFF, 0, 0, 2048},     {0x460, kFailed, 0, 0, 128},
      {0x460, 0x080, 0, 0, 128},       {0x461, 0x200, 0, 0, 1024},     {0x461, kFailed, 0, 0, 1024},
      {0x416, 0x1280, 0, 0, 0x80},     {0x417, 0x1240, 0, 0, 64},      {0x417, kFailed, 0, 0, 0xFFF},
      {0x427, 0x0200, 0, 0, 512},      {0x422, 0xFFFF0080, 0, 0, 128}, {0x410, 0x00010040, 0, 0, 64},
      {0x410, 0, 0, 0, 0xFFFF},        {0x410, 0xFFFF, 0, 0, 0xFFFF},  {0x410, kFailed, 0, 0, 0xFFF},
      {0x436, 0xAB00, 0, 0, 384},      {0x436, 1, 0, 0, 256},          {0x436, 16, 0, 0, 128},
      {0x436, 5, 256, 0x436, 256},     {0x436, 5, 256, 0x415, 0xFFFF}, {0x436, kFailed, 0, 0, 0xFFF},
      // Not read: the stored size of the same device only.
      {0x450, kFailed, 0xFFFF, 0x450, 2048}, {0x450, kFailed, 0xFFF, 0x450, 2048},
      {0x450, kFailed, 1024, 0x450, 1024},   {0x450, kFailed, 512, 0x413, 2048},
      {0x9A8, kFailed, 64, 0x9A8, 64},       {0x9A8, kFailed, 64, 0x410, 0xFFFF},
      {0x458, kFailed, 0, 0, 0xFFFF},        {0x495, kFailed, 64, 0x410, 1024},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.id << " word "
                                    << (c.word ? *c.word : 0xDEADu) << " stored 0x" << c.stored);
    EXPECT_EQ(InterpretFlashSize(c.id, c.word, c.stored, c.stored_device), c.expected);
  }
}

TEST(DeviceIdentity, FlashSizeSources) {
  EXPECT_EQ(FlashSizeSourceOf(0x419).address, 0x1FFF7A22u);
  EXPECT_EQ(FlashSizeSourceOf(0x449).address, 0x1FF0F442u);
  EXPECT_EQ(FlashSizeSourceOf(0x470).address, 0x1FFF75E0u);
  EXPECT_EQ(FlashSizeSourceOf(0x429).address, 0x1FF8004Cu);
  EXPECT_EQ(FlashSizeSourceOf(0x447).address, 0x1FF8007Cu);
  EXPECT_EQ(FlashSizeSourceOf(0x436).kind, FlashSizeRead::kCode436);
  EXPECT_EQ(FlashSizeSourceOf(0x437).address, 0x1FF800CCu);
  EXPECT_EQ(FlashSizeSourceOf(0x440).address, 0x1FFFF7CCu);
  EXPECT_EQ(FlashSizeSourceOf(0x9B0).kind, FlashSizeRead::kNotRead);
  EXPECT_EQ(FlashSizeSourceOf(0x412).address, 0x1FFFF7E0u);
  EXPECT_EQ(FlashSizeSourceOf(0x412).kind, FlashSizeRead::kLow16);
  // Two values mean unknown: 0xFFF comes from a failed read, 0xFFFF from a register without a
  // usable size or a device without a register.
  EXPECT_TRUE(IsFlashSizeUnknown(0xFFF));
  EXPECT_TRUE(IsFlashSizeUnknown(0xFFFF));
  EXPECT_FALSE(IsFlashSizeUnknown(2048));
}

// The lower step lies between 2.1 V and 2.2 V, the upper one between 2.7 V and 3.3 V. Without a
// measurement the second argument is returned unchanged.
TEST(DeviceIdentity, VoltageRange) {
  EXPECT_EQ(VoltageRangeOf(3.3, 3), 2u);  // replaces the row's preset
  EXPECT_EQ(VoltageRangeOf(2.7, 3), 1u);
  EXPECT_EQ(VoltageRangeOf(2.2, 3), 1u);
  EXPECT_EQ(VoltageRangeOf(2.1, 3), 0u);
  EXPECT_EQ(VoltageRangeOf(std::nullopt, 3), 3u);

  DeviceParameters p;
  p.id_word = 0x415;
  p = ApplyDeviceRow(p, {});
  EXPECT_EQ(p.voltage_range, 3u);
  EXPECT_EQ(VoltageRangeOf(3.3, p.voltage_range), 2u);
}

// 0x411 is told apart by the CPUID and 0x416 by its flash size, with no suffix for a size outside
// its list. The ID must already be masked: 0x1413 is not taken for 0x413.
TEST(DeviceIdentity, Names) {
  struct Case {
    uint32_t id, cpuid, fs;
    const char *name;
  } const cases[] = {
      {0x413, 0, 0, "Vexa32 device 0x413"},
      {0x9A8, 0, 0, "Vexa32 device 0x9A8"},
      {0x9B0, 0, 0, "Vexa32 device 0x9B0"},
      {0x411, 0x412FC230, 0, "Vexa32 device 0x411 (M3)"},
      {0x411, 0x410FC241, 0, "Vexa32 device 0x411 (M4)"},
      {0x416, 0, 32, "Vexa32 device 0x416 (32K)"},
      {0x416, 0, 64, "Vexa32 device 0x416 (64K)"},
      {0x416, 0, 128, "Vexa32 device 0x416 (128K)"},
      {0x416, 0, 256, "Vexa32 device 0x416"},
      {0x429, 0, 64, "Vexa32 device 0x429 (64K)"},
      {0x429, 0, 0xFFFF, "Vexa32 device 0x429"},
      {0, 0, 0, "Unknown device"},
      {0x469, 0, 0, "Not supported"},
      {0x1413, 0, 0, "Not supported"},
  };
  for (const Case &c : cases) EXPECT_EQ(DeviceName(c.id, c.cpuid, c.fs), c.name) << std::hex << c.id;
}

}  // namespace
