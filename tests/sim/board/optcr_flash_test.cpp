// The OPTCR-group flash controller driven through the debug side of the bus, on board time the test
// moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/optcr_rig.h"

namespace sim {
namespace {

using namespace optcrtest;

// Drives the simulated flash controller through its registers and through stores into flash, then
// compares status flags and flash words. A test builds a Flash rig from board options, opens the
// lock, and starts work with Program, EraseSector, Start or plain writes. Operations take board
// time, which moves only when the test or a helper advances it, so results are read after the
// wait. Error flags stay set and make the controller refuse the next operation, which is why
// ClearFlags stands between steps.
TEST(OptcrFlashLocks, TheKeyPairOpensAndAWrongKeyJamsTheLockUntilReset) {
  struct Case {
    const char *what;
    std::vector<std::uint32_t> keys;
  };
  // Each list ends with the right second key, to show that correct keys no longer help once a
  // wrong one has been seen.
  const Case cases[] = {
      {"a wrong first key", {0x12345678, HW_FLASH_KEY1, HW_FLASH_KEY2}},
      {"the keys swapped", {HW_FLASH_KEY2, HW_FLASH_KEY1, HW_FLASH_KEY2}},
      {"a wrong second key", {HW_FLASH_KEY1, HW_FLASH_KEY1, HW_FLASH_KEY1, HW_FLASH_KEY2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(Options(0x413));
    int refused = 0;
    for (std::uint32_t key : c.keys) refused += f.Key(key) ? 0 : 1;
    // Only the last row starts with a good key, so it expects 4 - 1 = 3 refusals; the other two
    // expect all 3 keys refused.
    EXPECT_EQ(refused, int(c.keys.size()) - (c.keys[0] == HW_FLASH_KEY1 ? 1 : 0))
        << "the wrong key and every key after it end with a bus error";
    EXPECT_NE(f.Cr() & HW_OPTCR_CR_LOCK, 0u);
    // A system reset is what ends the jam; without it the Unlock below would be refused too.
    f.board.hardware.SystemReset();
    f.Unlock();
  }

  Flash f(Options(0x413));
  EXPECT_FALSE(f.board.Write(HW_OPTCR_KEYR, HW_FLASH_KEY1 & 0xFFFF, 0, 2)) << "a key is a whole word";
  // Starts again from a freshly locked controller after the refused half-word key.
  f.board.hardware.SystemReset();
  f.Control(HW_OPTCR_CR_PG);
  EXPECT_EQ(f.Cr(), HW_OPTCR_CR_LOCK) << "a locked CR ignores writes";
  f.Unlock();
  EXPECT_TRUE(f.Key(HW_FLASH_KEY1)) << "keys to an open lock change nothing";
  f.Control(HW_OPTCR_CR_PG);
  EXPECT_EQ(f.Cr(), HW_OPTCR_CR_PG);
  // LOCK can be set by an ordinary CR write, but clearing it takes the key pair again.
  f.Control(HW_OPTCR_CR_LOCK);
  EXPECT_EQ(f.Cr(), HW_OPTCR_CR_LOCK);
  f.Unlock();
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Cr(), HW_OPTCR_CR_LOCK) << "every system reset locks";

  // The option lock opens on its own pair, with the flash lock still closed.
  const std::uint32_t optcr = f.Word(HW_OPTCR_OPTCR);
  EXPECT_EQ(optcr, 0x0FFFAAEDu) << "the factory options, locked";
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, optcr & ~0xFFu));
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), optcr) << "a locked OPTCR ignores writes";
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY1));
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY2));
  // Opening the option lock drops only OPTLOCK; the option bits keep their values.
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), optcr & ~HW_OPTCR_OPTCR_OPTLOCK);
  EXPECT_NE(f.Cr() & HW_OPTCR_CR_LOCK, 0u);
  EXPECT_FALSE(f.board.Write(HW_OPTCR_OPTKEYR, HW_FLASH_KEY1)) << "a flash key is wrong for the option lock";
  // The wrong key closed the option lock again, so the word equals the locked value read at the
  // start.
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), optcr);
}

