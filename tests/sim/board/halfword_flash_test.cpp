// The half-word-group flash controller (0x410, 0x422, 0x440, and 0x430 with its second bank) and
// the flash-page group's (0x9A8, 0x9B0) driven through the debug side of the bus, on board time the
// test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/halfword_rig.h"

namespace sim {
namespace {

using namespace halfwordtest;

// Tests below pick devices by position: 0 for 0x410, 1 for 0x422 and 3 for 0x9A8, so keep the
// order when adding one. 0x430 is left out because its second bank has a test of its own.
const Device kDevices[] = {kDevice410, kDevice422, kDevice440, kDevice9A8, kDevice9B0};

TEST(HalfWordFlashLocks, KeysOpenTheFlashThenTheOptionsAndAWrongKeyJamsUntilReset) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_LOCK);
    // The option keys are accepted while the flash is locked, yet they must not set OPTWRE; CR
    // still shows LOCK alone.
    EXPECT_TRUE(f.OptionKey(HW_FLASH_KEY1));
    EXPECT_TRUE(f.OptionKey(HW_FLASH_KEY2));
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_LOCK) << "OPTWRE comes only behind an open flash lock";
    EXPECT_TRUE(f.Key(HW_FLASH_KEY1));
    // A wrong key ends the sequence for good: even the correct pair is refused afterwards, and
    // only a system reset gives another chance.
    EXPECT_FALSE(f.Key(HW_FLASH_OPTKEY2)) << "a wrong second key";
    EXPECT_FALSE(f.Key(HW_FLASH_KEY1)) << "jammed";
    EXPECT_FALSE(f.Key(HW_FLASH_KEY2));
    f.Control(HW_HALFWORD_CR_PG);
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_LOCK) << "a locked CR ignores writes";
    f.board.hardware.SystemReset();
    // The reset also switches the flash-page controller off, so it has to be enabled again before
    // the keys can reach it.
    f.Enable();
    f.Unlock();
    ASSERT_TRUE(f.OptionKey(HW_FLASH_KEY1));
    ASSERT_TRUE(f.OptionKey(HW_FLASH_KEY2));
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_OPTWRE) << "the flash pair opens the options too";
    f.Control(HW_HALFWORD_CR_OPTWRE | HW_HALFWORD_CR_PG);
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_OPTWRE | HW_HALFWORD_CR_PG);
    // A write to CR replaces the whole value. Leaving OPTWRE out therefore closes the options, and
    // a caller who wants them open must write the bit each time.
    f.Control(HW_HALFWORD_CR_PG);
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_PG) << "writing OPTWRE 0 closes the options";
    f.Control(HW_HALFWORD_CR_LOCK);
    EXPECT_EQ(f.Cr(), HW_HALFWORD_CR_LOCK);
    f.Unlock();
  }
}

TEST(HalfWordFlashLocks, TheFlashPageControllerIsDeafUntilEnabledAfterEachReset) {
  TestBoard board(0x9A8);
  const std::uint32_t cr = HW_FLASHPAGE_FLASH_BASE + HW_HALFWORD_CR;
  // A disabled controller reads 0, not LOCK, so a CR of 0 alone does not prove that the flash is
  // open.
  EXPECT_EQ(board.Read(cr), 0u);
  // With the controller enabled, this wrong key would jam the lock. Here it is dropped, and the
  // real keys work further down.
  EXPECT_TRUE(board.Write(HW_FLASHPAGE_FLASH_BASE + HW_HALFWORD_KEYR, 0x12345678)) << "ignored, not refused";
  ASSERT_TRUE(board.Write(HW_FLASHPAGE_ENABLE, 1));
  EXPECT_EQ(board.Read(HW_FLASHPAGE_ENABLE), 1u);
  EXPECT_EQ(board.Read(cr), HW_HALFWORD_CR_LOCK) << "the ignored key did not jam the lock";
  EXPECT_TRUE(board.Write(HW_FLASHPAGE_FLASH_BASE + HW_HALFWORD_KEYR, HW_FLASH_KEY1));
  EXPECT_TRUE(board.Write(HW_FLASHPAGE_FLASH_BASE + HW_HALFWORD_KEYR, HW_FLASH_KEY2));
  EXPECT_EQ(board.Read(cr), 0u);
  board.hardware.SystemReset();
  // CR reads 0 both when unlocked and when switched off, so the enable register is what shows that
  // the reset turned the controller off.
  EXPECT_EQ(board.Read(HW_FLASHPAGE_ENABLE), 0u);
  EXPECT_EQ(board.Read(cr), 0u);
  EXPECT_EQ(board.Read(HW_HALFWORD_FLASH_BASE + HW_HALFWORD_CR), 0u) << "nothing at the half-word group's base";
}

