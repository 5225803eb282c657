// The 0x450 flash controller driven through the debug side of the bus, on board time the test
// moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/orvik_rig.h"

namespace sim {
namespace {

using namespace orviktest;

// Takes both banks' locks and the option lock through right, repeated, wrong and misplaced keys. A
// false result is a store the bus refused; the lock state itself is read from CR and OPTCR.
TEST(OrvikFlashLocks, EachBankHasItsKeysAndAWrongKeyJamsItUntilReset) {
  Flash f;
  EXPECT_EQ(f.Cr(0), HW_ORVIK_CR_LOCK);
  EXPECT_EQ(f.Cr(1), HW_ORVIK_CR_LOCK);
  EXPECT_EQ(f.Optcr(), HW_ORVIK_OPTCR_OPTLOCK);
  // The stores are accepted, yet OPTLOCK stays set, so the results of the key writes alone do not
  // show whether the lock opened.
  EXPECT_TRUE(f.OptionKey(HW_FLASH_OPTKEY1));
  EXPECT_TRUE(f.OptionKey(HW_FLASH_OPTKEY2));
  EXPECT_EQ(f.Optcr(), HW_ORVIK_OPTCR_OPTLOCK) << "the option lock opens only behind bank 1's lock";

  f.Unlock(1);
  EXPECT_EQ(f.Cr(0), HW_ORVIK_CR_LOCK) << "bank 2's keys leave bank 1 locked";
  // The first key is right and waits for the second. Sending it again breaks the sequence, and
  // from then on even HW_FLASH_KEY2, the right next key, is refused until a reset.
  EXPECT_TRUE(f.Key(0, HW_FLASH_KEY1));
  EXPECT_FALSE(f.Key(0, HW_FLASH_KEY1)) << "the first key twice";
  EXPECT_FALSE(f.Key(0, HW_FLASH_KEY1)) << "jammed";
  EXPECT_FALSE(f.Key(0, HW_FLASH_KEY2));
  f.Control(0, HW_ORVIK_CR_PG);
  EXPECT_EQ(f.Cr(0), HW_ORVIK_CR_LOCK) << "a locked CR ignores writes";
  f.Control(1, HW_ORVIK_CR_PG);
  EXPECT_EQ(f.Cr(1), HW_ORVIK_CR_PG) << "bank 2 stays open";

  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Cr(1), HW_ORVIK_CR_LOCK) << "a reset locks";
  f.UnlockAll();
  // Setting LOCK through CR closes the bank without jamming it, so the keys open it again a few
  // lines below.
  f.Control(0, HW_ORVIK_CR_LOCK);
  EXPECT_EQ(f.Cr(0), HW_ORVIK_CR_LOCK);
  EXPECT_EQ(f.Optcr(), HW_ORVIK_OPTCR_OPTLOCK) << "locking bank 1 locks the options too";
  EXPECT_EQ(f.Cr(1), 0u);
  f.Unlock(0);
  EXPECT_FALSE(f.OptionKey(HW_FLASH_KEY1)) << "a flash key is wrong for the option lock";
  // A right key sent to an open lock is accepted and does nothing, while a wrong value is refused
  // and closes the bank even though no unlock was under way.
  EXPECT_TRUE(f.Key(1, HW_FLASH_KEY1)) << "keys to an open lock change nothing";
  EXPECT_FALSE(f.Key(1, 0x12345678));
  EXPECT_EQ(f.Cr(1), HW_ORVIK_CR_LOCK) << "a wrong key locks an open bank";
}

// Feeds one 32-byte unit with different store sequences. Apart from the complete one and the one
// finished by FW, each breaks a rule of the write buffer, and then the whole unit must stay
// erased, including words stored before the mistake.
TEST(OrvikFlashProgram, AFlashWordTakesEightWordStoresInOrderIntoOneUnit) {
  constexpr std::uint32_t kUnit = kFlash + 0x100;
  struct Case {
    const char *what;
    std::uint32_t cr;
    std::vector<std::uint32_t> stores;  // offset, size pairs from the unit, then CR writes (size 0)
    std::uint32_t flags;                // 0: programmed
    std::uint32_t firstWord;            // what the unit's first word reads after
  };
  // Pairs of offset and size: eight 4-byte stores at offsets 0 to 28 fill the unit exactly.
  const std::vector<std::uint32_t> eight = {0, 4, 4, 4, 8, 4, 12, 4, 16, 4, 20, 4, 24, 4, 28, 4};
  // The flag depends on how the order breaks. A gap, a repeat or a start inside the unit gives
  // PGSERR, while offset 32 belongs to the next unit and gives INCERR because the first is still
  // part filled.
  const Case cases[] = {
      {"eight words", HW_ORVIK_CR_PG, eight, 0, 0x12345678},
      {"four words and FW", HW_ORVIK_CR_PG, {0, 4, 4, 4, 8, 4, 12, 4, HW_ORVIK_CR_PG | HW_ORVIK_CR_FW, 0}, 0,
       0x12345678},
      {"a word skipped", HW_ORVIK_CR_PG, {0, 4, 8, 4}, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"a word twice", HW_ORVIK_CR_PG, {0, 4, 0, 4}, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"starting inside the unit", HW_ORVIK_CR_PG, {4, 4}, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"into the next unit half way", HW_ORVIK_CR_PG, {0, 4, 4, 4, 32, 4}, HW_ORVIK_SR_INCERR, kErasedWord},
      {"a half-word", HW_ORVIK_CR_PG, {0, 2}, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"PG cleared half way", HW_ORVIK_CR_PG, {0, 4, 4, 4, 0, 0}, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"PG clear", 0, eight, HW_ORVIK_SR_PGSERR, kErasedWord},
      {"PG with SER", HW_ORVIK_CR_PG | HW_ORVIK_CR_SER, eight, HW_ORVIK_SR_PGSERR, kErasedWord},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f;
    f.Unlock(0);
    f.Control(0, c.cr);
    for (std::size_t i = 0; i < c.stores.size(); i += 2) {
      // In such a pair the first number is a CR value and not an offset, so {0, 0} clears PG and
      // PG with FW forces out a part-filled unit.
      if (c.stores[i + 1] == 0) {
        f.Control(0, c.stores[i]);
      } else {
        ASSERT_TRUE(f.board.Write(kUnit + c.stores[i], 0x12345678, 0, c.stores[i + 1]))
            << "program errors are flags, not bus errors";
      }
    }
    EXPECT_EQ(f.WaitIdle(0), c.flags ? c.flags : HW_ORVIK_SR_EOP);
    EXPECT_EQ(f.Word(kUnit), c.firstWord);
    // Tells the two successful cases apart by the length of their lists, 16 entries against 10. FW
    // programs just the four words stored, so offset 28 still reads erased there.
    EXPECT_EQ(f.Word(kUnit + 28), c.flags == 0 && c.stores.size() == eight.size() ? 0x12345678 : kErasedWord);
    EXPECT_EQ(f.Word(kUnit + 32), kErasedWord);
    EXPECT_EQ(f.Sr(1), 0u) << "bank 2 saw nothing";
  }
}

// Checks programming over old data first, then that each bank follows its own CR and SR, and last
// how an error flag is raised, blocks further work and is cleared.
TEST(OrvikFlashProgram, OnlyAnErasedUnitProgramsAndEachBankHasItsOwnControl) {
  Flash f;
  f.Unlock(0);
  f.Unlock(1);
  EXPECT_EQ(f.Program(kFlash, 0x11111111), HW_ORVIK_SR_EOP);
  // Program stores the value plus the word's index, so the eighth word is 0x11111111 + 7.
  EXPECT_EQ(f.Word(kFlash + 28), 0x11111118u);
  EXPECT_EQ(f.Program(kFlash, 0), HW_ORVIK_SR_OPERR) << "only an erased unit programs, even to zeros";
  EXPECT_EQ(f.Word(kFlash), 0x11111111u) << "the unit keeps what it held";

  // A store into bank 2 follows CR2 and reports in SR2, whatever CR1 says.
  f.Control(0, HW_ORVIK_CR_PG);
  // PG is set in CR1 but clear in CR2, so this store is an error of bank 2 and leaves SR1 at 0.
  ASSERT_TRUE(f.board.Write(kBank2, 0));
  EXPECT_EQ(f.Sr(1), HW_ORVIK_SR_PGSERR);
  EXPECT_EQ(f.Sr(0), 0u);
  f.ClearFlags(1);
  // Uses the last unit of bank 2: 0xFFFE0 + 28 = 0xFFFFC, where 0x22222222 + 7 is expected.
  EXPECT_EQ(f.Program(kBank2 + 0xFFFE0, 0x22222222), HW_ORVIK_SR_EOP);
  EXPECT_EQ(f.Word(kBank2 + 0xFFFFC), 0x22222229u);

  // QW shows while a word is part filled; an error pending refuses the next program.
  f.Control(0, HW_ORVIK_CR_PG);
  ASSERT_TRUE(f.board.Write(kFlash + 0x40, 0));
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_QW);
  // Skips the word at 0x44. QW disappears along with the buffered word, so nothing of it can be
  // joined to later stores.
  ASSERT_TRUE(f.board.Write(kFlash + 0x48, 0));
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_PGSERR) << "the word was dropped";
  EXPECT_EQ(f.Program(kFlash + 0x40, 0), HW_ORVIK_SR_PGSERR);
  EXPECT_EQ(f.Word(kFlash + 0x40), kErasedWord);
  f.Control(0, HW_ORVIK_CR_PG | HW_ORVIK_CR_LOCK);
  ASSERT_TRUE(f.board.Write(kFlash + 0x40, 0));
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_PGSERR) << "a store into locked flash";
  // Flags are cleared by ones written to CCR. The tries with 0 in CCR and with all ones in SR show
  // that neither another value nor another register does it.
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_CCR), 0));
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_PGSERR) << "writing 0 clears nothing";
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_SR), 0xFFFFFFFF));
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_PGSERR) << "SR itself is read-only";
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_CCR), HW_ORVIK_SR_PGSERR));
  EXPECT_EQ(f.Sr(0), 0u) << "writing 1 clears a flag";
  f.Unlock(0);
  EXPECT_EQ(f.Program(kFlash + 0x40, 0), HW_ORVIK_SR_EOP);
}

