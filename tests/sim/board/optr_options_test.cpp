// The OPTR group's options (0x415, 0x470, 0x460, 0x495) as the option-byte engine drives them:
// unlock, write, OPTSTRT, wait for BSY, OBL_LAUNCH, read back after the load; then what the loaded
// values do: read-out protection and its regression, level 2, write-protected and protected areas,
// the bank option and 0x495's secure pages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "tests/sim/board/debug_port.h"
#include "tests/sim/board/optr_rig.h"

namespace sim {
namespace {

using namespace optrtest;

// Lies outside the main flash, so the level 1 test expects it to stay readable while reads at
// kFlash are blocked.
constexpr std::uint32_t kSystemMemory = 0x1FFF0000;
// The WRP value that protects no page: its start field, the low byte, is 0xFF and its end field,
// bits 16 to 23, is 0, so the start lies above the end. A value such as 0xFF02FF00 protects pages
// 0 to 2.
constexpr std::uint32_t kNoWrp = 0xFF00FFFF;

// Follows each value through the places it can live: the register after a write, the image after
// OPTSTRT, and the value in force after a load. A system reset is put between the stages because
// it throws away register writes that were not programmed, which shows how far the value has
// really got.
TEST(OptrOptions, WritesArePendingUntilTheLoadThatFollowsTheirProgramming) {
  struct Case {
    const char *what;
    std::uint16_t device;
    std::vector<std::uint32_t> writes;  // register address (in the 0x40022000 block), value
    std::uint32_t image;                // where the first value's slot lies; 0: not checked
    std::uint64_t busyNs;
  };
  // The first pair of each case is OPTR, since the image check compares the slot at the image's
  // start with the first value. The busy times are those of option programming alone, without a
  // regression.
  const Case cases[] = {
      {"0x415 BOR level and a bank-2 area", 0x415, {HW_OPTR_OPTR, 0xFFEFF0AA, HW_OPTR_WRP2AR, 0xFF0010FF},
       HW_OPTR_IMAGE_BANK1, 2 * kMs},
      {"0x470", 0x470, {HW_OPTR_OPTR, 0x3FEFF0AA}, HW_OPTR_IMAGE_BANK1, 2 * kMs},
      {"0x460 OPTR and SECR", 0x460, {HW_OPTR_OPTR, 0xDFFFE0AA, HW_OPTR460_SECR, 0x00010005}, HW_OPTR_IMAGE_BANK1,
       2 * kMs},
      {"0x495 OPTR and IPCCBR", 0x495,
       {HW_OPTR_OPTR, 0x3F8F60AA, HW_OPTR_FLASH_BASE + HW_PELAR_IPCCBR, 0x00001234}, HW_PELAR_IMAGE, 5 * kMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(Options(c.device));
    std::vector<std::uint32_t> before;
    // The list alternates address and value, so the loops step by two; before[0] is therefore OPTR
    // as the board started with it.
    for (std::size_t i = 0; i < c.writes.size(); i += 2) before.push_back(f.Word(f.Reg(c.writes[i])));

    // The bus accepts the store and the controller drops it, so Write returns true and the
    // register has to be read back to see that nothing changed. The unlock that follows still
    // works, so such a store does not jam the key sequence.
    ASSERT_TRUE(f.board.Write(f.Reg(c.writes[0]), c.writes[1]));
    EXPECT_EQ(f.Word(f.Reg(c.writes[0])), before[0]) << "a write while locked changes nothing";
    f.UnlockOptions();
    for (std::size_t i = 0; i < c.writes.size(); i += 2) ASSERT_TRUE(f.board.Write(f.Reg(c.writes[i]), c.writes[i + 1]));
    for (std::size_t i = 0; i < c.writes.size(); i += 2) EXPECT_EQ(f.Word(f.Reg(c.writes[i])), c.writes[i + 1]);
    // The reset also closes both locks, which is why the keys and all the writes are repeated
    // below before OPTSTRT.
    f.board.hardware.SystemReset();
    EXPECT_EQ(f.Word(f.Reg(c.writes[0])), before[0]) << "a reset drops what was not programmed";

    f.UnlockOptions();
    for (std::size_t i = 0; i < c.writes.size(); i += 2) ASSERT_TRUE(f.board.Write(f.Reg(c.writes[i]), c.writes[i + 1]));
    f.Control(HW_OPTR_CR_OPTSTRT);
    // 0x460 raises CFGBSY together with BSY, and the exact comparisons below need both bits.
    const std::uint32_t busy = HW_OPTR_SR_BSY | (c.device == 0x460 ? HW_OPTR460_SR_CFGBSY : 0);
    EXPECT_EQ(f.Sr(), busy);
    // Board time stops one nanosecond short of the end, at 1,999,999 ns for a 2 ms case, so the
    // next step of 1 ns pins the duration exactly.
    f.board.services.Advance(c.busyNs - 1);
    EXPECT_EQ(f.Sr(), busy);
    f.board.services.Advance(1);
    EXPECT_EQ(f.Sr(), 0u) << "no error, no EOP";
    EXPECT_EQ(f.Word(c.image), c.writes[1]) << "the image holds the value";
    // Each image slot is a value word followed by its inverse: 0xFFEFF0AA is stored with
    // 0x00100F55 four bytes above it.
    EXPECT_EQ(f.Word(c.image + 4), ~c.writes[1]) << "and its complement";
    // The image now holds the new value, but an ordinary reset does not load it, so the register
    // goes back to the old one.
    f.board.hardware.SystemReset();
    EXPECT_EQ(f.Word(f.Reg(c.writes[0])), before[0]) << "not in force before the load";

    f.UnlockOptions();
    f.Control(HW_OPTR_CR_OBL_LAUNCH);
    // The fake services just count the request and do not reset anything. The test has to perform
    // the reset itself, with the cause kOptionReload, and until then 0x460 still shows its busy
    // bits.
    EXPECT_EQ(f.board.services.optionReloads, 1);
    EXPECT_EQ(f.Sr(), c.device == 0x460 ? busy : 0u) << "0x460 shows its reload";
    f.board.hardware.SystemReset(ResetCause::kOptionReload);
    for (std::size_t i = 0; i < c.writes.size(); i += 2) EXPECT_EQ(f.Word(f.Reg(c.writes[i])), c.writes[i + 1]);
    EXPECT_EQ(f.Sr(), 0u);
    f.board.hardware.PowerOnReset();
    EXPECT_EQ(f.Word(f.Reg(c.writes[0])), c.writes[1]) << "power-on loads the same";
  }
}

// Starts the board with one complement word that does not match its value, then shows that the
// flag raised by the load blocks option programming, and that programming rewrites the whole image
// once the flag is gone.
TEST(OptrOptions, CorruptOptionsRaiseOptverrWhichRefusesOptstrtUntilCleared) {
  BoardOptions options = Options(0x415);
  // The slot's value word at 0x18 is left alone. With kNoWrp there, the matching complement would
  // be 0x00FF0000, so a 0 fails the check at load.
  options.factoryWords[HW_OPTR_IMAGE_BANK1 + 0x1C] = 0;  // WRP1AR's complement
  Flash f(options);
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_OPTVERR);
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_OPTVERR) << "kept until cleared";
  f.UnlockOptions();
  f.Control(HW_OPTR_CR_OPTSTRT);
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_OPTVERR | HW_OPTR_SR_PGSERR) << "refused";
  // The refused OPTSTRT must not have touched the image, so the bad complement is still in place.
  EXPECT_EQ(f.Word(HW_OPTR_IMAGE_BANK1 + 0x1C), 0u);
  // SR flags are cleared by writing to SR. Both have to be gone before Apply, which expects a
  // status of 0 and whose OPTSTRT would be refused again while OPTVERR stands.
  ASSERT_TRUE(f.board.Write(HW_OPTR_SR, 0x8000));
  ASSERT_TRUE(f.board.Write(HW_OPTR_SR, HW_OPTR_SR_PGSERR));
  // With no writes, the option registers keep the loaded values and OPTSTRT stores those again,
  // each with a fresh complement. The load that follows then finds nothing wrong and leaves SR at
  // 0.
  EXPECT_EQ(f.Apply({}), 0u);
  EXPECT_EQ(f.Word(HW_OPTR_IMAGE_BANK1 + 0x1C), ~kNoWrp) << "programming repaired the complement";
  EXPECT_EQ(f.Sr(), 0u);
}

