/*
 * Exercises the simulated memory bus on two levels. BusTest calls Read and Write directly and
 * checks which region answers, how an access is split, when it faults and when the code write
 * listener is told. BusEngineTest maps a bus into a Unicorn engine and runs a small Thumb program,
 * so the same rules are checked for CPU accesses. RecordingDevice stands behind the register
 * blocks and flash controllers and logs what the bus passes on, while plain arrays back the
 * memories.
 */
#include "sim/board/bus.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace sim {
namespace {

// Registers that remember every access and answer with a pattern of the offset.
class RecordingDevice : public MmioDevice {
 public:
  struct Access {
    bool write;
    std::uint32_t offset;
    unsigned size;
    std::uint32_t value;
  };
  std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator) override {
    // Reads are logged with value 0, since the answer can be worked out from the offset: offset 8
    // reads as 0xA0A0A008.
    log.push_back({false, offset, size, 0});
    return 0xA0A0A000u | offset;
  }
  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) override {
    log.push_back({true, offset, size, value});
  }
  // Faults leaves no trace in the log, so an empty log proves that neither Read nor Write was
  // called. The default threshold is above every offset used here; a test lowers it to make the
  // upper part of the block fault.
  bool Faults(std::uint32_t offset, unsigned, bool, Initiator) override { return offset >= faultFrom; }
  std::vector<Access> log;
  std::uint32_t faultFrom = 0xFFFFFFFF;
};

class BusTest : public ::testing::Test {
 protected:
  BusTest() {
    ram.fill(0);
    flash.fill(0xFF);
    // The order of these calls matters because a later region wins. The reserved space covers
    // 0x40000000 to 0x5FFFFFFF and goes in first, so that the register block at 0x40001000 can lie
    // on top of it.
    bus.AddReadZero("reserved", 0x40000000, 0x20000000);
    bus.AddMemory("ram", 0x20000000, ram.size(), RegionKind::kRam, ram.data());
    bus.AddMemory("flash", 0x08000000, flash.size(), RegionKind::kFlash, flash.data());
    bus.AddMemory("rom", 0x1FFF0000, rom.size(), RegionKind::kReadOnly, rom.data());
    bus.AddMmio("regs", 0x40001000, 0x400, &device);
    // Collects the start and end of each reported change; the end is exclusive.
    bus.SetCodeWriteListener([this](std::uint32_t b, std::uint32_t e) { changes.emplace_back(b, e); });
  }
  std::array<std::uint8_t, 0x1000> ram{};
  std::array<std::uint8_t, 0x1000> flash{};
  std::array<std::uint8_t, 0x400> rom{};
  RecordingDevice device;
  // The bus is given pointers to the arrays and the device above, so it is declared after them and
  // destroyed before them.
  Bus bus;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;
};

TEST_F(BusTest, MemoryAccessesAreLittleEndianAtAnyAlignment) {
  // The bytes 11 22 33 44 go to offsets 1 to 4. The halfword at offset 3 then reads 33 44, which
  // is 0x4433.
  ASSERT_TRUE(bus.Write(0x20000001, 4, 0x44332211));
  EXPECT_EQ(ram[1], 0x11);
  EXPECT_EQ(ram[4], 0x44);
  std::uint32_t v = 0;
  ASSERT_TRUE(bus.Read(0x20000003, 2, v));
  EXPECT_EQ(v, 0x4433u);
  ASSERT_TRUE(bus.Read(0x20000002, 1, v));
  EXPECT_EQ(v, 0x22u);
  // One change for one write: the reads report nothing, and the four bytes arrive as a single
  // range.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(0x20000001u, 0x20000005u));
  EXPECT_FALSE(bus.Read(0x20000000, 3, v)) << "only 1, 2 and 4 bytes";
}

