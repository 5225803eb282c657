// The PECR-group flash controller, register set B on 0x417 and set A on 0x436, driven through the
// debug side of the bus on board time the test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/pecr_rig.h"

namespace sim {
namespace {

using namespace pecrtest;

// Drives the flash controller of two devices through bus writes and compares the status each
// operation leaves, then reads memory back to see what really changed. Most tests build a fresh
// rig for each device, open the locks, put mode bits into PECR and store to a memory address,
// since the store itself starts a program or erase. The status is then collected through Store or
// Done, or read straight from SR where a flag has to stay pending. Lock state, pending errors and
// memory contents carry over from one step to the next within a rig, so the order of the stores
// matters.
TEST(PecrFlashLocks, PeKeysFirstThenProgramKeysAndAWrongKeyJamsUntilReset) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    const std::uint32_t all = HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_OPTLOCK;
    EXPECT_EQ(f.Pecr(), all);
    // With PECR locked, these two writes succeed on the bus yet open nothing. That differs from a
    // wrong key in the right place, which fails the write itself further down.
    EXPECT_TRUE(f.SetReg(HW_PECR_PRGKEYR, HW_FLASH_PRGKEY1));
    EXPECT_TRUE(f.SetReg(HW_PECR_PRGKEYR, HW_FLASH_PRGKEY2));
    EXPECT_EQ(f.Pecr(), all) << "program keys are ignored behind a locked PECR";
    f.Control(HW_PECR_PECR_PROG);
    EXPECT_EQ(f.Pecr(), all) << "a locked PECR ignores writes";
    f.Unlock();
    ASSERT_TRUE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY1));
    ASSERT_TRUE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY2));
    EXPECT_EQ(f.Pecr(), 0u);
    // PRGLOCK and DATA arrive in one write and both stick, so closing the program lock does not
    // stop the other bits of the same write from being taken.
    f.Control(HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_DATA);
    EXPECT_EQ(f.Pecr(), HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_DATA) << "PRGLOCK closes only its own lock";
    f.Control(HW_PECR_PECR_PELOCK);
    EXPECT_EQ(f.Pecr(), all) << "PELOCK closes all three and clears the rest";

    // The first key is right, so the failure comes from the second key breaking the sequence.
    // After that even the correct pair is refused and the locks stay closed, which is why a reset
    // has to come before the next Unlock.
    EXPECT_TRUE(f.SetReg(HW_PECR_PEKEYR, HW_FLASH_PEKEY1));
    EXPECT_FALSE(f.SetReg(HW_PECR_PEKEYR, HW_FLASH_PRGKEY2)) << "a wrong second key";
    EXPECT_FALSE(f.SetReg(HW_PECR_PEKEYR, HW_FLASH_PEKEY1)) << "jammed";
    EXPECT_FALSE(f.SetReg(HW_PECR_PEKEYR, HW_FLASH_PEKEY2));
    EXPECT_EQ(f.Pecr(), all);
    f.board.hardware.SystemReset();
    // Unlock(false) opens PECR but leaves the program memory lock closed, so the write to PRGKEYR
    // below is judged as a key and not ignored as it was at the start.
    f.Unlock(false);
    EXPECT_FALSE(f.SetReg(HW_PECR_PRGKEYR, HW_FLASH_PEKEY1)) << "a PECR key is wrong for program memory";
    EXPECT_NE(f.Pecr() & HW_PECR_PECR_PRGLOCK, 0u);
  }
}