// Level 1 comes from an RDP byte that is neither 0xAA (level 0) nor 0xCC (level 2); 0x55 is used
// here and 0xBB in other tests. The rig's services start with an intrusion present, so the flash
// closes as soon as the level is loaded.
TEST(OptrOptions, LevelOneClosesTheFlashAfterAnIntrusionButNotOptionsOtpOrSystemMemory) {
  for (std::uint16_t device : {0x415, 0x460, 0x470, 0x495}) {
    SCOPED_TRACE(device);
    Flash f(Options(device));
    // Leaves zeros at 0x100 while the flash is still open, so that the end of the test can tell a
    // refused erase from one that ran.
    f.Fill({kFlash + 0x100});
    EXPECT_EQ(f.Commit({HW_OPTR_OPTR, f.OptrWithRdp(0x55)}), 0u);
    EXPECT_EQ(f.Level(), 0) << "at the next load";
    f.Reload();
    EXPECT_EQ(f.Level(), 1);
    EXPECT_TRUE(f.Blocked(kFlash + 0x100));
    EXPECT_TRUE(f.Blocked(0x00000100)) << "the alias";
    // A debugger at level 1 still needs the option and status registers to get back to level 0, so
    // these reads must not be blocked along with the flash.
    for (std::uint32_t address : {HW_OPTR_OTP_BASE, kSystemMemory, f.Reg(HW_OPTR_OPTR), f.Reg(HW_OPTR_SR)}) {
      EXPECT_FALSE(f.Blocked(address)) << std::hex << address;
    }
    std::uint32_t word = 0;
    EXPECT_FALSE(f.board.Read(kFlash + 0x100, word)) << "a fault on the bus";
    EXPECT_EQ(f.Word(f.Reg(HW_OPTR_OPTR)) & 0xFF, 0x55u);
    // The reload was a reset and locked the controller again. Unlocking makes sure the WRPERR
    // results below come from the protection and not from the lock.
    f.Unlock();
    EXPECT_EQ(f.Program(kFlash + 0x200, 0, 0), HW_OPTR_SR_WRPERR);
    EXPECT_EQ(f.ErasePage(0, false), HW_OPTR_SR_WRPERR);
    EXPECT_EQ(f.Start(HW_OPTR_CR_MER1), HW_OPTR_SR_WRPERR);
    // The level stays at 1; dropping the intrusion opens the flash for reading, so the test can
    // inspect what the refused operations left behind.
    f.board.services.intrusion = false;
    EXPECT_FALSE(f.Blocked(kFlash)) << "without an intrusion the flash reads";
    EXPECT_EQ(f.Word(kFlash + 0x100), 0u) << "nothing was erased";
    EXPECT_EQ(f.Word(kFlash + 0x200), 0xFFFFFFFFu) << "nothing was programmed";
  }
}