// Programs a mark at both ends of each of the 16 sectors and, after one erase, expects exactly the
// sectors from first to last to be erased and all other marks to be intact.
TEST(OrvikFlashErase, SectorBankAndMassEraseClearWhatTheyName) {
  // Units at the first and last word of every sector; which of them an erase clears.
  std::vector<std::uint32_t> marks;
  for (std::uint32_t s = 0; s < 16; ++s) {
    marks.push_back(kFlash + s * kSector);
    marks.push_back(kFlash + (s + 1) * kSector - kWord);
  }
  struct Case {
    const char *what;
    // Sectors are counted over both banks in first and last, while SNB counts within one bank: SNB
    // 5 on bank 2 is sector 8 + 5 = 13.
    int bank;                     // -1: mass erase through OPTCR
    std::uint32_t cr;             // CR bits of the erase
    std::uint32_t first, last;    // sectors over both banks it erases
  };
  const Case cases[] = {
      {"sector 0", 0, HW_ORVIK_CR_SER, 0, 0},
      {"sector 7", 0, HW_ORVIK_CR_SER | 7u << HW_ORVIK_CR_SNB_SHIFT, 7, 7},
      {"bank 2 sector 0", 1, HW_ORVIK_CR_SER, 8, 8},
      {"bank 2 sector 5", 1, HW_ORVIK_CR_SER | 5u << HW_ORVIK_CR_SNB_SHIFT, 13, 13},
      {"bank 1", 0, HW_ORVIK_CR_BER, 0, 7},
      {"bank 2", 1, HW_ORVIK_CR_BER, 8, 15},
      {"both banks", -1, 0, 0, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f;
    f.UnlockAll();
    for (std::uint32_t at : marks) ASSERT_EQ(f.Program(at, 0), HW_ORVIK_SR_EOP);
    if (c.bank < 0) {
      // MER sits in OPTCR and so needs the option lock open, which UnlockAll provides. Both banks
      // run the erase, and each has to report its own EOP.
      ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_MER));
      EXPECT_EQ(f.Finish(0), HW_ORVIK_SR_EOP);
      EXPECT_EQ(f.Finish(1), HW_ORVIK_SR_EOP);
    } else {
      EXPECT_EQ(f.Start(c.bank, c.cr), HW_ORVIK_SR_EOP);
    }
    for (std::uint32_t at : marks) {
      const std::uint32_t sector = (at - kFlash) / kSector;
      EXPECT_EQ(f.Word(at), sector >= c.first && sector <= c.last ? kErasedWord : 0u) << std::hex << at;
    }
  }

  Flash f;
  f.Unlock(0);
  ASSERT_EQ(f.Program(kFlash, 0), HW_ORVIK_SR_EOP);
  // Only bank 1 was unlocked on this new board, so OPTCR is still locked and the store has no
  // effect.
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_MER));
  EXPECT_EQ(f.Sr(0), 0u) << "MER with the option lock closed does nothing";
  EXPECT_EQ(f.Start(0, HW_ORVIK_CR_SER | HW_ORVIK_CR_BER), HW_ORVIK_SR_PGSERR) << "sector and bank erase at once";
  // PG is clear, so this store leaves an error flag behind for the bank erase that follows. The
  // word at kFlash is read last to show that none of the refused erases touched it.
  ASSERT_TRUE(f.board.Write(kFlash + 0x44, 0));
  EXPECT_EQ(f.Start(0, HW_ORVIK_CR_BER), HW_ORVIK_SR_PGSERR) << "a start with an error pending is refused";
  EXPECT_EQ(f.Word(kFlash), 0u);
}