TEST(HalfWordFlashOptions, ObrAndWrprShowTheOptionHalfWords) {
  struct Case {
    const char *what;
    std::uint16_t device;
    // The low byte is the protection value and the high byte its complement, as in 0x33CC. 0x00AA
    // has the wrong complement, which shows as bit 0 of OBR with the protection at level 1:
    // 0xFFFFFF03.
    std::uint32_t rdpHalf;  // 0: the factory value
    std::uint32_t obr, wrpr;
  };
  // Subgroup 1 (and 0x9A8): RDPRT bit 1, user bits 5:2, data 25:10; subgroups 0 and 3: RDPRT
  // 2:1, user 15:8, data 31:16.
  const Case cases[] = {
      {"0x410 level 0", 0x410, 0, 0x03FFFC3C, 0xFFFFFFFF},
      {"0x410 level 1", 0x410, 0xFF00, 0x03FFFC3E, 0xFFFFFFFF},
      {"0x9A8 level 0", 0x9A8, 0, 0, 0xFFFFFFFF},
      {"0x9A8 level 1", 0x9A8, 0x33CC, 2, 0xFFFFFFFF},
      {"0x422 level 0", 0x422, 0, 0xFFFFFF00, 0xFFFFFFFF},
      {"0x422 level 2", 0x422, 0x33CC, 0xFFFFFF06, 0xFFFFFFFF},
      {"0x440 level 1", 0x440, 0xBB44, 0xFFFFFF02, 0xFFFFFFFF},
      {"0x440 bad complement", 0x440, 0x00AA, 0xFFFFFF03, 0xFFFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The result is used without a check, so each device in the cases must also be in kDevices.
    const Device &d = *std::find_if(std::begin(kDevices), std::end(kDevices),
                                    [&](const Device &x) { return x.id == c.device; });
    BoardOptions options = TestBoard::Options(c.device);
    const std::uint32_t optionBase = c.device == 0x9A8 ? HW_FLASHPAGE_OPTION_BASE : HW_HALFWORD_OPTION_BASE;
    if (c.rdpHalf != 0) options.factoryWords[optionBase] = c.rdpHalf;
    // The option bytes sit one to a half-word with their complement on top, so 0xA55A is a valid
    // pair.
    options.factoryWords[optionBase + 10] = 0xA55A;  // WRP1 = 0x5A
    Flash f(d, options);
    EXPECT_EQ(f.Reg(HW_HALFWORD_OBR), c.obr);
    // WRP1 fills bits 15:8 of WRPR and the other bytes stay erased: 0xFFFFFFFF becomes 0xFFFF5AFF.
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), (c.wrpr & 0xFFFF00FF) | 0x5A00);
  }
}

