// How a range is cut into erase units: whole units erased and written, parts of units read,
// merged and rewritten, the data-memory banks as units of their own, and the ranges no unit holds.
#include <gtest/gtest.h>

#include "flash/flash_write_plan.h"

namespace {

constexpr std::uint32_t K = 1024;
using S = FlashStepKind;

// A 1-Mbyte sector flash: four 16-Kbyte sectors, one of 64 Kbytes, seven of 128 Kbytes.
StorageInfo SectorFlash(std::vector<StorageSectorRun> runs = {{4, 16 * K}, {1, 64 * K}, {7, 128 * K}}) {
  StorageInfo info;
  info.device_type = 1;
  info.start_address = 0x08000000;
  for (const auto &run : runs) info.device_size += run.count * run.size;
  info.sectors = std::move(runs);
  return info;
}

DeviceParameters Device(std::uint32_t id) {
  DeviceParameters device;
  device.device_id = id;
  return device;
}

// 0x436: two data-memory banks of 6 Kbytes, one after the other.
DeviceParameters TwoBankDevice() {
  DeviceParameters device = Device(0x436);
  device.eeprom = {true, 0x08080000, 6 * K, 0x08081800, 6 * K};
  return device;
}

FlashWriteStep Step(S kind, std::uint32_t address, std::uint32_t length, std::uint32_t offset, EraseUnit unit) {
  return {kind, address, length, offset, unit};
}

struct PlanCase {
  const char *name;
  std::uint32_t address;
  std::uint32_t length;
  std::vector<FlashWriteStep> steps;
};

void PrintTo(const PlanCase &c, std::ostream *out) { *out << c.name; }

class SectorPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SectorPlan, CutsTheRangeIntoUnits) {
  const PlanCase &c = GetParam();
  EXPECT_EQ(PlanFlashWrite(c.address, c.length, Device(0x413), SectorFlash(), false), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SectorPlan,
    ::testing::Values(
        PlanCase{"SixteenBytesInsideASector", 0x08004010, 16,
                 {Step(S::kRewrite, 0x08004010, 16, 0, {0x08004000, 16 * K})}},
        PlanCase{"TwoWholeSectors", 0x08000000, 32 * K,
                 {Step(S::kEraseAndWrite, 0x08000000, 16 * K, 0, {0x08000000, 16 * K}),
                  Step(S::kEraseAndWrite, 0x08004000, 16 * K, 16 * K, {0x08004000, 16 * K})}},
        PlanCase{"FromMidSectorIntoAWholeOneAndAPart", 0x08006000, 0x6000 + 0x100,
                 {Step(S::kRewrite, 0x08006000, 0x2000, 0, {0x08004000, 16 * K}),
                  Step(S::kEraseAndWrite, 0x08008000, 16 * K, 0x2000, {0x08008000, 16 * K}),
                  Step(S::kRewrite, 0x0800C000, 0x100, 0x6000, {0x0800C000, 16 * K})}},
        PlanCase{"ThroughTheEndOfTheMemory", 0x080FFF00, 0x200,
                 {Step(S::kRewrite, 0x080FFF00, 0x100, 0, {0x080E0000, 128 * K}),
                  Step(S::kOutOfRange, 0x08100000, 0, 0x100, {})}},
        PlanCase{"BelowTheMemory", 0x07FFFFF0, 0x20, {Step(S::kOutOfRange, 0x07FFFFF0, 0, 0, {})}},
        PlanCase{"AtTheTopOfTheAddressSpace", 0xFFFFFFF0, 0x20, {Step(S::kOutOfRange, 0xFFFFFFF0, 0, 0, {})}},
        PlanCase{"Nothing", 0x08000000, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FlashPlan, DataMemoryBanksAreUnitsOfTheirOwn) {
  const DeviceParameters device = TwoBankDevice();
  // Inside bank 1: the whole bank is the unit, even when the range covers it.
  EXPECT_EQ(PlanFlashWrite(0x08080010, 16, device, SectorFlash(), false),
            std::vector{Step(S::kRewrite, 0x08080010, 16, 0, {0x08080000, 6 * K})});
  // Reaching the end of bank 1 takes bank 2 along; the rest of the range is bank 2's own step.
  EXPECT_EQ(PlanFlashWrite(0x08081700, 0x200, device, SectorFlash(), false),
            (std::vector{Step(S::kRewrite, 0x08081700, 0x100, 0, {0x08080000, 12 * K}),
                         Step(S::kRewrite, 0x08081800, 0x100, 0x100, {0x08081800, 6 * K})}));
  // A device without the first bank has only the second.
  DeviceParameters secondOnly = Device(0x447);
  secondOnly.eeprom = {true, 0, 0, 0x08080C00, 3 * K};
  StorageInfo table = SectorFlash();
  EXPECT_EQ(RewriteUnitOf(0x08080C10, 4, secondOnly, table, false), (EraseUnit{0x08080C00, 3 * K}));
}

TEST(FlashPlan, ADeviceInTwoBanksNumbersItsSectorsByBank) {
  // The second bank repeats the first bank's sectors; the third run is cut to three sectors.
  const auto table = SectorFlash({{4, 16 * K}, {1, 64 * K}, {7, 128 * K}, {4, 16 * K}, {1, 64 * K}, {7, 128 * K}});
  EXPECT_EQ(PlanFlashWrite(0x08080000, 16, Device(0x419), table, true),
            std::vector{Step(S::kRewrite, 0x08080000, 16, 0, {0x08080000, 16 * K})});
  EXPECT_EQ(PlanFlashWrite(0x08080000, 16, Device(0x419), table, false),
            std::vector{Step(S::kRewrite, 0x08080000, 16, 0, {0x08080000, 128 * K})});
}

TEST(FlashPlan, ABrokenSectorTableEndsThePlanInsteadOfLooping) {
  const auto zeroSized = SectorFlash({{4, 0}});
  StorageInfo info = zeroSized;
  info.device_size = 64 * K;
  EXPECT_EQ(PlanFlashWrite(0x08000000, 64, Device(0x413), info, false),
            std::vector{Step(S::kOutOfRange, 0x08000000, 0, 0, {})});
  // Sectors that claim more than the memory holds are cut at its end.
  StorageInfo huge = SectorFlash({{0xFFFFFFFF, 4 * K}});
  huge.device_size = 8 * K;
  const auto steps = PlanFlashWrite(0x08000000, 12 * K, Device(0x413), huge, false);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].kind, S::kEraseAndWrite);
  EXPECT_EQ(steps[2], Step(S::kOutOfRange, 0x08002000, 0, 8 * K, {}));
}

}  // namespace