TEST(OptcrFlashProgram, KeepsTheAndOfOldAndNewAndFlagsABitThatWouldRise) {
  Flash f(Options(0x413));
  f.Unlock();
  EXPECT_EQ(f.Program(kFlash, 0x12345678), HW_OPTCR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash), 0x12345678u);
  // EOP from the first program is cleared so that the next result shows only its own flags.
  f.ClearFlags();
  EXPECT_EQ(f.Program(kFlash, 0x12345600), HW_OPTCR_SR_EOP) << "only clears bits";
  EXPECT_EQ(f.Word(kFlash), 0x12345600u);
  f.ClearFlags();
  EXPECT_EQ(f.Program(kFlash, 0xFFFF00FF), HW_OPTCR_SR_PGPERR) << "a 0 cannot become 1";
  // The old word AND the new one: 0x12345600 & 0xFFFF00FF = 0x12340000. PGPERR reports the bits
  // that could not rise, but it does not undo those that fell.
  EXPECT_EQ(f.Word(kFlash), 0x12340000u) << "the bits asked to clear are cleared all the same";

  // A pending error refuses the next program with a sequence error; writing 1 clears a flag.
  EXPECT_EQ(f.Program(kFlash + 4, 0), HW_OPTCR_SR_PGPERR | HW_OPTCR_SR_PGSERR);
  EXPECT_EQ(f.Word(kFlash + 4), 0xFFFFFFFFu);
  // Clears PGSERR alone and leaves PGPERR pending; the BSY bit in the same write changes nothing.
  ASSERT_TRUE(f.board.Write(HW_OPTCR_SR, HW_OPTCR_SR_PGSERR | HW_OPTCR_SR_BSY));
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_PGPERR);
  ASSERT_TRUE(f.board.Write(HW_OPTCR_SR, 0));
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_PGPERR) << "writing 0 clears nothing";
  f.ClearFlags();
  EXPECT_EQ(f.Program(kFlash + 4, 0), HW_OPTCR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 4), 0u);
  f.ClearFlags();

  f.Start(HW_OPTCR_CR_SER | HW_OPTCR_CR_PG);
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_PGSERR) << "program and erase at once";
  // A valid sector 0 erase by itself, refused only because PGSERR is still set from the start
  // before it.
  f.Start(HW_OPTCR_CR_SER);
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_PGSERR) << "a start with an error pending is refused";
  // Neither start touched sector 0, so the earlier word is intact.
  EXPECT_EQ(f.Word(kFlash), 0x12340000u);
}