TEST(HalfWordFlashProgram, AHalfWordProgramsOnlyWhereErasedUnlessToZero) {
  struct Case {
    const char *what;
    std::uint32_t cr;
    unsigned size;
    std::uint32_t first, second;  // stored one after the other at the same place
    std::uint32_t firstFlags, secondFlags;
    std::uint32_t result;  // the half-word after both
  };
  constexpr std::uint32_t E = HW_HALFWORD_SR_EOP, P = HW_HALFWORD_SR_PGERR;
  // Zero is the one value that may go over a programmed half-word. Every other value needs 0xFFFF
  // underneath, even when it would only clear bits, as 0xFFF0 to 0xFF00 does.
  const Case cases[] = {
      {"over an erased half-word", HW_HALFWORD_CR_PG, 2, 0x1234, 0x1234, E, P, 0x1234},
      {"to zero over a programmed one", HW_HALFWORD_CR_PG, 2, 0x1234, 0x0000, E, E, 0x0000},
      {"to zero twice", HW_HALFWORD_CR_PG, 2, 0x0000, 0x0000, E, E, 0x0000},
      {"clearing bits only still needs an erase", HW_HALFWORD_CR_PG, 2, 0xFFF0, 0xFF00, E, P, 0xFFF0},
      {"a word store", HW_HALFWORD_CR_PG, 4, 0x1234, 0x1234, P, P, 0xFFFF},
      {"a byte store", HW_HALFWORD_CR_PG, 1, 0x12, 0x12, P, P, 0xFFFF},
      {"PG clear", 0, 2, 0x1234, 0x1234, P, P, 0xFFFF},
      {"PG with PER", HW_HALFWORD_CR_PG | HW_HALFWORD_CR_PER, 2, 0x1234, 0x1234, P, P, 0xFFFF},
  };
  for (const Device &d : kDevices) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << d.id << " " << c.what);
      Flash f(d);
      f.Unlock();
      // The last word of the flash: its lower half is the target and its upper half the neighbour,
      // so both still lie inside.
      const std::uint32_t at = kFlash + d.flashSize - 4;
      for (auto [value, flags] : {std::pair{c.first, c.firstFlags}, std::pair{c.second, c.secondFlags}}) {
        f.Control(c.cr);
        // The bus accepts even a store that the controller refuses. The refusal shows only in the
        // status flags, so the return value alone says nothing about success.
        ASSERT_TRUE(f.board.Write(at, value, 0, c.size));
        EXPECT_EQ(f.WaitIdle(), flags);
        f.Control(0);
        // A PGERR left over from the first store would refuse the second one for the wrong reason.
        f.ClearFlags();
      }
      EXPECT_EQ(f.Half(at), c.result);
      EXPECT_EQ(f.Half(at + 2), 0xFFFFu) << "the neighbour";
    }
  }

  Flash f(kDevices[0]);
  // A new board that nobody has unlocked, so this store meets the lock.
  ASSERT_TRUE(f.board.Write(kFlash, 0, 0, 2));
  EXPECT_EQ(f.Sr(), HW_HALFWORD_SR_PGERR) << "a store into locked flash";
  EXPECT_EQ(f.Half(kFlash), 0xFFFFu);
  f.Unlock();
  f.Control(HW_HALFWORD_CR_PG);
  // The flash is open and PG is set, so only the flag left from the locked store can refuse this
  // one.
  ASSERT_TRUE(f.board.Write(kFlash, 0, 0, 2));
  EXPECT_EQ(f.Sr(), HW_HALFWORD_SR_PGERR) << "a pending error refuses the next program";
  EXPECT_EQ(f.Half(kFlash), 0xFFFFu);
  // Writing a 1 to the flag clears it, and the next program goes through.
  ASSERT_TRUE(f.board.Write(f.base + HW_HALFWORD_SR, HW_HALFWORD_SR_PGERR));
  EXPECT_EQ(f.Sr(), 0u);
  EXPECT_EQ(f.Program(kFlash, 0xA5A5), HW_HALFWORD_SR_EOP);
  EXPECT_EQ(f.Half(kFlash), 0xA5A5u);
}