TEST(PecrFlashProgram, WordsGoIntoErasedWordsOnly) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    const std::uint32_t at = kFlash + 0x100;
    EXPECT_EQ(f.Word(at), 0u) << "program memory reads 0 erased";
    EXPECT_EQ(f.Store(0, at, 0x12345678), HW_PECR_SR_WRPERR) << "PECR locked";
    f.Unlock(false);
    EXPECT_EQ(f.Store(0, at, 0x12345678), HW_PECR_SR_WRPERR) << "program memory locked";
    EXPECT_EQ(f.Word(at), 0u);
    // The reset closes PECR again, so the full Unlock starts from the same state as on a new
    // board.
    f.board.hardware.SystemReset();
    f.Unlock();
    EXPECT_EQ(f.Store(0, at, 0x12345678), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Word(at), 0x12345678u);
    EXPECT_EQ(f.Store(HW_PECR_PECR_PROG, at + 4, 0x9ABCDEF0), HW_PECR_SR_EOP) << "PROG alone writes words too";
    EXPECT_EQ(f.Store(0, at, 0x00000001), HW_PECR_SR_NOTZEROERR);
    EXPECT_EQ(f.Store(0, at, 0), HW_PECR_SR_NOTZEROERR) << "zeros too: the word is not erased";
    EXPECT_EQ(f.Word(at), 0x12345678u);
    // The target at + 8 is still erased, so the access size is the only thing wrong with these two
    // stores. A halfword and a byte are both refused in program memory.
    EXPECT_EQ(f.Store(0, at + 8, 0xFFFF, 2), HW_PECR_SR_SIZERR);
    EXPECT_EQ(f.Store(0, at + 8, 0xFF, 1), HW_PECR_SR_SIZERR);
    EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE, at + 8, 0), HW_PECR_SR_PGAERR) << "ERASE without PROG";
    EXPECT_EQ(f.Word(at + 8), 0u);

    // A pending error refuses the next store until it is cleared.
    f.Control(0);
    // Plain board writes are used here so that nothing clears SIZERR between the two stores. The
    // second one is a valid word into an erased cell, yet it is dropped because of the earlier
    // error. Writing the flag's own bit back to SR clears it, and the same store then succeeds.
    ASSERT_TRUE(f.board.Write(at + 8, 0x55, 0, 1));
    ASSERT_TRUE(f.board.Write(at + 8, 0x55555555));
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_SIZERR);
    EXPECT_EQ(f.Word(at + 8), 0u);
    ASSERT_TRUE(f.SetReg(HW_PECR_SR, HW_PECR_SR_SIZERR));
    EXPECT_EQ(f.Store(0, at + 8, 0x55555555), HW_PECR_SR_EOP);
  }
}

TEST(PecrFlashProgram, AHalfPageOfWordsFromItsStartProgramsWithItsLastWord) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    f.Unlock();
    const std::uint32_t half = d.pageSize / 2;
    // The target is the second half of page 3. With a 128-byte page, half is 64 bytes or 16 words,
    // and the offset is 3 * 128 + 64 = 448.
    const std::uint32_t at = kFlash + 3 * d.pageSize + half;
    f.Control(HW_PECR_PECR_FPRG | HW_PECR_PECR_PROG);
    for (std::uint32_t i = 0; i < half; i += 4) {
      // Each word carries its own offset in the low bits, so a word latched into the wrong slot
      // would show up in the read-back loop.
      ASSERT_TRUE(f.board.Write(at + i, 0xA0000000 | i));
      // The last word is left out of this check because its store is the one that starts
      // programming the whole half page.
      if (i + 4 < half) {
        EXPECT_EQ(f.Word(at), 0u) << "latched until the last word";
      }
    }
    EXPECT_EQ(f.Done(), HW_PECR_SR_EOP);
    for (std::uint32_t i = 0; i < half; i += 4) EXPECT_EQ(f.Word(at + i), 0xA0000000 | i);
    EXPECT_EQ(f.Word(at + half), 0u);

    f.Control(HW_PECR_PECR_FPRG | HW_PECR_PECR_PROG);
    // at + half is the start of the next page and so a valid start; one word further is not. The
    // second attempt begins correctly but jumps from offset 0 to offset 8, which breaks the
    // required sequence of consecutive words.
    ASSERT_TRUE(f.board.Write(at + half + 4, 1));
    EXPECT_EQ(f.Done(), HW_PECR_SR_PGAERR) << "not at the start of a half page";
    ASSERT_TRUE(f.board.Write(at + half, 1));
    ASSERT_TRUE(f.board.Write(at + half + 8, 1));
    EXPECT_EQ(f.Done(), HW_PECR_SR_PGAERR) << "a word skipped";
    f.Control(HW_PECR_PECR_FPRG | HW_PECR_PECR_PROG);
    // The order and the start are right this time, so only the old contents can cause the refusal.
    // The first word keeps its value, 0xA0000000.
    for (std::uint32_t i = 0; i < half; i += 4) ASSERT_TRUE(f.board.Write(at + i, 1));
    EXPECT_EQ(f.Done(), HW_PECR_SR_NOTZEROERR) << "over programmed words";
    EXPECT_EQ(f.Word(at), 0xA0000000u);
  }
}