TEST_F(BusTest, LaterRegionsWinAndTheParentComesLast) {
  std::array<std::uint8_t, 0x10> window{};
  window.fill(0x77);
  bus.AddMemory("window", 0x20000100, window.size(), RegionKind::kRam, window.data());
  EXPECT_EQ(bus.Find(0x20000100)->name, "window");
  // The window is 16 bytes long, so 0x2000010F is its last address and the RAM beneath shows again
  // from 0x20000110.
  EXPECT_EQ(bus.Find(0x20000110)->name, "ram");
  EXPECT_EQ(bus.Find(0x40000004)->name, "reserved");
  EXPECT_EQ(bus.Find(0x40001004)->name, "regs");
  EXPECT_EQ(bus.Find(0x60000000), nullptr);

  Bus child(&bus);
  RecordingDevice privateRegs;
  child.AddMmio("private", 0x20000000, 0x10, &privateRegs);
  // The child's own regions are searched before the parent's, even though the parent also has RAM
  // at this address. Addresses the child does not cover fall through to the parent.
  EXPECT_EQ(child.Find(0x20000000)->name, "private");
  EXPECT_EQ(child.Find(0x20000100)->name, "window");
  // A word that starts in the parent's RAM and ends in the child's block is split between them.
  std::uint32_t v = 0;
  // The child's block ends at 0x2000000F. The two bytes at 0x2000000E come from it and form the
  // low half, and the two from 0x20000010 come from the RAM and form the high half.
  ASSERT_TRUE(child.Read(0x2000000E, 4, v));
  EXPECT_EQ(v & 0xFFFF, 0xA000u | 0x0E) << "the block's bytes";
  EXPECT_EQ(v >> 16, 0u) << "the RAM's bytes";
}

TEST_F(BusTest, AccessSpanningTwoRegionsIsSplit) {
  std::array<std::uint8_t, 0x10> next{};
  // Starts exactly where the RAM ends, so the word at 0x20000FFE puts two bytes into each array
  // without a gap.
  bus.AddMemory("next", 0x20001000, next.size(), RegionKind::kRam, next.data());
  ASSERT_TRUE(bus.Write(0x20000FFE, 4, 0xDDCCBBAA));
  EXPECT_EQ(ram[0xFFE], 0xAA);
  EXPECT_EQ(ram[0xFFF], 0xBB);
  EXPECT_EQ(next[0], 0xCC);
  EXPECT_EQ(next[1], 0xDD);
  std::uint32_t v = 0;
  ASSERT_TRUE(bus.Read(0x20000FFF, 2, v));
  EXPECT_EQ(v, 0xCCBBu);
}

TEST_F(BusTest, FaultWhereNothingAnswersAndNoPartTakesEffect) {
  std::uint32_t v = 0x1234;
  EXPECT_FALSE(bus.Read(0x20001000, 1, v)) << "first address past RAM";
  EXPECT_TRUE(bus.Read(0x20000FFC, 4, v)) << "last word of RAM";
  EXPECT_FALSE(bus.Read(0x20000FFE, 4, v)) << "straddles the end of RAM";
  // The first two bytes would fit into the RAM. All parts must therefore be checked before any is
  // written, or ram[0xFFE] would already be 0xFF when the fault is found.
  EXPECT_FALSE(bus.Write(0x20000FFE, 4, 0xFFFFFFFF));
  EXPECT_EQ(ram[0xFFE], 0) << "a faulting write changes nothing";
  EXPECT_FALSE(bus.Read(0xFFFFFFFE, 4, v)) << "past the end of the address space";
}