TEST(HalfWordFlashErase, PageEraseByAddressAndMassErase) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    f.Unlock();
    const std::uint32_t last = kFlash + d.flashSize - d.pageSize;
    // The page's first and last half-words and those either side of it, for the page at 1 and
    // the last page; AR may point anywhere inside the page.
    for (std::uint32_t page : {kFlash + d.pageSize, last}) {
      SCOPED_TRACE(::testing::Message() << std::hex << page);
      // With 1 KB pages, the page at offset 0x400 gives the offsets 0x3FE, 0x400, 0x7FE and 0x800.
      // The outer two must keep their zeros while the inner two are erased.
      const std::vector<std::uint32_t> at = {page - 2, page, page + d.pageSize - 2, page + d.pageSize};
      for (std::uint32_t a : at) {
        // Nothing follows the last page, so its fourth address is skipped here and in the check
        // below.
        if (a < kFlash + d.flashSize) {
          ASSERT_EQ(f.Program(a, 0x0000), HW_HALFWORD_SR_EOP);
        }
      }
      // An address past the middle of the page, which a controller that expected the page start
      // would get wrong.
      EXPECT_EQ(f.ErasePage(page + d.pageSize / 2 + 6), HW_HALFWORD_SR_EOP);
      EXPECT_EQ(f.Half(at[0]), 0u);
      EXPECT_EQ(f.Half(at[1]), 0xFFFFu);
      EXPECT_EQ(f.Half(at[2]), 0xFFFFu);
      if (at[3] < kFlash + d.flashSize) {
        EXPECT_EQ(f.Half(at[3]), 0u);
      }
    }
    EXPECT_EQ(f.ErasePage(kFlash + d.flashSize), HW_HALFWORD_SR_PGERR) << "past the flash";
    // Each of the two bits is valid alone, but a start with both is refused and erases nothing
    // that the next line depends on.
    EXPECT_EQ(f.Start(HW_HALFWORD_CR_PER | HW_HALFWORD_CR_MER), HW_HALFWORD_SR_PGERR) << "page and mass at once";
    EXPECT_EQ(f.Start(HW_HALFWORD_CR_MER), HW_HALFWORD_SR_EOP);
    for (std::uint32_t a = kFlash; a < kFlash + d.flashSize; a += 4) {
      if (f.board.Read(a) != 0xFFFFFFFF) {
        ADD_FAILURE() << std::hex << a << " not erased";
        // One report is enough; a failed mass erase would otherwise log a line for every word of
        // the flash.
        break;
      }
    }
    EXPECT_EQ(f.Program(last, 0x5678), HW_HALFWORD_SR_EOP) << "programmable again";
  }
}

