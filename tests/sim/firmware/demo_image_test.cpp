// The demo application's images as the simulator embeds them and as they are shipped as ELF files.
#include "sim/board/demo_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "target_elf.h"

namespace {

// Checks the demo image built into the simulator for each core type against the ELF file of the
// same name. The fixture loads both for the current parameter, and the tests then look at the
// vector table, compare the loadable bytes, and walk the ELF's code ranges for instructions the
// core lacks. That walk collects addresses as text, so a failed comparison with an empty string
// prints where the offending instructions are.
constexpr std::uint32_t kFlashBase = 0x08000000;
// Every device has these 8 KB at 0x20000000; the demo keeps its stack, data and bss there.
constexpr std::uint32_t kRamBase = 0x20000000;
constexpr std::uint32_t kRamShared = 0x2000;
// Tag_CPU_arch values.
constexpr int kArchV7 = 10;
constexpr int kArchV6SM = 12;

// The 32-bit Thumb instructions Armv6-M has: BL, MSR, MRS, DMB, DSB, ISB.
bool IsArmv6mWide(std::uint16_t first, std::uint16_t second) {
  // Bits 13 and 11 of the second halfword belong to the branch offset and stay free. 0xF800
  // passes, while 0xB800, a wide plain branch, masks to 0x9000 and fails.
  bool bl = (first & 0xF800) == 0xF000 && (second & 0xD000) == 0xD000;
  bool msr = (first & 0xFFF0) == 0xF380 && (second & 0xFF00) == 0x8800;
  bool mrs = first == 0xF3EF && (second & 0xF000) == 0x8000;
  bool barrier =
      first == 0xF3BF && ((second & 0xFFF0) == 0x8F40 || (second & 0xFFF0) == 0x8F50 || (second & 0xFFF0) == 0x8F60);
  return bl || msr || mrs || barrier;
}

// Bit 12 is left out of the mask, so both 0xECxx-0xEFxx and 0xFCxx-0xFFxx match.
bool IsCoprocessor(std::uint16_t first) { return (first & 0xEC00) == 0xEC00; }

struct Scan {
  unsigned wide = 0;
  std::string notArmv6m;  // addresses of 32-bit instructions outside the Armv6-M set
  std::string coprocessor;
  std::string split;  // 32-bit instructions cut by the end of a code range
};

Scan ScanCode(const TargetElf &elf) {
  Scan scan;
  char text[64];
  for (const ElfCode &range : elf.code) {
    for (std::size_t at = 0; at + 1 < range.bytes.size();) {
      std::uint16_t first = LoadLe16(&range.bytes[at]);
      std::uint32_t address = range.address + static_cast<std::uint32_t>(at);
      if ((first >> 11) < 0x1D) {
        at += 2;
        continue;
      }
      snprintf(text, sizeof text, " 0x%08X", address);
      if (at + 3 >= range.bytes.size()) {
        scan.split += text;
        break;
      }
      std::uint16_t second = LoadLe16(&range.bytes[at + 2]);
      ++scan.wide;
      if (!IsArmv6mWide(first, second)) scan.notArmv6m += text;
      if (IsCoprocessor(first)) scan.coprocessor += text;
      at += 4;
    }
  }
  return scan;
}

struct ImageCase {
  const char *name;
  bool armv6m;
  int cpuArch;  // the newest architecture the image may use
};

void PrintTo(const ImageCase &value, std::ostream *out) { *out << value.name; }

class DemoImageTest : public testing::TestWithParam<ImageCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ReadTargetElf(std::string(DRAVIL_FIRMWARE_DIR "/") + GetParam().name + ".elf", elf_, error)) << error;
    image_ = sim::DemoImage(GetParam().armv6m);
    ASSERT_NE(image_.data, nullptr);
    // Covers the two vector words the tests read through Word.
    ASSERT_GE(image_.size, 16u);
  }

  TargetElf elf_;
  sim::FirmwareImage image_{};
};

TEST_P(DemoImageTest, VectorTableStartsInRamAndEntersTheImage) {
  std::uint32_t stack = LoadLe32(image_.data);
  std::uint32_t reset = LoadLe32(image_.data + 4);
  EXPECT_GT(stack, kRamBase + HW_DEMO_COMMAND_OFFSET + 4);
  EXPECT_LE(stack, kRamBase + kRamShared);
  EXPECT_EQ(stack % 8, 0u) << "the stack must be 8-byte aligned";
  EXPECT_EQ(reset & 1, 1u) << "the reset vector must have its Thumb bit";
  EXPECT_GE(reset & ~1u, kFlashBase + 8);
  EXPECT_LT(reset & ~1u, kFlashBase + image_.size);
}

TEST_P(DemoImageTest, EmbeddedImageIsTheElfsFlashContent) {
  ASSERT_FALSE(elf_.loads.empty());
  for (const ElfLoad &load : elf_.loads) {
    // Must come before the subtraction, which would wrap for a lower address.
    ASSERT_GE(load.address, kFlashBase) << "only flash content may be loaded";
    std::uint32_t offset = load.address - kFlashBase;
    // Keeps std::equal, which has no end for the image side, within the image.
    ASSERT_LE(offset + load.bytes.size(), image_.size);
    EXPECT_TRUE(std::equal(load.bytes.begin(), load.bytes.end(), image_.data + offset))
        << "the image differs from the ELF at 0x" << std::hex << load.address;
  }
}

TEST_P(DemoImageTest, UsesNothingBeyondItsArchitecture) {
  EXPECT_EQ(elf_.cpuArch, GetParam().cpuArch);
  ASSERT_FALSE(elf_.code.empty()) << "no mapping symbols: the code cannot be told from data";
  Scan scan = ScanCode(elf_);
  EXPECT_EQ(scan.split, "");
  EXPECT_EQ(scan.coprocessor, "") << "no FPU or coprocessor instructions";
  if (GetParam().armv6m) {
    EXPECT_EQ(scan.notArmv6m, "") << "Thumb-2 instructions an Armv6-M core does not have";
    EXPECT_GT(scan.wide, 0u) << "BL at least should be there";
  } else {
    // The Armv7-M image must show what the scan finds, or the Armv6-M check proves nothing.
    EXPECT_NE(scan.notArmv6m, "");
  }
}

// The name serves as both ELF file name and test name suffix, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Images, DemoImageTest,
                         testing::Values(ImageCase{"demo_armv6m", true, kArchV6SM},
                                         ImageCase{"demo_armv7m", false, kArchV7}),
                         [](const testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

}  // namespace