// Goes from level 0 to level 1 with a protected area in place, then back to level 0, and checks
// which data and which area settings survive with PCROP_RDP set and clear.
TEST(OptrOptions, TheRegressionErasesTheFlashAndKeepsAProtectedAreaUnlessPcropRdp) {
  // Area 1 over the second kilobyte: double words 128 to 255 on 0x415, 512-byte units 2 and 3 on 0x460.
  struct Case {
    std::uint16_t device;
    std::uint32_t start, end, areaMask;
    bool pcropRdp;
  };
  // areaMask covers the bits of the start field on each device, because the register is compared
  // under it. A cleared area reads as all ones in that field, such as 0xFFFF on 0x415, with an end
  // of 0.
  const Case cases[] = {{0x415, 128, 255, 0xFFFF, false}, {0x415, 128, 255, 0xFFFF, true},
                        {0x460, 2, 3, 0xFF, false},       {0x460, 2, 3, 0xFF, true},
                        {0x495, 0, 0, 0x1FF, true},       {0x470, 128, 255, 0x1FFFF, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device << (c.pcropRdp ? " PCROP_RDP" : ""));
    Flash f(Options(c.device));
    // 0x495 counts its area in 2 Kbyte units, so unit 0 spans offsets 0 to 0x7FF and holds 0x400.
    // On 0x415, double words 128 to 255 span 0x400 to 0x7FF and hold 0x500.
    const std::uint32_t inArea = kFlash + (c.device == 0x495 ? 0x400 : 0x500), outside = kFlash + 0x3000;
    // The data must be programmed before the area and level 1 are in force, as both refuse
    // programming afterwards. The last double word shows that the regression reaches the end of
    // the flash.
    f.Fill({inArea, outside, FlashEnd(Options(c.device)) - 8});
    EXPECT_EQ(f.Apply({HW_OPTR_PCROP1SR, c.start, HW_OPTR_PCROP1ER, c.end | (c.pcropRdp ? HW_OPTR_PCROP_RDP : 0),
                       HW_OPTR_OPTR, f.OptrWithRdp(0xBB)}),
              0u);
    EXPECT_EQ(f.Level(), 1);
    f.UnlockOptions();
    // Lowering the RDP byte from 0xBB to 0xAA is what makes the next OPTSTRT a regression. The
    // sequence is spelled out instead of using Commit, so that the busy time can be looked at part
    // way.
    ASSERT_TRUE(f.board.Write(f.Reg(HW_OPTR_OPTR), f.OptrWithRdp(0xAA)));
    f.Control(HW_OPTR_CR_OPTSTRT);
    // Plain option programming ends after 2 ms, or 5 ms on 0x495, so BSY still set at 20 ms shows
    // that the flash erase is part of this operation.
    f.board.services.Advance(20 * kMs);
    EXPECT_NE(f.Sr() & HW_OPTR_SR_BSY, 0u) << "the regression takes longer than plain option programming";
    EXPECT_EQ(f.WaitIdle() & ~(HW_OPTR_SR_BSY | HW_OPTR460_SR_CFGBSY), 0u) << "and reports no error";
    // These registers are read before the reload, so they already show the area as the regression
    // left it: dropped when PCROP_RDP was set, otherwise with its old bounds.
    EXPECT_EQ(f.Word(f.Reg(HW_OPTR_PCROP1SR)) & c.areaMask, c.pcropRdp ? c.areaMask : c.start);
    EXPECT_EQ(f.Word(f.Reg(HW_OPTR_PCROP1ER)), c.pcropRdp ? 0u : c.end) << "PCROP_RDP is kept only with the area";
    f.Reload();
    EXPECT_EQ(f.Level(), 0);
    // With no intrusion and level 0, a protected area is the one thing left that can block a read,
    // so Blocked tells directly whether the area was kept.
    f.board.services.intrusion = false;
    EXPECT_EQ(f.Word(outside), 0xFFFFFFFFu);
    EXPECT_EQ(f.Word(FlashEnd(Options(c.device)) - 8), 0xFFFFFFFFu);
    EXPECT_EQ(f.Blocked(inArea), !c.pcropRdp);
    if (c.pcropRdp) {
      EXPECT_EQ(f.Word(inArea), 0xFFFFFFFFu);
    }
    f.board.services.intrusion = true;
  }

  // A kept area holds its data: readable once the area is gone, by the regression with PCROP_RDP.
  Flash f(Options(0x415));
  f.Fill({kFlash + 0x500});
  f.Apply({HW_OPTR_PCROP1SR, 128, HW_OPTR_PCROP1ER, 255, HW_OPTR_OPTR, f.OptrWithRdp(0xBB)});
  // This regression runs with PCROP_RDP clear, so the area stays in force. The next Apply sets
  // PCROP_RDP and returns to level 1, which prepares a second regression that drops the area.
  f.Apply({HW_OPTR_OPTR, f.OptrWithRdp(0xAA)});
  f.Apply({HW_OPTR_PCROP1ER, 255 | HW_OPTR_PCROP_RDP, HW_OPTR_OPTR, f.OptrWithRdp(0xBB)});
  f.board.services.intrusion = false;
  EXPECT_TRUE(f.Blocked(kFlash + 0x500));
  f.board.services.intrusion = true;
  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTR_OPTR, f.OptrWithRdp(0xAA)));
  // Commit without pairs programs what is already pending, here the RDP byte written just above;
  // sending the keys again to open locks does not discard it.
  EXPECT_EQ(f.Commit({}), 0u);
  f.Reload();
  EXPECT_FALSE(f.Blocked(kFlash + 0x500));
}