// 0x430's second bank: its own lock, status, control and address registers at +0x40, for the
// pages from 0x08080000; each bank's operations and flags stay in that bank.
TEST(HalfWordFlashBanks, TheSecondBankAnswersToItsOwnRegistersOnly) {
  const Device &d = kDevice430;
  const std::uint32_t bank2 = HW_HALFWORD_BANK2_START_0X430;
  Flash f(d);
  // Opens bank 1 only, as the check of bank 2's LOCK bit further down shows.
  f.Unlock();
  auto reg2 = [&](std::uint32_t offset) { return f.base + HW_HALFWORD_BANK2_OFFSET + offset; };
  // Time moves only when the test advances it, so the loop has to step the clock itself or BSY
  // would never clear.
  auto waitIdle2 = [&] {
    std::uint32_t sr = 0;
    while ((sr = f.board.Read(reg2(HW_HALFWORD_SR))) & HW_HALFWORD_SR_BSY) f.board.services.Advance(kMs);
    return sr;
  };
  // Program reports bank 1's status, which stays 0 because the store never concerned that bank.
  // The error lands in bank 2's own register, read on the next line.
  EXPECT_EQ(f.Program(bank2, 0x1234), 0u) << "bank 1's PG does not reach bank 2";
  EXPECT_EQ(f.board.Read(reg2(HW_HALFWORD_SR)), HW_HALFWORD_SR_PGERR);
  EXPECT_EQ(f.Half(bank2), 0xFFFFu);
  // Clears bank 2's flags, since a pending error would refuse the program that follows.
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_SR), 0xFF));

  EXPECT_NE(f.board.Read(reg2(HW_HALFWORD_CR)) & HW_HALFWORD_CR_LOCK, 0u) << "bank 2 has a lock of its own";
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_KEYR), HW_FLASH_KEY1));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_KEYR), HW_FLASH_KEY2));
  EXPECT_EQ(f.board.Read(reg2(HW_HALFWORD_CR)) & HW_HALFWORD_CR_LOCK, 0u);
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), HW_HALFWORD_CR_PG));
  ASSERT_TRUE(f.board.Write(bank2 + 2, 0xBEEF, 0, 2));
  EXPECT_EQ(waitIdle2(), HW_HALFWORD_SR_EOP);
  // Read after bank 2 has finished: its EOP must not appear in bank 1.
  EXPECT_EQ(f.Sr(), 0u) << "bank 1's status is untouched";
  EXPECT_EQ(f.Half(bank2 + 2), 0xBEEFu);
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), 0));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_SR), 0xFF));

  // Bank 1's page and mass erase stay in bank 1; bank 2's AR must name a page of bank 2.
  ASSERT_EQ(f.Program(kFlash, 0), HW_HALFWORD_SR_EOP);
  // The address decides the bank, and bank 1 refuses to erase a page that it does not own.
  EXPECT_EQ(f.ErasePage(bank2), HW_HALFWORD_SR_PGERR) << "a bank-2 page through bank 1";
  EXPECT_EQ(f.Start(HW_HALFWORD_CR_MER), HW_HALFWORD_SR_EOP);
  EXPECT_EQ(f.Half(kFlash), 0xFFFFu);
  // The mass erase through bank 1 left this half-word alone, and the same value later shows that
  // bank 2's own mass erase works.
  EXPECT_EQ(f.Half(bank2 + 2), 0xBEEFu);
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_AR), kFlash));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), HW_HALFWORD_CR_PER));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), HW_HALFWORD_CR_PER | HW_HALFWORD_CR_STRT));
  // Refused at the start, with no busy time, so the status is read without waiting.
  EXPECT_EQ(f.board.Read(reg2(HW_HALFWORD_SR)), HW_HALFWORD_SR_PGERR) << "a bank-1 page through bank 2";
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_SR), 0xFF));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), HW_HALFWORD_CR_MER));
  ASSERT_TRUE(f.board.Write(reg2(HW_HALFWORD_CR), HW_HALFWORD_CR_MER | HW_HALFWORD_CR_STRT));
  // Read while bank 2 is still erasing; code that polls the wrong bank would take the flash for
  // idle.
  EXPECT_EQ(f.Sr(), 0u) << "bank 1 is not the one busy";
  EXPECT_EQ(waitIdle2(), HW_HALFWORD_SR_EOP);
  EXPECT_EQ(f.Half(bank2 + 2), 0xFFFFu);
}

TEST(HalfWordFlashBusy, BsyLastsTheProfilesDurationThenEop) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  // fast holds the default durations of FlashDurations, and slow those worked out from the
  // realistic profile.
  const FlashDurations fast, slow = FlashDurationsOf(realistic);
  struct Case {
    const char *what;
    FlashDurations durations;
    // 0 selects the program branch below, where the store itself starts the operation and STRT is
    // not used.
    std::uint32_t start;  // CR bits of an erase; 0: a half-word program
    std::uint64_t ns;
  };
  const Case cases[] = {
      {"fast program", fast, 0, fast.programNs},
      {"fast page erase", fast, HW_HALFWORD_CR_PER, fast.pageEraseNs},
      {"fast mass erase", fast, HW_HALFWORD_CR_MER, fast.massEraseNs},
      {"realistic program", slow, 0, slow.programNs},
      {"realistic page erase", slow, HW_HALFWORD_CR_PER, slow.pageEraseNs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = TestBoard::Options(0x422);
    options.flashDurations = c.durations;
    Flash f(kDevices[1], options);
    f.Unlock();
    if (c.start == 0) {
      f.Control(HW_HALFWORD_CR_PG);
      ASSERT_TRUE(f.board.Write(kFlash, 0, 0, 2));
    } else {
      f.Control(c.start);
      ASSERT_TRUE(f.board.Write(f.base + HW_HALFWORD_AR, kFlash));
      // The mode bit goes in first and STRT in a second write. STRT then stays set while the erase
      // runs and clears by itself at the end, as the last check of the loop shows.
      f.Control(c.start | HW_HALFWORD_CR_STRT);
      EXPECT_NE(f.Cr() & HW_HALFWORD_CR_STRT, 0u);
    }
    // The helper moves the clock to one nanosecond before the end and then one further, so a
    // duration wrong by a single nanosecond fails.
    ExpectBusyFor(f.board.services, [&] { return f.Sr(); }, HW_HALFWORD_SR_BSY, HW_HALFWORD_SR_EOP, c.ns);
    EXPECT_EQ(f.Cr() & HW_HALFWORD_CR_STRT, 0u);
  }
}