TEST(PecrFlashErase, AStoreWithEraseAndProgErasesItsPageToZero) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    f.Unlock();
    const std::uint32_t page = kFlash + 5 * d.pageSize;
    // These four words sit on both sides of the page's two edges: the last word of page 4, the
    // first and last of page 5, and the first of page 6. Only the middle two may be cleared, so an
    // erase that is off by one word or one page is caught.
    const std::uint32_t words[] = {page - 4, page, page + d.pageSize - 4, page + d.pageSize};
    for (std::uint32_t w : words) ASSERT_EQ(f.Store(0, w, 0xC3C3C3C3), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, page + 8, 0), HW_PECR_SR_EOP)
        << "any word of the page names it";
    EXPECT_EQ(f.Word(words[0]), 0xC3C3C3C3u);
    EXPECT_EQ(f.Word(words[1]), 0u);
    EXPECT_EQ(f.Word(words[2]), 0u);
    EXPECT_EQ(f.Word(words[3]), 0xC3C3C3C3u);
    EXPECT_EQ(f.Store(0, page, 0x11), HW_PECR_SR_EOP) << "programs again once erased";
  }
}

TEST(PecrFlashEeprom, WritesOfEverySizeEraseThemselvesBehindThePecrLockOnly) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    Flash f(d);
    const std::uint32_t at = kEeprom + 0x40;
    EXPECT_EQ(f.Word(at), 0u) << "data EEPROM reads 0 erased";
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, at, 0x11223344), HW_PECR_SR_WRPERR) << "PECR locked";
    f.Unlock(false);
    // The program memory lock is still closed here, which shows that data EEPROM depends on the
    // PECR lock alone.
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, at, 0x11223344), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, at, 0x55667788), HW_PECR_SR_EOP) << "over written data";
    // Starting from 0x55667788, the byte 0xAB at offset 1 gives 0x5566AB88, and the halfword
    // 0x00CD at offset 2 then gives 0x00CDAB88. The bytes around each store must survive.
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA | HW_PECR_PECR_FIX, at + 1, 0xAB, 1), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, at + 2, 0x00CD, 2), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Word(at), 0x00CDAB88u);
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA | HW_PECR_PECR_ERASE, at, 0xFFFFFFFF), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Word(at), 0u) << "ERASE with DATA erases the word";
    // No mode bit is set for this store: the address alone is enough to make it an EEPROM write.
    EXPECT_EQ(f.Store(0, at, 0x01020304), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Word(at), 0x01020304u);
  }
  // The second bank of 0x436 ends the 12-Kbyte area.
  Flash f(kDevices[1]);
  f.Unlock(false);
  EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, kEeprom + 0x2FFC, 0xCAFEF00D), HW_PECR_SR_EOP);
  EXPECT_EQ(f.Word(kEeprom + 0x2FFC), 0xCAFEF00Du);
}

TEST(PecrFlashOptions, RegistersShowTheLoadedWordsAndSetWrprotBitsProtectTheirPages) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    {
      Flash f(d);
      // The user word's low half fills the upper half of OPTR and the read protection word fills
      // the lower, so 0x417 shows 0x007000AA.
      EXPECT_EQ(f.Reg(HW_PECR_OPTR), (d.id == 0x417 ? 0x0070u : 0x0078u) << 16 | 0xAA);
      EXPECT_EQ(f.Reg(HW_PECR_WRPROT1), 0u);
      EXPECT_EQ(f.Reg(HW_PECR_SR), 0u);
    }
    BoardOptions options = TestBoard::Options(d.id);
    options.factoryWords[HW_PECR_OPTION_BASE + 0x08] = OptionWord(0x0002);  // wrp1 bit 1
    options.factoryWords[HW_PECR_OPTION_BASE + 0x10] = OptionWord(0x8001);  // wrp2 bits 0 and 15
    Flash f(d, options);
    EXPECT_EQ(f.Reg(HW_PECR_WRPROT1), 2u);
    EXPECT_EQ(f.Reg(HW_PECR_WRPROT2), 0x8001u);
    f.Unlock();
    // One WRPROT bit covers wrpPages pages. With 32 pages of 128 bytes a group is 4096 bytes, so
    // bit 1 protects offsets 4096 to 8191, and the stores below probe the word just before it, its
    // first word and its last word.
    const std::uint32_t group = d.wrpPages * d.pageSize;
    EXPECT_EQ(f.Store(0, kFlash + group - 4, 1), HW_PECR_SR_EOP) << "bit 0 is clear";
    EXPECT_EQ(f.Store(0, kFlash + group, 1), HW_PECR_SR_WRPERR);
    EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash + 2 * group - 4, 0), HW_PECR_SR_WRPERR);
    EXPECT_EQ(f.Word(kFlash + group), 0u);
    if (d.id == 0x436) {
      // WRPROT2 continues the numbering after the 32 groups of WRPROT1, so its bit 0 is group 32
      // and its bit 15 is group 47. Group 48 belongs to bit 16, which is clear.
      EXPECT_EQ(f.Store(0, kFlash + 32 * group, 1), HW_PECR_SR_WRPERR) << "WRPROT2 bit 0";
      EXPECT_EQ(f.Store(0, kFlash + 47 * group, 1), HW_PECR_SR_WRPERR) << "WRPROT2 bit 15";
      EXPECT_EQ(f.Store(0, kFlash + 48 * group, 1), HW_PECR_SR_EOP);
    }
  }
  // A word whose upper half is not its complement loads as 0 and raises OPTVERR.
  BoardOptions options = TestBoard::Options(0x436);
  // The complement of 0x0001 would put 0xFFFE in the upper half; here that half is 0, so the pair
  // does not match.
  options.factoryWords[HW_PECR_OPTION_BASE + 0x84] = 0x00000001;
  Flash f(kDevices[1], options);
  EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_OPTVERR);
  EXPECT_EQ(f.Reg(HW_PECR_WRPROT4), 0u);
  f.Unlock();
  EXPECT_EQ(f.Store(0, kFlash, 1) & ~HW_PECR_SR_OPTVERR, HW_PECR_SR_EOP) << "OPTVERR does not stop programming";
}