// Programs 0xCC and then tries two kinds of reset. The system reset keeps the loaded level 0,
// while the power-on reset loads the image and brings level 2 into force.
TEST(OptrOptions, LevelTwoComesWithTheNextLoad) {
  for (std::uint16_t device : {0x415, 0x460}) {
    SCOPED_TRACE(device);
    Flash f(Options(device));
    EXPECT_EQ(f.Commit({HW_OPTR_OPTR, f.OptrWithRdp(0xCC)}), 0u);
    EXPECT_EQ(f.Level(), 0);
    f.board.hardware.SystemReset();
    EXPECT_EQ(f.Level(), 0) << "a system reset does not load";
    f.board.hardware.PowerOnReset();
    EXPECT_EQ(f.Level(), 2);
  }
}

// Works at level 0 on 0x415 with the area 16 to 31 in double words, that is offsets 0x80 to 0xFF.
// Each Apply programs and reloads, so the registers read afterwards show what the controller
// accepted and not what was written.
TEST(OptrOptions, PcropRdpAndAProtectedAreaDoNotShrinkOutsideTheRegression) {
  Flash f(Options(0x415));
  f.Apply({HW_OPTR_PCROP1SR, 16, HW_OPTR_PCROP1ER, 31});
  // The start register is not written, so it keeps 16 and the bounds stay as they are while the
  // bit is added.
  EXPECT_EQ(f.Apply({HW_OPTR_PCROP1ER, 31 | HW_OPTR_PCROP_RDP}), 0u) << "PCROP_RDP may be set at any time";
  // Asks for two forbidden things at once: a later start, 20 instead of 16, and PCROP_RDP clear.
  // Neither takes effect.
  f.Apply({HW_OPTR_PCROP1SR, 20, HW_OPTR_PCROP1ER, 31});
  EXPECT_EQ(f.Word(HW_OPTR_PCROP1SR), 16u) << "a smaller area is not applied";
  EXPECT_EQ(f.Word(HW_OPTR_PCROP1ER), 31u | HW_OPTR_PCROP_RDP) << "and PCROP_RDP stays";
  // A start above the end describes an empty area, which is how an area would be removed.
  f.Apply({HW_OPTR_PCROP1SR, 0xFFFF, HW_OPTR_PCROP1ER, 0});
  EXPECT_EQ(f.Word(HW_OPTR_PCROP1SR), 16u) << "nor is removing it";
  // The range 8 to 40 encloses 16 to 31, so it is accepted. PCROP_RDP is written again here,
  // though the earlier step shows that leaving it out would not clear it.
  f.Apply({HW_OPTR_PCROP1SR, 8, HW_OPTR_PCROP1ER, 40 | HW_OPTR_PCROP_RDP});
  EXPECT_EQ(f.Word(HW_OPTR_PCROP1SR), 8u) << "a larger one is";
  EXPECT_EQ(f.Word(HW_OPTR_PCROP1ER), 40u | HW_OPTR_PCROP_RDP);
}

// Protects page 1 and leaves page 2 open, then compares the two. The cases use area A on some
// devices and area B on others, so both WRP registers of bank 1 are covered.
TEST(OptrOptions, WriteProtectionRefusesProgramEraseAndMassEraseAndChangesNothing) {
  struct Case {
    std::uint16_t device;
    std::uint32_t wrp;  // register address, protecting page 1 of bank 1
    std::uint32_t value;
    std::uint32_t pageSize;
  };
  // 0x460 keeps 6-bit page numbers: 0xC1 is page 1 there.
  const Case cases[] = {{0x415, HW_OPTR_WRP1AR, 0x00010001, 2 * KB},
                        {0x470, HW_OPTR_WRP1BR, 0x00010001, 4 * KB},
                        {0x460, HW_OPTR_WRP1AR, 0x00C100C1, 2 * KB},
                        {0x495, HW_OPTR_WRP1BR, 0x00010001, 4 * KB}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Flash f(Options(c.device));
    const std::uint32_t page1 = kFlash + c.pageSize, page2 = kFlash + 2 * c.pageSize;
    // One double word in each page is set to zero before the protection is loaded, so an erase of
    // either page would be visible.
    f.Fill({page1, page2});
    f.Apply({c.wrp, c.value});
    f.Unlock();
    // The target at page1 + 8 is still erased, so the refusal can only come from the write
    // protection and not from programming over old data.
    EXPECT_EQ(f.Program(page1 + 8, 0, 0), HW_OPTR_SR_WRPERR);
    EXPECT_EQ(f.ErasePage(1, false), HW_OPTR_SR_WRPERR);
    // One protected page is enough to refuse the whole mass erase, which is why page 2 must still
    // read 0 afterwards. A protected area behaves differently: a mass erase then runs and goes
    // around it.
    EXPECT_EQ(f.Start(HW_OPTR_CR_MER1), HW_OPTR_SR_WRPERR);
    EXPECT_EQ(f.Word(page1), 0u);
    EXPECT_EQ(f.Word(page1 + 8), 0xFFFFFFFFu);
    EXPECT_EQ(f.Word(page2), 0u) << "a refused mass erase erases nothing";
    EXPECT_FALSE(f.Blocked(page1)) << "write protection does not hide data";
    EXPECT_EQ(f.ErasePage(2, false), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Word(page2), 0xFFFFFFFFu);
  }
}