TEST(HalfWordFlashFaults, EachFaultShowsAsTheProgramWouldSeeIt) {
  Flash f(kDevices[3]);
  f.Unlock();

  // Set before the start, so that the mass erase begins normally and then never ends.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 0);
  f.Control(HW_HALFWORD_CR_MER);
  f.Control(HW_HALFWORD_CR_MER | HW_HALFWORD_CR_STRT);
  // One hour of board time, which costs the test nothing because the clock is moved by hand.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), HW_HALFWORD_SR_BSY) << "stuck";
  // The bus takes this write, but a busy controller ignores it, so PG stays clear.
  ASSERT_TRUE(f.board.Write(f.base + HW_HALFWORD_CR, HW_HALFWORD_CR_PG));
  EXPECT_EQ(f.Cr() & HW_HALFWORD_CR_PG, 0u) << "writes wait for the end, which never comes";
  // Clearing the fault lets the erase already under way finish; no new start is needed.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.WaitIdle(), HW_HALFWORD_SR_EOP);
  f.Control(0);
  f.ClearFlags();

  // The fault names a byte, and it spoils the half-word that holds it: 0x101 lies in the one at
  // 0x100. The one at 0x102 still programs.
  f.board.hardware.SetFlashFault(FlashFault::kProgramError, true, kFlash + 0x101);
  EXPECT_EQ(f.Program(kFlash + 0x100, 0x1234), HW_HALFWORD_SR_PGERR);
  EXPECT_EQ(f.Half(kFlash + 0x100), 0xFFFFu);
  EXPECT_EQ(f.Program(kFlash + 0x102, 0x1234), HW_HALFWORD_SR_EOP) << "the next half-word programs";

  f.board.hardware.SetFlashFault(FlashFault::kWeakCell, true, kFlash + 0x205);
  EXPECT_EQ(f.Program(kFlash + 0x204, 0x1234), HW_HALFWORD_SR_EOP) << "a weak cell raises no flag";
  // Byte 0x205 is the upper half of the half-word at 0x204, and its lowest bit stays 1: 0x12 reads
  // back as 0x13. Only reading the data back finds this, as the status shows plain success.
  EXPECT_EQ(f.Half(kFlash + 0x204), 0x1334u);

  // For this fault the number is a page index and not an address. Pages here are 1 KB, so page 3
  // starts at kFlash + 3 * KB.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, true, 3);
  ASSERT_EQ(f.Program(kFlash + 3 * KB, 0), HW_HALFWORD_SR_EOP);
  EXPECT_EQ(f.ErasePage(kFlash + 3 * KB), HW_HALFWORD_SR_PGERR);
  EXPECT_EQ(f.Half(kFlash + 3 * KB), 0u) << "the page kept its content";
  EXPECT_EQ(f.Start(HW_HALFWORD_CR_MER), HW_HALFWORD_SR_PGERR) << "a mass erase leaves the failing page";
  EXPECT_EQ(f.Half(kFlash + 3 * KB), 0u);
  // Programmed to 0x1234 earlier and now erased, so the mass erase did clear other pages although
  // it reported an error.
  EXPECT_EQ(f.Half(kFlash + 0x100 + 2), 0xFFFFu);
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, false, 3);
  // Once the fault is gone the same page erases normally, so the failure left no lasting mark.
  EXPECT_EQ(f.ErasePage(kFlash + 3 * KB), HW_HALFWORD_SR_EOP);
  EXPECT_EQ(f.Half(kFlash + 3 * KB), 0xFFFFu);
}

}  // namespace
}  // namespace sim