TEST(PecrFlashBusy, BsyLastsTheProfilesDurationThenEop) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  // This declares two objects: fast keeps the default durations and only slow is taken from the
  // realistic profile.
  const FlashDurations fast, slow = FlashDurationsOf(realistic);
  struct Case {
    const char *what;
    FlashDurations durations;
    std::uint32_t pecr;
    std::uint32_t address;
    // The time BSY has to last; 0 means the operation takes no board time.
    std::uint64_t ns;
  };
  const Case cases[] = {
      {"fast word", fast, 0, kFlash, 0},
      {"fast page erase", fast, HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash, 1 * kMs},
      {"fast EEPROM word", fast, HW_PECR_PECR_DATA, kEeprom, 0},
      {"realistic word", slow, 0, kFlash, slow.programNs},
      {"realistic page erase", slow, HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash, slow.pageEraseNs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = TestBoard::Options(0x417);
    options.flashDurations = c.durations;
    Flash f(kDevices[0], options);
    f.Unlock();
    f.Control(c.pecr);
    ASSERT_TRUE(f.board.Write(c.address, 0x5A));
    // SR is passed as a lambda so that it can be read again as board time moves, instead of being
    // sampled once before the wait.
    ExpectBusyFor(f.board.services, [&] { return f.Reg(HW_PECR_SR); }, HW_PECR_SR_BSY, HW_PECR_SR_EOP, c.ns);
  }
}

TEST(PecrFlashFaults, EachFaultShowsAsTheProgramWouldSeeIt) {
  Flash f(kDevices[1]);
  f.Unlock();
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 0);
  f.Control(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG);
  ASSERT_TRUE(f.board.Write(kFlash, 0));
  // 3,600,000 ms is one hour of board time, far beyond the duration of a page erase, so BSY still
  // being set comes from the fault. Clearing the fault lets the same erase finish with EOP.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_BSY) << "stuck";
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.Done(), HW_PECR_SR_EOP);
  f.Control(0);

  // The fault address lies inside the word at 0x40 without being its start, so a store is hit when
  // its word contains the address.
  f.board.hardware.SetFlashFault(FlashFault::kProgramError, true, kFlash + 0x42);
  EXPECT_EQ(f.Store(0, kFlash + 0x40, 0x77), HW_PECR_SR_PGAERR);
  EXPECT_EQ(f.Word(kFlash + 0x40), 0u);
  f.board.hardware.SetFlashFault(FlashFault::kWeakCell, true, kFlash + 0x81);
  // Offset 0x81 is the second byte of the word at 0x80. It is written as 0xF0 and reads as 0xF1,
  // yet the status is a plain EOP, so only reading back reveals the fault.
  EXPECT_EQ(f.Store(0, kFlash + 0x80, 0x0000F000), HW_PECR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 0x80), 0x0000F100u) << "bit 0 of the weak byte inverted";
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, true, 0);
  EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash, 0), HW_PECR_SR_PGAERR);
  EXPECT_EQ(f.Word(kFlash + 0x80), 0x0000F100u) << "the page keeps its data";
}

}  // namespace
}  // namespace sim