// Runs a program, a sector erase and a bank erase with the default durations and with the
// realistic ones, and checks the busy time of each against board time, so even the 16 second erase
// costs no real waiting.
TEST(OrvikFlashBusy, BsyLastsTheProfilesDurationThenEop) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  // A default-constructed FlashDurations holds the fast values; the slow ones are derived from the
  // timing profile.
  const FlashDurations fast, slow = FlashDurationsOf(realistic);
  struct Case {
    const char *what;
    FlashDurations durations;
    int bank;
    std::uint32_t start;  // CR bits of an erase; 0: a flash word program
    std::uint64_t ns;
  };
  const Case cases[] = {
      {"fast program", fast, 1, 0, 0},
      {"fast sector erase", fast, 0, HW_ORVIK_CR_SER, 3 * kMs},
      {"fast bank erase", fast, 1, HW_ORVIK_CR_BER, 20 * kMs},
      {"realistic program", slow, 0, 0, 100'000},
      {"realistic sector erase", slow, 1, HW_ORVIK_CR_SER, 1500 * kMs},
      {"realistic bank erase", slow, 0, HW_ORVIK_CR_BER, 16'000 * kMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = TestBoard::Options(0x450);
    options.flashDurations = c.durations;
    Flash f(options);
    f.Unlock(c.bank);
    std::uint32_t busy = HW_ORVIK_SR_BSY;
    if (c.start == 0) {
      const std::uint32_t unit = c.bank ? kBank2 : kFlash;
      f.Control(c.bank, HW_ORVIK_CR_PG);
      for (std::uint32_t i = 0; i < kWord / 4; ++i) ASSERT_TRUE(f.board.Write(unit + 4 * i, 0));
      // QW stays set beside BSY while a full flash word is being programmed, whereas an erase
      // shows BSY alone.
      busy |= HW_ORVIK_SR_QW;
    } else {
      f.Control(c.bank, c.start);
      f.Control(c.bank, c.start | HW_ORVIK_CR_START);
      // START reads back as set while the erase runs and clears by itself at the end, which the
      // last check of the loop confirms.
      EXPECT_NE(f.Cr(c.bank) & HW_ORVIK_CR_START, 0u);
    }
    EXPECT_EQ(f.Sr(1 - c.bank), 0u) << "the other bank is idle";
    ExpectBusyFor(f.board.services, [&] { return f.Sr(c.bank); }, busy, HW_ORVIK_SR_EOP, c.ns);
    EXPECT_EQ(f.Cr(c.bank) & HW_ORVIK_CR_START, 0u);
  }
}

// Injects one fault after another on the same board, so each step relies on the content and flags
// the one before has left. Where a fault is tied to an address or sector, a neighbour is tried
// too, to show that it is not affected.
TEST(OrvikFlashFaults, EachFaultShowsAsTheProgramWouldSeeIt) {
  Flash f;
  f.Unlock(0);
  f.Unlock(1);

  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 0);
  f.Control(0, HW_ORVIK_CR_SER);
  f.Control(0, HW_ORVIK_CR_SER | HW_ORVIK_CR_START);
  // Advances one hour of board time, far beyond the longest erase, before looking at BSY.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(0), HW_ORVIK_SR_BSY) << "stuck";
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_CR), HW_ORVIK_CR_PG));
  EXPECT_EQ(f.Cr(0) & HW_ORVIK_CR_PG, 0u) << "writes wait for the end, which never comes";
  // The erase was held and not lost: once the fault is removed it completes with EOP.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.Finish(0), HW_ORVIK_SR_EOP);

  // The address lies inside the unit 0x100 to 0x11F, and one failing byte address fails the whole
  // unit, so its first word stays erased as well.
  f.board.hardware.SetFlashFault(FlashFault::kProgramError, true, kFlash + 0x114);
  EXPECT_EQ(f.Program(kFlash + 0x100, 0x12345678), HW_ORVIK_SR_OPERR);
  EXPECT_EQ(f.Word(kFlash + 0x100), kErasedWord);
  EXPECT_EQ(f.Program(kFlash + 0x120, 0x12345678), HW_ORVIK_SR_EOP) << "the next unit programs";

  // 0x205 is the second byte of the word at 0x204, so its flipped lowest bit is bit 8 of that
  // word: 0x12345678 + 1 = 0x12345679 reads back as 0x12345779. Just a read-back shows it, as the
  // status is a plain EOP.
  f.board.hardware.SetFlashFault(FlashFault::kWeakCell, true, kBank2 + 0x205);
  EXPECT_EQ(f.Program(kBank2 + 0x200, 0x12345678), HW_ORVIK_SR_EOP) << "a weak cell raises no flag";
  EXPECT_EQ(f.Word(kBank2 + 0x204), 0x12345679u ^ 0x100u);

  // Erase faults name sectors over both banks: bank 2's first is 8.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, true, 8);
  EXPECT_EQ(f.EraseSector(1, 0), HW_ORVIK_SR_OPERR);
  EXPECT_EQ(f.Word(kBank2 + 0x204), 0x12345679u ^ 0x100u) << "the sector kept its content";
  EXPECT_EQ(f.EraseSector(0, 0), HW_ORVIK_SR_EOP) << "other sectors erase";
  EXPECT_EQ(f.Word(kFlash + 0x120), kErasedWord);
  // Puts data into the bank's second sector, so the bank erase below can be seen to clear the
  // sectors that work while it reports OPERR for the failing one.
  ASSERT_EQ(f.Program(kBank2 + kSector, 0), HW_ORVIK_SR_EOP);
  EXPECT_EQ(f.Start(1, HW_ORVIK_CR_BER), HW_ORVIK_SR_OPERR) << "a bank erase leaves the failing sector";
  EXPECT_EQ(f.Word(kBank2 + 0x204), 0x12345679u ^ 0x100u);
  EXPECT_EQ(f.Word(kBank2 + kSector), kErasedWord);
  // With the fault gone the same sector erases normally, so the earlier failures left no lasting
  // state.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, false, 8);
  EXPECT_EQ(f.EraseSector(1, 0), HW_ORVIK_SR_EOP);
  EXPECT_EQ(f.Word(kBank2 + 0x204), kErasedWord);
}

}  // namespace
}  // namespace sim