TEST(OptcrFlashProgram, WidthAlignmentVoltageAndSequence) {
  struct Case {
    const char *what;
    std::uint32_t cr;
    // Supply voltage of the board, which limits the program width.
    double volts;
    // Bytes in the store, which must match the width selected in CR.
    unsigned size;
    // Added to kFlash + 0x100, so offset 2 gives an address that is not a multiple of 4.
    std::uint32_t offset;
    std::uint32_t flags;  // 0: programmed
  };
  // Lower voltage allows narrower programs only: at 2.5 V x32 fails and x16 works, at 1.9 V x16
  // fails and x8 works. A size that differs from the selected width gives PGPERR, a misaligned
  // address PGAERR, and a wrong PG or SER setting PGSERR.
  const Case cases[] = {
      {"x32 word at 3.3 V", HW_OPTCR_CR_PG | kX32, 3.3, 4, 0, 0},
      {"x32 byte", HW_OPTCR_CR_PG | kX32, 3.3, 1, 0, HW_OPTCR_SR_PGPERR},
      {"x32 word off its alignment", HW_OPTCR_CR_PG | kX32, 3.3, 4, 2, HW_OPTCR_SR_PGAERR},
      {"x16 half-word off its alignment", HW_OPTCR_CR_PG | kX16, 3.3, 2, 1, HW_OPTCR_SR_PGAERR},
      {"x32 at 2.5 V", HW_OPTCR_CR_PG | kX32, 2.5, 4, 0, HW_OPTCR_SR_PGPERR},
      {"x16 at 2.5 V", HW_OPTCR_CR_PG | kX16, 2.5, 2, 0, 0},
      {"x16 at 1.9 V", HW_OPTCR_CR_PG | kX16, 1.9, 2, 0, HW_OPTCR_SR_PGPERR},
      {"x8 at 1.9 V", HW_OPTCR_CR_PG | kX8, 1.9, 1, 0, 0},
      {"x64 at 3.3 V", HW_OPTCR_CR_PG | kX64, 3.3, 4, 0, HW_OPTCR_SR_PGPERR},
      {"PG clear", kX32, 3.3, 4, 0, HW_OPTCR_SR_PGSERR},
      {"PG with SER", HW_OPTCR_CR_PG | HW_OPTCR_CR_SER | kX32, 3.3, 4, 0, HW_OPTCR_SR_PGSERR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(Options(0x413));
    // Set before the store, since the voltage decides whether the width is allowed.
    f.board.services.volts = c.volts;
    f.Unlock();
    f.Control(c.cr);
    ASSERT_TRUE(f.board.Write(kFlash + 0x100 + c.offset, 0, 0, c.size)) << "program errors are flags, not bus errors";
    EXPECT_EQ(f.WaitIdle(), c.flags != 0 ? c.flags : HW_OPTCR_SR_EOP);
    // The store writes 0 over blank flash, so any change from all ones means it was programmed; a
    // flagged store must leave the word untouched.
    EXPECT_EQ(f.Word(kFlash + 0x100) != 0xFFFFFFFF, c.flags == 0);
  }

  // The rig is left locked on purpose: the store ends without a bus error, sets PGSERR and changes
  // nothing.
  Flash locked(Options(0x413));
  ASSERT_TRUE(locked.board.Write(kFlash, 0));
  EXPECT_EQ(locked.Sr(), HW_OPTCR_SR_PGSERR) << "a store into locked flash";
  EXPECT_EQ(locked.Word(kFlash), 0xFFFFFFFFu);
}

// A sector as the erase must find it: its SNB, its address and size.
struct SectorCase {
  const char *what;
  BoardOptions options;
  std::vector<std::uint32_t> sectors;  // SNB, address, size triples
  std::uint32_t missingSnb;            // names no sector in this organisation
  std::uint32_t optcrHigh;             // OPTCR bits 31:16 as loaded from the option image
};

TEST(OptcrFlashErase, SectorEraseFollowsTheOrganisationInForce) {
  const std::uint32_t A = kFlash;
  // With two banks the second starts at SNB 16, so 12 names no sector on a 2-Mbyte 0x419.
  // Splitting 1 Mbyte moves bank 2 to offset 0x80000 and leaves 0 to 7 and 16 to 23, so 8 is the
  // missing number there. The option images show the choice: 0x4FFF is 0x0FFF with OPTCR bit 30
  // set, 0xDFFF is 0xFFFF with bit 29 clear.
  const SectorCase cases[] = {
      {"0x413",
       Options(0x413),
       {0, A, 16 * KB, 3, A + 0xC000, 16 * KB, 4, A + 0x10000, 64 * KB, 5, A + 0x20000, 128 * KB, 11, A + 0xE0000,
        128 * KB},
       12,
       0x0FFF},
      {"0x419, 2 Mbytes in two banks",
       Options(0x419),
       {11, A + 0xE0000, 128 * KB, 16, A + 0x100000, 16 * KB, 20, A + 0x110000, 64 * KB, 27, A + 0x1E0000, 128 * KB},
       12,
       0x0FFF},
      {"0x419, 1 Mbyte in one bank", Options(0x419, 1024), {7, A + 0x60000, 128 * KB, 11, A + 0xE0000, 128 * KB}, 16,
       0x0FFF},
      {"0x419, 1 Mbyte in two banks (DB1M)",
       TwoBanks1M(),
       {7, A + 0x60000, 128 * KB, 16, A + 0x80000, 16 * KB, 20, A + 0x90000, 64 * KB, 23, A + 0xE0000, 128 * KB},
       8,
       0x4FFF},
      {"0x451, one bank",
       Options(0x451),
       {0, A, 32 * KB, 4, A + 0x20000, 128 * KB, 5, A + 0x40000, 256 * KB, 11, A + 0x1C0000, 256 * KB},
       16,
       0xFFFF},
      {"0x451, two banks (nDBANK clear)",
       DualBank451(),
       {4, A + 0x10000, 64 * KB, 11, A + 0xE0000, 128 * KB, 16, A + 0x100000, 16 * KB, 27, A + 0x1E0000, 128 * KB},
       12,
       0xDFFF},
  };
  for (const SectorCase &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(c.options);
    EXPECT_EQ(f.Word(HW_OPTCR_OPTCR) >> 16, c.optcrHigh);
    f.Unlock();
    // Steps over the flat list three values at a time, so every entry needs its full triple.
    for (std::size_t i = 0; i < c.sectors.size(); i += 3) {
      const std::uint32_t snb = c.sectors[i], base = c.sectors[i + 1], size = c.sectors[i + 2];
      SCOPED_TRACE(snb);
      // The sector's first and last words and the words either side of it.
      const std::uint32_t words[] = {base - 4, base, base + size - 4, base + size};
      // Matches words by index: the middle two must be erased, the outer two must keep their
      // zeros.
      const bool inside[] = {false, true, true, false};
      const std::uint32_t end = FlashEnd(c.options);
      for (std::uint32_t w : words) {
        // The first sector has no word before it and the last none after it, so those neighbours
        // are skipped here and in the check below.
        if (w >= kFlash && w < end) {
          // A word may already be 0 from the sector before, as when sector 4 follows sector 3 on
          // 0x413. Programming 0 over 0 raises no bit, so EOP is still right.
          ASSERT_EQ(f.Program(w, 0), HW_OPTCR_SR_EOP) << std::hex << w;
        }
        f.ClearFlags();
      }
      EXPECT_EQ(f.EraseSector(snb), HW_OPTCR_SR_EOP);
      f.ClearFlags();
      for (int k = 0; k < 4; ++k) {
        if (words[k] < kFlash || words[k] >= end) continue;
        EXPECT_EQ(f.Word(words[k]), inside[k] ? 0xFFFFFFFFu : 0u) << std::hex << words[k];
      }
    }
    // Flags are clear at this point, so PGSERR comes from the sector number and not from an
    // earlier error.
    EXPECT_EQ(f.EraseSector(c.missingSnb), HW_OPTCR_SR_PGSERR);
  }
}

TEST(OptcrFlashErase, MassEraseTakesTheBanksItNames) {
  struct Case {
    const char *what;
    BoardOptions options;
    std::uint32_t bits;
    bool bank1Erased, bank2Erased;  // the flash's first word and last word
  };
  // MER names bank 1 and MER1 bank 2. In a one-bank organisation MER covers the whole flash, so
  // the last word is erased as well; on 0x413 MER1 erases nothing.
  const Case cases[] = {
      {"0x413 MER", Options(0x413), HW_OPTCR_CR_MER, true, true},
      {"0x413 has no MER1", Options(0x413), HW_OPTCR_CR_MER1, false, false},
      {"0x419 MER", Options(0x419), HW_OPTCR_CR_MER, true, false},
      {"0x419 MER1", Options(0x419), HW_OPTCR_CR_MER1, false, true},
      {"0x419 both", Options(0x419), HW_OPTCR_CR_MER | HW_OPTCR_CR_MER1, true, true},
      {"0x419 1 Mbyte, one bank, MER", Options(0x419, 1024), HW_OPTCR_CR_MER, true, true},
      {"0x419 1 Mbyte, DB1M, MER1", TwoBanks1M(), HW_OPTCR_CR_MER1, false, true},
      {"0x451 one bank MER", Options(0x451), HW_OPTCR_CR_MER, true, true},
      {"0x451 two banks MER1", DualBank451(), HW_OPTCR_CR_MER1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(c.options);
    // The last word lies in bank 2 whenever there are two banks, so the first and last words
    // together show which banks were erased.
    const std::uint32_t last = FlashEnd(c.options) - 4;
    f.Unlock();
    ASSERT_EQ(f.Program(kFlash, 0), HW_OPTCR_SR_EOP);
    f.ClearFlags();
    ASSERT_EQ(f.Program(last, 0), HW_OPTCR_SR_EOP);
    f.ClearFlags();
    f.Start(c.bits);
    f.WaitIdle();
    EXPECT_EQ(f.Word(kFlash), c.bank1Erased ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(f.Word(last), c.bank2Erased ? 0xFFFFFFFFu : 0u);
  }
}

TEST(OptcrFlashBusy, BsyLastsTheProfilesDurationThenEop) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  // Default-constructed durations are the fast profile; the slow ones are derived from the
  // realistic timing kind.
  const FlashDurations fast, slow = FlashDurationsOf(realistic);
  struct Case {
    const char *what;
    FlashDurations durations;
    std::uint32_t start;  // CR bits of an erase; 0: a word program
    std::uint64_t ns;     // how long BSY must last
  };
  // 5 << HW_OPTCR_CR_SNB_SHIFT selects sector 5, a 128-Kbyte one on 0x413; with no SNB bits the
  // erase takes sector 0, of 16 Kbytes. A fast program has a duration of 0.
  const Case cases[] = {
      {"fast program", fast, 0, 0},
      {"fast 16-Kbyte sector", fast, HW_OPTCR_CR_SER, SectorEraseNs(fast, 16 * KB)},
      {"fast 128-Kbyte sector", fast, HW_OPTCR_CR_SER | 5 << HW_OPTCR_CR_SNB_SHIFT, 3 * kMs},
      {"fast mass erase", fast, HW_OPTCR_CR_MER, 20 * kMs},
      {"realistic program", slow, 0, 16'000},
      {"realistic 16-Kbyte sector", slow, HW_OPTCR_CR_SER, SectorEraseNs(slow, 16 * KB)},
      {"realistic 128-Kbyte sector", slow, HW_OPTCR_CR_SER | 5 << HW_OPTCR_CR_SNB_SHIFT, 1500 * kMs},
      {"realistic mass erase", slow, HW_OPTCR_CR_MER, 16'000 * kMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = Options(0x413);
    // The durations are part of the board options, so they must be in place before the rig is
    // built.
    options.flashDurations = c.durations;
    Flash f(options);
    f.Unlock();
    if (c.start == 0) {
      f.Control(HW_OPTCR_CR_PG | kX32);
      ASSERT_TRUE(f.board.Write(kFlash, 0));
    } else {
      f.Start(c.start);
      // STRT reads back as set while the erase runs; it is checked before any time passes.
      EXPECT_NE(f.Cr() & HW_OPTCR_CR_STRT, 0u);
    }
    // The lambda re-reads SR while the helper works with the board's clock: BSY must hold for
    // c.ns, then give way to EOP.
    ExpectBusyFor(f.board.services, [&] { return f.Sr(); }, HW_OPTCR_SR_BSY, HW_OPTCR_SR_EOP, c.ns);
    // The controller clears STRT itself when the operation ends; the test never writes it back.
    EXPECT_EQ(f.Cr() & HW_OPTCR_CR_STRT, 0u);
  }
  // Sector erase times grow with the sector: 16 KB under 64 KB under 128 KB under 256 KB.
  EXPECT_LT(SectorEraseNs(slow, 16 * KB), SectorEraseNs(slow, 64 * KB));
  EXPECT_LT(SectorEraseNs(slow, 128 * KB), SectorEraseNs(slow, 256 * KB));
  // The slow profile keeps sector erases between 300 ms for the smallest size and 2.5 s for the
  // largest.
  EXPECT_GE(SectorEraseNs(slow, 16 * KB), 300 * kMs);
  EXPECT_LE(SectorEraseNs(slow, 256 * KB), 2500 * kMs);
}

TEST(OptcrFlashBusy, AWriteDuringAnOperationWaitsForItsEnd) {
  BoardOptions options = Options(0x413);
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  options.flashDurations = FlashDurationsOf(realistic);
  Flash f(options);
  f.Unlock();
  f.Control(HW_OPTCR_CR_PG | kX32);
  ASSERT_TRUE(f.board.Write(kFlash, 0x11111111));
  // Sent while the first program is still busy: the store is held until that one ends, not refused
  // or dropped.
  ASSERT_TRUE(f.board.Write(kFlash + 4, 0x22222222)) << "without polling in between";
  EXPECT_EQ(f.Word(kFlash + 4), 0x22222222u);
  // EOP alone, so the early second store left no sequence error behind.
  EXPECT_EQ(f.WaitIdle(), HW_OPTCR_SR_EOP);
}

TEST(OptcrFlashOtp, WordsProgramOnceAndALockByteOfZeroClosesItsBlock) {
  struct Case {
    std::uint16_t device;
    // Bytes per block, and the address of the lock bytes, one for each block.
    std::uint32_t base, block, locks;
  };
  const Case cases[] = {{0x413, HW_OPTCR_OTP_BASE, 32, HW_OPTCR_OTP_LOCK_BASE},
                        {0x451, HW_OPTCR_OTP_BASE_0X451, 64, HW_OPTCR_OTP_LOCK_BASE_0X451}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Flash f(Options(c.device));
    f.Unlock();
    EXPECT_EQ(f.Program(c.base, 0x5A5A0000), HW_OPTCR_SR_EOP);
    EXPECT_EQ(f.Word(c.base), 0x5A5A0000u);
    f.ClearFlags();
    // Lock byte n belongs to block n, so locks + 1 closes block 1. It is programmed as a single
    // byte with x8, which leaves the lock bytes beside it alone.
    EXPECT_EQ(f.Program(c.locks + 1, 0x00, 1, kX8), HW_OPTCR_SR_EOP) << "lock block 1";
    f.ClearFlags();
    EXPECT_EQ(f.Program(c.base + c.block, 0), HW_OPTCR_SR_WRPERR);
    EXPECT_EQ(f.Word(c.base + c.block), 0xFFFFFFFFu);
    f.ClearFlags();
    // The last word of block 2: on 0x413 that is base + 64 + 32 - 4 = base + 92. It shows that the
    // lock on block 1 does not spill over.
    EXPECT_EQ(f.Program(c.base + 2 * c.block + c.block - 4, 0), HW_OPTCR_SR_EOP) << "block 2 is open";
    f.ClearFlags();
    // 0x451 gets both mass erase bits, so neither bank is left out whichever organisation is in
    // force.
    f.Start(HW_OPTCR_CR_MER | (c.device == 0x451 ? HW_OPTCR_CR_MER1 : 0));
    EXPECT_EQ(f.WaitIdle(), HW_OPTCR_SR_EOP);
    EXPECT_EQ(f.Word(c.base), 0x5A5A0000u) << "no erase reaches the OTP area";
    ASSERT_TRUE(f.board.Write(c.base + 8, 0)) << "a write without PG";
    // EOP is still there from the mass erase, as the flags were not cleared; only PGSERR comes
    // from the store.
    EXPECT_EQ(f.Sr(), HW_OPTCR_SR_EOP | HW_OPTCR_SR_PGSERR);
    EXPECT_EQ(f.Word(c.base + 8), 0xFFFFFFFFu);
  }
}

TEST(OptcrFlashFaults, EachFaultShowsAsTheProgramWouldSeeIt) {
  Flash f(Options(0x413));
  f.Unlock();

  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 0);
  f.Start(HW_OPTCR_CR_SER);
  // An hour of board time, far beyond any erase duration, to show that waiting does not end the
  // stuck state.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_BSY) << "stuck";
  // The bus accepts the write, but CR does not take it while the controller stays busy.
  ASSERT_TRUE(f.board.Write(HW_OPTCR_CR, HW_OPTCR_CR_PG | kX32));
  EXPECT_EQ(f.Cr() & HW_OPTCR_CR_PG, 0u) << "writes wait for the end, which never comes";
  // Removing the fault lets the waiting erase finish normally, with EOP.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.WaitIdle(), HW_OPTCR_SR_EOP);
  f.ClearFlags();

  // The fault sits on byte 0x102, inside the word at 0x100, so the whole word program fails and
  // nothing is stored.
  f.board.hardware.SetFlashFault(FlashFault::kProgramError, true, kFlash + 0x102);
  EXPECT_EQ(f.Program(kFlash + 0x100, 0x12345678), HW_OPTCR_SR_PGPERR);
  EXPECT_EQ(f.Word(kFlash + 0x100), 0xFFFFFFFFu);
  f.ClearFlags();
  EXPECT_EQ(f.Program(kFlash + 0x104, 0x12345678), HW_OPTCR_SR_EOP) << "the next word programs";
  f.ClearFlags();

  f.board.hardware.SetFlashFault(FlashFault::kWeakCell, true, kFlash + 0x201);
  EXPECT_EQ(f.Program(kFlash + 0x200, 0x12345678), HW_OPTCR_SR_EOP) << "a weak cell raises no flag";
  // Byte 1 of 0x12345678 is 0x56; its lowest bit stays 1 and the byte reads 0x57, giving
  // 0x12345778. Only reading back reveals it.
  EXPECT_EQ(f.Word(kFlash + 0x200), 0x12345778u);
  f.ClearFlags();

  // With 0 as its argument the fault hits sector 0, which holds the words programmed above.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, true, 0);
  EXPECT_EQ(f.EraseSector(0), HW_OPTCR_SR_OPERR);
  EXPECT_EQ(f.Word(kFlash + 0x104), 0x12345678u) << "the sector kept its content";
  f.ClearFlags();
  EXPECT_EQ(f.EraseSector(1), HW_OPTCR_SR_EOP) << "other sectors erase";
  f.Start(HW_OPTCR_CR_MER);
  // EOP was already set by the sector 1 erase and does not block a new start; OPERR is the new
  // flag, raised for the sector that failed.
  EXPECT_EQ(f.WaitIdle(), HW_OPTCR_SR_EOP | HW_OPTCR_SR_OPERR) << "a mass erase leaves the failing sector";
  EXPECT_EQ(f.Word(kFlash + 0x104), 0x12345678u);
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, false, 0);
  // OPERR has to go before the retry, as a pending error would refuse the start even with the
  // fault removed.
  f.ClearFlags();
  EXPECT_EQ(f.EraseSector(0), HW_OPTCR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 0x104), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sim