// Loads the same 2 Kbyte area on three devices, probes the words on both sides of each edge, then
// tries to program, erase and remove it.
TEST(OptrOptions, AProtectedAreaHidesItsDataRefusesChangeAndSurvivesAMassErase) {
  struct Case {
    std::uint16_t device;
    std::uint32_t startReg, endReg, start, end;  // the area covers [kFlash + 0x800, kFlash + 0x1000)
  };
  // The bounds are inclusive and the unit differs. On 0x415, 0x100 * 8 and (0x1FF + 1) * 8 give
  // 0x800 and 0x1000; on 0x460, units of 512 bytes give 4 * 512 and 8 * 512; on 0x495, unit 1
  // alone is the 2 Kbytes from 0x800.
  const Case cases[] = {{0x415, HW_OPTR_PCROP1SR, HW_OPTR_PCROP1ER, 0x100, 0x1FF},
                        {0x460, HW_OPTR460_PCROP1BSR, HW_OPTR460_PCROP1BER, 4, 7},
                        {0x495, HW_OPTR460_PCROP1BSR, HW_OPTR460_PCROP1BER, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Flash f(Options(c.device));
    // Keeps read-out protection out of the picture, so a blocked read below is due to the area.
    f.board.services.intrusion = false;
    // The first two double words lie at the two ends inside the area, and 0x7F8 lies right below
    // it to show what the mass erase does next to the edge.
    f.Fill({kFlash + 0x800, kFlash + 0xFF8, kFlash + 0x7F8});
    f.Apply({c.startReg, c.start, c.endReg, c.end});
    EXPECT_TRUE(f.Blocked(kFlash + 0x800));
    EXPECT_TRUE(f.Blocked(kFlash + 0xFFC));
    EXPECT_FALSE(f.Blocked(kFlash + 0x7FC));
    EXPECT_FALSE(f.Blocked(kFlash + 0x1000));
    f.Unlock();
    EXPECT_EQ(f.Program(kFlash + 0x808, 0, 0), HW_OPTR_SR_WRPERR);
    // 0x495 has 4 Kbyte pages, so offset 0x800 is in page 0. The other two have 2 Kbyte pages, so
    // it is the start of page 1. One protected unit in a page is enough to refuse its erase.
    EXPECT_EQ(f.ErasePage(c.device == 0x495 ? 0 : 1, false), HW_OPTR_SR_WRPERR) << "the page holding the area";
    // The mass erase reports success although it skips the area. On 0x495 the erased word at 0x7F8
    // even shares a page with the area, so the skipping is finer than a page.
    EXPECT_EQ(f.Start(HW_OPTR_CR_MER1), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Word(kFlash + 0x7F8), 0xFFFFFFFFu) << "erased around the area";
    f.Apply({c.startReg, 0xFFFF, c.endReg, 0});
    EXPECT_TRUE(f.Blocked(kFlash + 0x800)) << "the area is not removed by option programming at level 0";
  }
}

// Erases page 1 once between programming and load and once after the load, and looks at two
// addresses to see which page size was used. With DBANK cleared on 0x470, page 1 moves from 0x1000
// to 0x2000 as pages grow from 4 to 8 Kbytes.
TEST(OptrOptions, TheBankOptionChangesWhatAPageEraseTakesAtTheNextLoad) {
  struct Case {
    const char *what;
    BoardOptions options;
    std::uint32_t optr;
    std::uint32_t page1Before, page1After;  // where page 1 of bank 1 starts
    std::uint32_t pageSizeAfter;
  };
  const Case cases[] = {
      {"0x470 DBANK cleared", Options(0x470), 0x3FAFF8AA, 0x1000, 0x2000, 8 * KB},
      {"0x470 DBANK set", SingleBank470(), 0x3FEFF8AA, 0x2000, 0x1000, 4 * KB},
      {"0x415 DUALBANK cleared", Small415(true), 0xFFCFF8AA, 0x0800, 0x0800, 2 * KB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(c.options);
    const std::uint32_t end = FlashEnd(c.options);
    const std::uint32_t before = kFlash + c.page1Before, after = kFlash + c.page1After;
    // On 0x415 the page size stays at 2 Kbytes, so page 1 starts at 0x800 either way and the
    // checks that compare two places are skipped.
    const bool samePage1 = before == after;
    // Decides how pages are numbered after the load. For 0x415 at 512 Kbytes with DUALBANK clear,
    // the last page is 0x80000 / 0x800 / 1 - 1 = 255 in one bank; with two banks the count is
    // halved and the page is addressed through BKER.
    const bool twoBanks = c.optr & (c.options.device == 0x470 ? HW_OPTR_OPTR_DBANK : HW_OPTR_OPTR_DUALBANK);
    // The last page of the flash after the load: in bank 2 with two banks, else of the one bank.
    const std::uint32_t lastPnb = (end - kFlash) / c.pageSizeAfter / (twoBanks ? 2 : 1) - 1;
    // Marks the first and last double word of page 1 as it will be after the load, plus the last
    // double word of the flash, so an erase with too small a page size would leave a mark behind.
    f.Fill({after, after + c.pageSizeAfter - 8, end - 8});
    if (!samePage1) f.Fill({before});
    // Commit without a reload leaves the new bank option programmed but not in force, and leaves
    // the controller unlocked for the erase that follows.
    f.Commit({HW_OPTR_OPTR, c.optr});
    EXPECT_EQ(f.ErasePage(1, false), HW_OPTR_SR_EOP);
    if (!samePage1) {
      EXPECT_EQ(f.Word(before), 0xFFFFFFFFu) << "the loaded organisation until the load";
      EXPECT_EQ(f.Word(after), 0u);
      // The erase before the load cleared this mark. It is set again so that the erase after the
      // load can be seen to leave it alone.
      f.Fill({before});
    } else {
      // Page 1 is the same place here and was just erased, so its first double word is programmed
      // again to give the second erase something to clear.
      f.Fill({after});
    }
    f.Reload();
    f.Unlock();
    EXPECT_EQ(f.ErasePage(1, false), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Word(after), 0xFFFFFFFFu);
    EXPECT_EQ(f.Word(after + c.pageSizeAfter - 8), 0xFFFFFFFFu);
    if (!samePage1) {
      EXPECT_EQ(f.Word(before), 0u) << "page 1 before the load is not page 1 after it";
    }
    // A last page number computed with the new layout works only if the controller numbers pages
    // and banks the new way too.
    EXPECT_EQ(f.ErasePage(lastPnb, twoBanks), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Word(end - 8), 0xFFFFFFFFu);
  }
}

// Sets the secure start page first and ESE second, each with its own load, then tries the same
// operations from the first core, the default bus master, and from the second, passed as master 1.
TEST(OptrOptions, Device495SecurityExtensionGuardsTheSecurePagesAndTheirSettings) {
  constexpr std::uint32_t kSfr = HW_PELAR_FLASH_BASE + HW_PELAR_SFR, kSrrvr = HW_PELAR_FLASH_BASE + HW_PELAR_SRRVR;
  constexpr std::uint32_t kSecure = kFlash + 0xF0000;  // SFSA 0xF0
  Flash f(Options(0x495));
  f.board.services.intrusion = false;
  // Apply rebases each address through Reg, so the SFR is given here by its place in the OPTR
  // block. The direct board writes further down use kSfr, the real address.
  f.Apply({HW_OPTR_FLASH_BASE + HW_PELAR_SFR, 0xF0});
  EXPECT_FALSE(f.Blocked(kSecure)) << "no secure pages while ESE is clear";
  // 0x3F8F71AA has ESE, bit 8, set and the RDP byte at level 0. The secure pages then run from
  // page 0xF0, at 0xF0 * 4096 = 0xF0000, to the last word of the flash at 0xFFFFC.
  f.Apply({HW_OPTR_OPTR, 0x3F8F71AA});
  EXPECT_TRUE(f.Blocked(kSecure));
  EXPECT_TRUE(f.Blocked(kFlash + 0xFFFFC));
  EXPECT_FALSE(f.Blocked(kSecure - 4));
  f.Unlock();
  EXPECT_EQ(f.Program(kSecure, 0, 0), HW_OPTR_SR_WRPERR);
  EXPECT_EQ(f.ErasePage(0xF0, false), HW_OPTR_SR_WRPERR);
  // As with write protection, pages closed to the first core make its mass erase fail as a whole.
  EXPECT_EQ(f.Start(HW_OPTR_CR_MER1), HW_OPTR_SR_WRPERR);
  // The second core programs them through its own control window.
  const std::uint32_t c2cr = HW_PELAR_FLASH_BASE + HW_PELAR_C2CR;
  ASSERT_TRUE(f.board.Write(c2cr, HW_OPTR_CR_PG, 1));
  // The data goes to the same flash address that refused the first core; the master number and the
  // PG bit in C2CR make the difference. The end of the program shows in the SR that WaitIdle
  // reads.
  ASSERT_TRUE(f.board.Write(kSecure, 0x11111111, 1));
  ASSERT_TRUE(f.board.Write(kSecure + 4, 0x22222222, 1));
  EXPECT_EQ(f.WaitIdle(), HW_OPTR_SR_EOP);
  f.ClearFlags();
  f.UnlockOptions();
  // The options are unlocked and the bus accepts both stores, yet the registers keep their values
  // because ESE is in force and the writer is the first core.
  ASSERT_TRUE(f.board.Write(kSfr, 0x1FF));
  ASSERT_TRUE(f.board.Write(kSrrvr, 0x1234));
  EXPECT_EQ(f.Word(kSfr), 0xF0u) << "the first core may not change the secure settings";
  EXPECT_EQ(f.Word(kSrrvr), 0u);
  // A regression may turn the extension off; the secure pages stay.
  f.Apply({HW_OPTR_OPTR, 0x3F8F71BB});
  // Clears ESE in the same commit that lowers RDP from 0xBB to 0xAA. The word the second core
  // programmed is still there afterwards, so the regression's erase passed over the secure pages.
  f.Apply({HW_OPTR_OPTR, 0x3F8F70AA});
  EXPECT_FALSE(f.Blocked(kSecure));
  EXPECT_EQ(f.Word(kSecure), 0x11111111u);
}

// Through a whole board: the security extension tells the two access ports apart. AP0 (the first
// core's side) may neither change the secure settings nor reach the secure pages; AP1 (the second
// core's) may, through the shared registers as through its own windows.
TEST(OptrOptions, Device495SecurityTellsTheAccessPortsApart) {
  // The distance from the OPTR block to this device's controller, added by hand here because this
  // test drives a whole Board and has no rig with Reg.
  constexpr std::uint32_t kPelar = HW_PELAR_FLASH_BASE - HW_OPTR_FLASH_BASE;
  constexpr std::uint32_t kSfr = HW_PELAR_FLASH_BASE + HW_PELAR_SFR, kSrrvr = HW_PELAR_FLASH_BASE + HW_PELAR_SRRVR;
  constexpr std::uint32_t kSecure = kFlash + 0xF0000, kSecurePage = 0xF0;
  struct Case {
    bool ese, fsd;
  };
  // The three cases separate ESE from FSD: the secure pages are closed to AP0 only with ESE set
  // and FSD clear, while the secure settings are closed to AP0 whenever ESE is set.
  for (const Case c : {Case{false, false}, Case{true, true}, Case{true, false}}) {
    BoardOptions options = Options(0x495);
    // Both registers are given as factory words, so the board already starts with them in force
    // and needs no option programming or reload.
    options.factoryWords[kPelar + HW_OPTR_OPTR] = c.ese ? 0x3F8F71AA : 0x3F8F70AA;
    options.factoryWords[kSfr] = kSecurePage | (c.fsd ? HW_PELAR_SFR_FSD : 0);
    Board board(options);
    ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    ASSERT_EQ(debugport::Write(board, HW_0X495_PWR_CR4, HW_0X495_PWR_CR4_C2BOOT), DebugResult::kOk);
    for (int ap : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "ESE " << c.ese << " FSD " << c.fsd << " AP" << ap);
      const bool closed = c.ese && !c.fsd && ap == 0;
      // The access must succeed on the link even when the controller refuses or ignores it;
      // refusals are looked for in the status flags or by reading back. ASSERT_EQ needs a function
      // returning void, so this lambda returns nothing.
      auto write = [&](std::uint32_t address, std::uint32_t value) {
        ASSERT_EQ(debugport::Write(board, address, value, ap), DebugResult::kOk) << std::hex << address;
      };
      auto read = [&](std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(debugport::Read(board, address, value, ap), DebugResult::kOk) << std::hex << address;
        return value;
      };
      // Waits for BSY to clear; the status flags, which it then clears.
      auto status = [&] {
        // Starting with BSY set makes the loop read SR at least once. The loop sleeps in real time
        // because no test code moves this board's clock, and it gives up after 1000 reads.
        std::uint32_t sr = HW_OPTR_SR_BSY;
        for (int i = 0; i < 1000 && (sr & HW_OPTR_SR_BSY); ++i) {
          sr = read(kPelar + HW_OPTR_SR);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Writing back the value just read clears the flags that were seen, so the next operation
        // starts with a clean status.
        write(kPelar + HW_OPTR_SR, sr);
        return sr & ~HW_OPTR_SR_BSY;
      };
      std::uint32_t value = 0;
      EXPECT_EQ(debugport::Read(board, kSecure, value, ap), closed ? DebugResult::kFault : DebugResult::kOk);
      EXPECT_EQ(debugport::Read(board, kSecure - 4, value, ap), DebugResult::kOk);

      for (std::uint32_t key : {HW_FLASH_KEY1, HW_FLASH_KEY2}) write(kPelar + HW_OPTR_KEYR, key);
      write(kPelar + HW_OPTR_CR, HW_OPTR_CR_PG);
      // Each port has its own double word, AP0 at the start of the page and AP1 8 bytes above it,
      // so neither port programs over what the other wrote.
      write(kSecure + 8 * ap, 0);
      write(kSecure + 8 * ap + 4, 0);
      EXPECT_EQ(status(), closed ? HW_OPTR_SR_WRPERR : HW_OPTR_SR_EOP) << "program";
      write(kPelar + HW_OPTR_CR, HW_OPTR_CR_PER | kSecurePage << HW_OPTR_CR_PNB_SHIFT | HW_OPTR_CR_STRT);
      EXPECT_EQ(status(), closed ? HW_OPTR_SR_WRPERR : HW_OPTR_SR_EOP) << "page erase";

      for (std::uint32_t key : {HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2}) write(kPelar + HW_OPTR_OPTKEYR, key);
      // The values are read afresh for each port, because AP0 may have changed them in the pass
      // before. Flipping bits of what is there makes sure the write differs: 0xF0 becomes 0xFF for
      // one port and 0xF0 again for the next.
      const std::uint32_t sfr = read(kSfr), srrvr = read(kSrrvr);
      write(kSfr, (sfr ^ 0x0F) & 0xFF);
      write(kSrrvr, srrvr ^ 0x1234);
      // FSD plays no part here, unlike in closed: with ESE and FSD both set, AP0 reaches the pages
      // but still cannot change the settings.
      const bool ignored = c.ese && ap == 0;
      EXPECT_EQ(read(kSfr), ignored ? sfr : (sfr ^ 0x0F) & 0xFF);
      EXPECT_EQ(read(kSrrvr), ignored ? srrvr : srrvr ^ 0x1234);
      // Locks the controller and with it the options, so the next port starts its key sequences
      // from closed locks. The changed settings were never programmed, so the secure pages in
      // force stay the same.
      write(kPelar + HW_OPTR_CR, HW_OPTR_CR_LOCK);
    }
  }
}

// Through a whole board: OBL_LAUNCH resets the board with its debug domain, which drops an SWD
// link until the debugger enters again; a JTAG link stays up.
TEST(OptrOptions, TheOptionReloadDropsAnSwdLinkAndKeepsAJtagOne) {
  for (bool jtag : {false, true}) {
    SCOPED_TRACE(jtag ? "JTAG" : "SWD");
    BoardOptions options = Options(0x415);
    options.preset = "demo";
    Board board(options);
    auto write = [&](std::uint32_t address, std::uint32_t value) { return debugport::Write(board, address, value); };
    auto read = [&](std::uint32_t address, std::uint32_t &value) { return debugport::Read(board, address, value); };
    ASSERT_EQ(board.EnterDebug(jtag, 4000), DebugResult::kOk);
    for (std::uint32_t key : {HW_FLASH_KEY1, HW_FLASH_KEY2}) ASSERT_EQ(write(HW_OPTR_KEYR, key), DebugResult::kOk);
    for (std::uint32_t key : {HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2}) {
      ASSERT_EQ(write(HW_OPTR_OPTKEYR, key), DebugResult::kOk);
    }
    ASSERT_EQ(write(HW_OPTR_OPTR, 0xFFEFF0AA), DebugResult::kOk);
    // Both bits go in one store: the options are programmed first and then loaded, with no second
    // access over a link that may be about to drop.
    ASSERT_EQ(write(HW_OPTR_CR, HW_OPTR_CR_OPTSTRT | HW_OPTR_CR_OBL_LAUNCH), DebugResult::kOk);
    // JTAG: answers throughout (faults while in reset) until the controller reads locked again
    // after the reload; SWD: silence.
    constexpr std::uint32_t kLocked = HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK;
    std::uint32_t value = 0;
    bool silent = false, reloaded = false;
    // Ends at the first silence or at the first good read of the locked value. CR was unlocked by
    // the keys above, so that value can only appear after the reset. Faults end nothing, and 2000
    // rounds bound the wait.
    for (int i = 0; i < 2000 && !silent && !reloaded; ++i) {
      const DebugResult result = read(HW_OPTR_CR, value);
      silent = result == DebugResult::kNoAnswer;
      // The result is tested along with the value, since value could still hold what an earlier
      // read left in it.
      reloaded = result == DebugResult::kOk && value == kLocked;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(silent, !jtag);
    if (!jtag) {
      EXPECT_EQ(read(HW_OPTR_CR, value), DebugResult::kNoAnswer) << "until the debugger enters again";
      ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    }
    EXPECT_EQ(read(HW_OPTR_CR, value), DebugResult::kOk);
    EXPECT_EQ(value, kLocked) << "locked again";
    EXPECT_EQ(read(HW_OPTR_OPTR, value), DebugResult::kOk);
    EXPECT_EQ(value, 0xFFEFF0AAu) << "loaded by the reload";
  }
}

// A fresh board starts with the options its configuration names, the raw words after the named
// fields; the images hold them with their complements, as OPTSTRT leaves them.
TEST(OptrOptions, AFreshBoardStartsWithTheConfiguredOptions) {
  struct Case {
    std::uint16_t device;
    std::map<std::string, std::uint32_t> options;
    int level;
    std::uint32_t wrp1ar;
    std::uint32_t raw, rawValue;  // a raw word's register address (in the 0x40022000 block), value
    std::uint32_t image;
  };
  // wrp has one bit per page from page 0: 0x7 gives pages 0 to 2, hence 0xFF02FF00. On 0x460 the
  // start field has 6 bits, so start 0 reads as 0xC0. The 0x470 case asks for level 1 but its raw
  // OPTR ends in 0xCC, and level 2 shows the raw word wins. Raw names match in either letter case.
  const Case cases[] = {
      {0x415, {{"rdp", 1}, {"wrp", 0x7}, {"raw.wrp2ar", 0xFF0010FF}}, 1, 0xFF02FF00, HW_OPTR_WRP2AR, 0xFF0010FF,
       HW_OPTR_IMAGE_BANK1},
      {0x470, {{"rdp", 1}, {"raw.OPTR", 0x3FEFF8CC}}, 2, kNoWrp, HW_OPTR_OPTR, 0x3FEFF8CC, HW_OPTR_IMAGE_BANK1},
      {0x460, {{"wrp", 0x1}, {"raw.Secr", 0x00010005}}, 0, 0xFF00FFC0, HW_OPTR460_SECR, 0x00010005,
       HW_OPTR_IMAGE_BANK1},
      {0x495, {{"rdp", 2}, {"wrp", 0xFF}, {"raw.IPCCBR", 0x1234}}, 2, 0xFF07FF00, HW_OPTR_FLASH_BASE + HW_PELAR_IPCCBR,
       0x1234, HW_PELAR_IMAGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device);
    BoardOptions options = Options(c.device);
    options.startOptions = c.options;
    Flash f(options);
    // Stops here if the configuration was refused, as the checks below would then say nothing
    // about its values.
    ASSERT_EQ(f.board.hardware.Problem(), "");
    EXPECT_EQ(f.board.hardware.ProtectionLevel(), c.level);
    EXPECT_EQ(f.Word(f.Reg(HW_OPTR_WRP1AR)), c.wrp1ar);
    EXPECT_EQ(f.Word(f.Reg(c.raw)), c.rawValue);
    const std::uint32_t optr = f.Word(f.Reg(HW_OPTR_OPTR));
    EXPECT_EQ(f.Word(c.image), optr);
    EXPECT_EQ(f.Word(c.image + 4), ~optr) << "the complement";
    EXPECT_EQ(f.Sr(), 0u) << "a clean load";
  }

  // Each entry must be refused: a raw register the device does not have, a wrp mask with a gap
  // (0x5 is pages 0 and 2, which one start and end pair cannot express), a level above 2, and a
  // named field that 0x495 does not take.
  for (const auto &[device, bad] : std::vector<std::pair<std::uint16_t, std::map<std::string, std::uint32_t>>>{
           {0x460, {{"raw.WRP2AR", 0}}},
           {0x415, {{"raw.SECR", 0}}},
           {0x415, {{"wrp", 0x5}}},
           {0x415, {{"rdp", 3}}},
           {0x495, {{"bor", 1}}},
       }) {
    BoardOptions options = Options(device);
    options.startOptions = bad;
    EXPECT_NE(TestBoard(options).hardware.Problem(), "") << std::hex << device << " " << bad.begin()->first;
  }
}

// The board query's words: what is in force, and what the next commit stores.
TEST(OptrOptions, TheOptionWordsShowAWrittenRegisterAsPending) {
  // Writes SECR without OPTSTRT, so its loaded and pending values differ while those of the other
  // registers stay equal.
  Flash f(Options(0x460));
  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTR460_SECR, 0x00010005));
  std::vector<std::string> names;
  for (const FlashController::OptionWord &word : f.board.hardware.OptionWords()) {
    names.push_back(word.name);
    if (word.name == "SECR") {
      EXPECT_EQ(word.loaded, 0u);
      EXPECT_EQ(word.pending, 0x00010005u);
    } else {
      EXPECT_EQ(word.loaded, word.pending) << word.name;
    }
  }
  // The order matters as well as the names, since the vectors are compared element by element.
  EXPECT_EQ(names, (std::vector<std::string>{"OPTR", "PCROP1ASR", "PCROP1AER", "WRP1AR", "WRP1BR", "PCROP1BSR",
                                             "PCROP1BER", "SECR"}));
}

}  // namespace
}  // namespace sim
