// The OPTCR-group flash controller on a whole board: busy times on the host clock, programming by
// code running on the core, and a board fault reaching the controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "common/hw_flash.h"
#include "sim/board/flash_model.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/core/board_rig.h"

namespace sim::test {
namespace {

// Each test builds a BoardRig, connects to it and works the flash registers from the debug side,
// except the one that loads a short Thumb program and checks what the core left behind. Nothing
// moves time by hand here, so the code polls SR until BSY drops. The order is fixed throughout:
// keys, then CR, then the store or the start bit, because a locked CR ignores writes.
constexpr std::uint32_t kFlash = 0x08000000;

// KEY1 has to arrive before KEY2; the reverse order jams the lock until a reset.
void Unlock(BoardRig &rig) {
  rig.Write(HW_OPTCR_KEYR, HW_FLASH_KEY1);
  rig.Write(HW_OPTCR_KEYR, HW_FLASH_KEY2);
}

TEST(OptcrFlashBoard, BusyLastsAtLeastTheProfilesDurationOnTheHostClock) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  struct Case {
    const char *what;
    FlashDurations durations;
    std::uint32_t start;
    std::chrono::nanoseconds lasts;
  };
  const Case cases[] = {
      {"fast mass erase", FlashDurations{}, HW_OPTCR_CR_MER, std::chrono::milliseconds(20)},
      {"realistic 16-Kbyte sector", FlashDurationsOf(realistic), HW_OPTCR_CR_SER,
       std::chrono::nanoseconds(SectorEraseNs(FlashDurationsOf(realistic), 16 * 1024))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = Options(0x413);
    options.flashDurations = c.durations;
    BoardRig rig(options);
    rig.Connect();
    Unlock(rig);
    rig.Write(HW_OPTCR_CR, c.start | HW_OPTCR_CR_PSIZE_X32);
    // The clock is read before the STRT write, so the measured span holds the whole busy time plus
    // the cost of the calls. Read afterwards, it could make a correct 20 ms erase look short.
    const auto before = std::chrono::steady_clock::now();
    rig.Write(HW_OPTCR_CR, c.start | HW_OPTCR_CR_PSIZE_X32 | HW_OPTCR_CR_STRT);
    EXPECT_EQ(rig.Read(HW_OPTCR_SR), HW_OPTCR_SR_BSY);
    ASSERT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_OPTCR_SR) & HW_OPTCR_SR_BSY) == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, c.lasts) << "BSY cleared early";
    EXPECT_EQ(rig.Read(HW_OPTCR_SR), HW_OPTCR_SR_EOP);
  }
}

// Unlocks with the keys in r1 and r2, sets CR to r3, stores r5 at [r4] and polls SR until BSY
// clears; r6 holds the last SR read.
const thumb::Program kProgramWord{
    thumb::StrImm(1, 0, 1), thumb::StrImm(2, 0, 1), thumb::StrImm(3, 0, 4), thumb::StrImm(5, 4, 0),
    thumb::LdrImm(6, 0, 3),
    0x0C37,  // lsrs r7, r6, #16
    0xD1FC,  // bne back to the ldr
    thumb::Bkpt(),
};

TEST(OptcrFlashBoard, CodeOnTheCoreUnlocksAndPrograms) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  // The position in the array is the register number: entry 0 goes to r0 as the controller's base,
  // entry 5 to r5 as the word to store. r6 is not loaded, since the program fills it.
  const std::uint32_t registers[] = {HW_OPTCR_FLASH_BASE, HW_FLASH_KEY1, HW_FLASH_KEY2,
                                     HW_OPTCR_CR_PG | HW_OPTCR_CR_PSIZE_X32, kFlash + 0x400, 0x0BADC0DE};
  for (int reg = 0; reg < 6; ++reg) ASSERT_EQ(rig.board.WriteCoreRegister(0, reg, registers[reg]), DebugResult::kOk);
  rig.RunToBreakpoint(kProgramWord);
  EXPECT_EQ(rig.Register(6), HW_OPTCR_SR_EOP);
  EXPECT_EQ(rig.Read(kFlash + 0x400), 0x0BADC0DEu);
  EXPECT_EQ(rig.Read(HW_OPTCR_CR), HW_OPTCR_CR_PG | HW_OPTCR_CR_PSIZE_X32) << "left unlocked";
}

TEST(OptcrFlashBoard, DebugWritesReachTheArrayOnlyThroughTheController) {
  BoardRig rig;
  rig.Connect();
  EXPECT_EQ(rig.Write32(kFlash, 0), DebugResult::kOk);
  EXPECT_EQ(rig.Read(kFlash), 0xFFFFFFFFu) << "locked: the store only sets the sequence error";
  EXPECT_EQ(rig.Read(HW_OPTCR_SR), HW_OPTCR_SR_PGSERR);
  EXPECT_EQ(rig.Write32(HW_OPTCR_KEYR, 0x12345678), DebugResult::kFault) << "a wrong key";

  // The weak cell is bit 0 of the byte at this address, so storing 0 there reads back as 1.
  rig.board.SetFault(BoardFault::kFlashWeakCell, true, int(kFlash + 4));
  // The refused store left PGSERR set and the wrong key left the lock jammed, and either would
  // stop the program below. The reset pulse clears both.
  rig.board.SetFault(BoardFault::kExternalReset, true);
  rig.board.SetFault(BoardFault::kExternalReset, false);
  rig.Connect();
  Unlock(rig);
  rig.Write(HW_OPTCR_CR, HW_OPTCR_CR_PG | HW_OPTCR_CR_PSIZE_X32);
  rig.Write(kFlash + 4, 0);
  EXPECT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_OPTCR_SR) & HW_OPTCR_SR_BSY) == 0; }));
  EXPECT_EQ(rig.Read(kFlash + 4), 0x00000001u) << "the weak cell";
}

}  // namespace
}  // namespace sim::test