TEST_F(BusTest, ReadOnlyFlashAndReservedSpaceIgnoreWrites) {
  rom[0] = 0x5A;
  // An ignored write still returns true: the region answers the access but keeps its contents.
  // Only an address that nothing answers, or a device that faults, gives false.
  EXPECT_TRUE(bus.Write(0x08000000, 4, 0));
  EXPECT_TRUE(bus.Write(0x1FFF0000, 1, 0));
  EXPECT_TRUE(bus.Write(0x40000010, 4, 0x12345678));
  std::uint32_t v = 0;
  ASSERT_TRUE(bus.Read(0x08000000, 4, v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_TRUE(bus.Read(0x1FFF0000, 1, v));
  EXPECT_EQ(v, 0x5Au);
  ASSERT_TRUE(bus.Read(0x40000010, 4, v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(changes.empty()) << "no memory changed";
}

TEST_F(BusTest, RegisterBlocksSeeOffsetsAlignedPartsAndFaultFirst) {
  std::uint32_t v = 0;
  ASSERT_TRUE(bus.Read(0x40001008, 4, v));
  EXPECT_EQ(v, 0xA0A0A008u);
  // Register accesses are cut into naturally aligned parts. Four bytes from 0x11 become one byte
  // at 0x11, two at 0x12 and one at 0x14, carrying 0x11, 0x3322 and 0x44.
  ASSERT_TRUE(bus.Write(0x40001011, 4, 0x44332211));
  ASSERT_EQ(device.log.size(), 4u);
  const RecordingDevice::Access expected[] = {
      {true, 0x11, 1, 0x11}, {true, 0x12, 2, 0x3322}, {true, 0x14, 1, 0x44}};
  // Entry 0 is the read made above, so the three writes start at index 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device.log[i + 1].offset, expected[i].offset);
    EXPECT_EQ(device.log[i + 1].size, expected[i].size);
    EXPECT_EQ(device.log[i + 1].value, expected[i].value);
  }
  device.log.clear();
  device.faultFrom = 0x20;
  EXPECT_FALSE(bus.Write(0x40001020, 4, 1));
  // The word splits into halves at 0x1E and 0x20. Only the second is at the threshold, yet the
  // first must not be read either, because a register read can have side effects.
  EXPECT_FALSE(bus.Read(0x4000101E, 4, v)) << "one faulting part faults the access";
  EXPECT_TRUE(device.log.empty()) << "no access reached the block";
  EXPECT_TRUE(changes.empty());
}

TEST_F(BusTest, FlashControllerTakesWritesAndTheListenerHearsEveryBusBelow) {
  Bus system;
  std::array<std::uint8_t, 0x400> array{};
  array.fill(0xFF);
  RecordingDevice controller;
  // AddFlash differs from AddMemory with kFlash: reads still come from the array, but writes go to
  // the controller and are not dropped.
  system.AddFlash("flash", 0x08000000, array.size(), array.data(), &controller);
  int systemChanges = 0, childChanges = 0;
  system.SetCodeWriteListener([&](std::uint32_t, std::uint32_t) { ++systemChanges; });
  Bus child(&system);
  child.SetCodeWriteListener([&](std::uint32_t, std::uint32_t) { ++childChanges; });
  ASSERT_TRUE(child.Write(0x08000010, 2, 0xBEEF));
  ASSERT_EQ(controller.log.size(), 1u);
  EXPECT_EQ(controller.log[0].offset, 0x10u);
  EXPECT_EQ(controller.log[0].value, 0xBEEFu);
  EXPECT_EQ(array[0x10], 0xFF) << "the controller programs the array, the bus does not";
  controller.faultFrom = 0;
  EXPECT_FALSE(child.Write(0x08000010, 2, 0));
  // This call alone accounts for both counts, since the writes above changed no memory. A notice
  // given to the child reaches its own listener and then the parent's.
  child.NotifyCodeWrite(0x08000000, 0x08000010);
  EXPECT_EQ(childChanges, 1);
  EXPECT_EQ(systemChanges, 1);
}

// An engine mapped from an overlapping map: RAM, flash, a register page, reserved space, a small
// block over a RAM page and a page only partly covered by RAM. Thumb code in flash:
//   ldr r0, =0x08000100 ; mov r2, #0x20000000 ; movs r1, #0x55
//   str r1, [r0]              flash: the store is undone
//   mov r4, #0x40000000 ; ldr r5, [r4, #8] ; str r5, [r2]
//   ldr r3, [r0] ; str r3, [r2, #4]
//   ldr r6, =0x40000400 ; ldr r6, [r6] ; str r6, [r2, #8]
//   str r1, [r4, #12]
//   ldr r7, =0x20000404 ; ldr r7, [r7] ; str r7, [r2, #12]
//   ldr r6, =0x20000A00 ; ldr r6, [r6] ; str r6, [r2, #16]
//   b .
const std::uint8_t kProgram[] = {
    0x0a, 0x48, 0x4f, 0xf0, 0x00, 0x52, 0x55, 0x21, 0x01, 0x60, 0x4f, 0xf0, 0x80, 0x44, 0xa5, 0x68,
    0x15, 0x60, 0x03, 0x68, 0x53, 0x60, 0x06, 0x4e, 0x36, 0x68, 0x96, 0x60, 0xe1, 0x60, 0x05, 0x4f,
    0x3f, 0x68, 0xd7, 0x60, 0x04, 0x4e, 0x36, 0x68, 0x16, 0x61, 0xfe, 0xe7, 0x00, 0x01, 0x00, 0x08,
    0x00, 0x04, 0x00, 0x40, 0x04, 0x04, 0x00, 0x20, 0x00, 0x0a, 0x00, 0x20};
// Address of the final branch to itself. The engine stops when it gets here, so the endless loop
// is never run.
constexpr std::uint32_t kProgramEnd = 0x0800002A;

TEST(BusEngineTest, EngineRunsFromFlashAndReachesEveryRegionKind) {
  // The RAM is 0xA00 bytes, less than one 4 KB engine page. The rest of that page must fault even
  // though the engine can only map whole pages.
  std::vector<std::uint8_t> flash(0x1000, 0xFF), ram(0xA00, 0);
  std::memcpy(flash.data(), kProgram, sizeof kProgram);
  RecordingDevice regs, small;
  Bus system;
  system.AddReadZero("reserved", 0x40000000, 0x20000000);
  system.AddMemory("flash", 0x08000000, flash.size(), RegionKind::kFlash, flash.data());
  system.AddMemory("ram", 0x20000000, ram.size(), RegionKind::kRam, ram.data());
  system.AddMmio("regs", 0x40000000, 0x100, &regs);
  Bus core(&system);
  // Lies inside the RAM's page and belongs to the core's bus only, so that page holds plain
  // memory, registers and a hole at once.
  core.AddMmio("small", 0x20000400, 0x10, &small);
  std::vector<std::pair<std::uint32_t, bool>> faults;
  core.SetCpuFaultListener([&](std::uint32_t address, bool write) { faults.emplace_back(address, write); });

  uc_engine *uc = nullptr;
  ASSERT_EQ(uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc), UC_ERR_OK);
  ASSERT_TRUE(core.MapInto(uc));
  // Bit 0 of the start address selects Thumb state. The two zeros mean no time limit and no
  // instruction limit.
  const uc_err result = uc_emu_start(uc, 0x08000000 | 1, kProgramEnd, 0, 0);
  // Done while the engine still exists and before the memory is checked, so that no store of the
  // run is left unsettled.
  core.SettleCpuWrites();
  std::uint32_t pc = 0;
  uc_reg_read(uc, UC_ARM_REG_PC, &pc);
  // Closed before the first assertion on the result, because a failed ASSERT returns at once and
  // would leak the engine.
  uc_close(uc);

  ASSERT_EQ(result, UC_ERR_OK) << uc_strerror(result);
  EXPECT_EQ(pc, kProgramEnd);
  std::uint32_t words[5];
  std::memcpy(words, ram.data(), sizeof words);
  EXPECT_EQ(words[0], 0xA0A0A008u) << "register read";
  EXPECT_EQ(words[1], 0xFFFFFFFFu) << "the flash store was undone before the next bus access";
  EXPECT_EQ(words[2], 0u) << "reserved space";
  EXPECT_EQ(words[3], 0xA0A0A004u) << "the small block wins over the RAM under it";
  EXPECT_EQ(words[4], 0u) << "the faulting read gives 0";
  EXPECT_EQ(flash[0x100], 0xFF);
  // One read at offset 8 and one write at offset 12. The load from 0x40000400 is past the block's
  // 0x100 bytes and goes to the reserved space.
  ASSERT_EQ(regs.log.size(), 2u);
  EXPECT_TRUE(regs.log[1].write);
  EXPECT_EQ(regs.log[1].offset, 12u);
  EXPECT_EQ(regs.log[1].value, 0x55u);
  // Just the load from the hole behind the RAM is reported, with false for a read. The run went on
  // to its end afterwards, and the store to flash counted as no fault.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], std::make_pair(0x20000A00u, false));
}

TEST(BusEngineTest, EngineStoresToFlashReachItsController) {
  std::vector<std::uint8_t> flash(0x1000, 0xFF), ram(0xA00, 0);
  std::memcpy(flash.data(), kProgram, sizeof kProgram);
  RecordingDevice controller, regs;
  Bus system;
  system.AddFlash("flash", 0x08000000, flash.size(), flash.data(), &controller);
  system.AddMemory("ram", 0x20000000, 0x400, RegionKind::kRam, ram.data());
  system.AddMmio("regs", 0x40000000, 0x100, &regs);
  uc_engine *uc = nullptr;
  ASSERT_EQ(uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc), UC_ERR_OK);
  ASSERT_TRUE(system.MapInto(uc));
  // Up to the register read that follows the store.
  ASSERT_EQ(uc_emu_start(uc, 0x08000000 | 1, 0x08000012, 0, 0), UC_ERR_OK);
  uc_close(uc);
  // SettleCpuWrites is not called here: the register read after the store is the bus access by
  // which the store has reached the controller.
  ASSERT_EQ(controller.log.size(), 1u);
  EXPECT_EQ(controller.log[0].offset, 0x100u);
  EXPECT_EQ(controller.log[0].size, 4u);
  EXPECT_EQ(controller.log[0].value, 0x55u);
  // The controller here only records, so the array must still be erased: the engine's own store
  // may not remain in it.
  EXPECT_EQ(flash[0x100], 0xFF);
}

}  // namespace
}  // namespace sim
