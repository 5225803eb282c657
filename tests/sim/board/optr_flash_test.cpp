// The OPTR-group flash controller (0x415, 0x470), its 0x460 variant and 0x495's copy of it driven
// through the debug side of the bus, on board time the test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/optr_rig.h"

namespace sim {
namespace {

using namespace optrtest;

TEST(OptrFlashLocks, KeysOpenTheFlashThenTheOptionsAndAWrongKeyJamsUntilReset) {
  Flash f(Options(0x415));
  EXPECT_EQ(f.Cr(), HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK);
  // The bus accepts the option keys, but OPTLOCK stays set because the flash lock is still closed.
  // An accepted key write therefore does not mean that a lock opened; CR has to be read to know.
  EXPECT_TRUE(f.OptionKey(HW_FLASH_OPTKEY1));
  EXPECT_TRUE(f.OptionKey(HW_FLASH_OPTKEY2));
  EXPECT_NE(f.Cr() & HW_OPTR_CR_OPTLOCK, 0u) << "the option lock opens only behind an open flash lock";
  EXPECT_TRUE(f.Key(HW_FLASH_KEY1));
  // After this key even the right pair is refused until the system reset below. An ordinary CR
  // write still gets through on the bus in that state, but changes nothing.
  EXPECT_FALSE(f.Key(HW_FLASH_OPTKEY1)) << "a wrong second key";
  EXPECT_FALSE(f.Key(HW_FLASH_KEY1)) << "jammed";
  EXPECT_FALSE(f.Key(HW_FLASH_KEY2));
  f.Control(HW_OPTR_CR_PG);
  EXPECT_EQ(f.Cr(), HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK) << "a locked CR ignores writes";
  f.board.hardware.SystemReset();
  f.Unlock();
  ASSERT_TRUE(f.OptionKey(HW_FLASH_OPTKEY1));
  ASSERT_TRUE(f.OptionKey(HW_FLASH_OPTKEY2));
  EXPECT_EQ(f.Cr(), 0u);
  // Setting OPTLOCK closes the option lock alone and leaves the flash open, while setting LOCK
  // closes both. Neither jams the keys, so Unlock works again without a reset.
  f.Control(HW_OPTR_CR_OPTLOCK);
  EXPECT_EQ(f.Cr(), HW_OPTR_CR_OPTLOCK);
  f.Control(HW_OPTR_CR_LOCK);
  EXPECT_EQ(f.Cr(), HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK) << "LOCK closes both";
  f.Unlock();
  EXPECT_FALSE(f.OptionKey(HW_FLASH_KEY1)) << "a flash key is wrong for the option lock";
  EXPECT_NE(f.Cr() & HW_OPTR_CR_OPTLOCK, 0u);
}

TEST(OptrFlashOptions, RegistersReadTheFactoryValuesAndHoldWhatIsWritten) {
  struct Case {
    const char *what;
    BoardOptions options;
    std::vector<std::uint32_t> registers;  // address, value pairs
  };
  // The configured rows differ from the factory value in one bit: 0xFFEFF8AA to 0xFFCFF8AA clears
  // bit 21, DUALBANK, and 0x3FEFF8AA to 0x3FAFF8AA clears bit 22, DBANK. The first 0x495 row also
  // reads HW_OPTR_OPTR and expects 0, since that device has its registers at HW_PELAR_FLASH_BASE.
  const Case cases[] = {
      {"0x415 from its images",
       Options(0x415),
       {HW_OPTR_OPTR, 0xFFEFF8AA, HW_OPTR_PCROP1SR, 0xFFFFFFFF, HW_OPTR_PCROP1ER, 0, HW_OPTR_WRP1AR, 0xFF00FFFF,
        HW_OPTR_WRP2BR, 0xFF00FFFF, HW_OPTR_PCROP2ER, 0}},
      {"0x415 with DUALBANK clear", Small415(false), {HW_OPTR_OPTR, 0xFFCFF8AA}},
      {"0x470", Options(0x470), {HW_OPTR_OPTR, 0x3FEFF8AA, HW_OPTR_PCROP2SR, 0xFFFFFFFF}},
      {"0x470 configured", SingleBank470(), {HW_OPTR_OPTR, 0x3FAFF8AA}},
      {"0x460",
       Options(0x460),
       {HW_OPTR_OPTR, 0xDFFFE1AA, HW_OPTR460_PCROP1BSR, 0xFFFFFFFF, HW_OPTR460_SECR, 0, HW_OPTR_PCROP2SR, 0}},
      {"0x495 at its own address",
       Options(0x495),
       {HW_PELAR_FLASH_BASE + 0x20, 0x3F8F70AA, HW_PELAR_FLASH_BASE + 0x34, 0xFFFFFFFF,
        HW_PELAR_FLASH_BASE + HW_PELAR_SFR, 0x1FF, HW_PELAR_FLASH_BASE + HW_PELAR_SRRVR, 0, HW_OPTR_OPTR, 0}},
      {"0x495 with the second core's debug disabled",
       Options(0x495, 0, HW_PELAR_FLASH_BASE + HW_PELAR_SFR, 0x11FF),
       {HW_PELAR_FLASH_BASE + HW_PELAR_SFR, 0x11FF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(c.options);
    for (std::size_t i = 0; i < c.registers.size(); i += 2) {
      EXPECT_EQ(f.Word(c.registers[i]), c.registers[i + 1]) << std::hex << c.registers[i];
    }
  }

  // Written with the option lock open, OPTR reads back what was written; the organisation stays
  // the loaded one, also after OPTSTRT and a system reset, which does not load.
  Flash f(Options(0x470));
  // A write to the locked register is no bus error. It is dropped, and only the read-back shows
  // it.
  ASSERT_TRUE(f.board.Write(HW_OPTR_OPTR, 0x3FAFF8AA));
  EXPECT_EQ(f.Word(HW_OPTR_OPTR), 0x3FEFF8AAu) << "locked";
  f.Unlock();
  ASSERT_TRUE(f.OptionKey(HW_FLASH_OPTKEY1));
  ASSERT_TRUE(f.OptionKey(HW_FLASH_OPTKEY2));
  ASSERT_TRUE(f.board.Write(HW_OPTR_OPTR, 0x3FAFF8AA));
  EXPECT_EQ(f.Word(HW_OPTR_OPTR), 0x3FAFF8AAu);
  f.Control(HW_OPTR_CR_OPTSTRT);
  EXPECT_EQ(f.Cr() & HW_OPTR_CR_OPTSTRT, 0u);
  // 0x08100000 lies 1 Mbyte into the flash, which with two banks is page 0 of bank 2. Had
  // 0x3FAFF8AA taken effect, there would be one bank, and the erase with BKER set would answer
  // PGSERR because it names no page.
  EXPECT_EQ(f.Program(0x08100000, 0, 0), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.ErasePage(0, true), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.Word(0x08100000), 0xFFFFFFFFu) << "still two banks of 4-Kbyte pages";
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Word(HW_OPTR_OPTR), 0x3FEFF8AAu) << "a system reset does not load";
}

TEST(OptrFlashProgram, ADoubleWordOfTwoWordStoresIntoAnErasedUnit) {
  struct Case {
    const char *what;
    std::uint32_t cr;
    std::vector<std::uint32_t> stores;  // offset, size pairs
    std::uint32_t flags;                // 0: programmed
  };
  // Offsets count from kFlash + 0x100. The good row stores words at 0x100 and 0x104. The row {0,
  // 4, 12, 4} stores its second word at 0x10C instead, so the double word is never completed and
  // nothing is programmed.
  const Case cases[] = {
      {"two words", HW_OPTR_CR_PG, {0, 4, 4, 4}, 0},
      {"the first word off a double word", HW_OPTR_CR_PG, {4, 4, 8, 4}, HW_OPTR_SR_PGAERR | HW_OPTR_SR_PGSERR},
      {"the second word elsewhere", HW_OPTR_CR_PG, {0, 4, 12, 4}, HW_OPTR_SR_PGAERR},
      {"a half-word", HW_OPTR_CR_PG, {0, 2}, HW_OPTR_SR_SIZERR},
      {"a byte after a word", HW_OPTR_CR_PG, {0, 4, 4, 1}, HW_OPTR_SR_SIZERR},
      {"PG clear", 0, {0, 4, 4, 4}, HW_OPTR_SR_PGSERR},
      {"PG with PER", HW_OPTR_CR_PG | HW_OPTR_CR_PER, {0, 4, 4, 4}, HW_OPTR_SR_PGSERR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Flash f(Options(0x415));
    f.Unlock();
    f.Control(c.cr);
    for (std::size_t i = 0; i < c.stores.size(); i += 2) {
      ASSERT_TRUE(f.board.Write(kFlash + 0x100 + c.stores[i], 0x12345678, 0, c.stores[i + 1]))
          << "program errors are flags, not bus errors";
    }
    EXPECT_EQ(f.WaitIdle(), c.flags ? c.flags : HW_OPTR_SR_EOP);
    // Data may change only in the row that expects no flag, so an error that still let the data
    // through fails here. The unit at 0x108 is checked as well because two rows store into it.
    EXPECT_EQ(f.Word(kFlash + 0x100) != 0xFFFFFFFF, c.flags == 0);
    EXPECT_EQ(f.Word(kFlash + 0x108), 0xFFFFFFFFu);
  }

  Flash f(Options(0x415));
  ASSERT_TRUE(f.board.Write(kFlash, 0));
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_PGSERR) << "a store into locked flash";
  f.ClearFlags();
  f.Unlock();
  EXPECT_EQ(f.Program(kFlash, 0x11111111, 0x22222222), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 4), 0x22222222u);
  EXPECT_EQ(f.Program(kFlash, 0, 0), HW_OPTR_SR_PROGERR) << "only an erased unit programs, even to zeros";
  EXPECT_EQ(f.Word(kFlash), 0x11111111u);
  f.board.hardware.SystemReset();
  f.Unlock();
  f.Control(HW_OPTR_CR_PG);
  // Only the lower word is stored. Clearing PG then gives up the half-filled unit and raises
  // PGSERR, which stays pending and makes the complete double word at offset 16 fail below.
  ASSERT_TRUE(f.board.Write(kFlash + 8, 0));
  f.Control(0);
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_PGSERR) << "PG cleared with half a double word written";
  f.Control(HW_OPTR_CR_PG);
  ASSERT_TRUE(f.board.Write(kFlash + 16, 0));
  ASSERT_TRUE(f.board.Write(kFlash + 20, 0));
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_PGSERR) << "a pending error refuses the next program";
  EXPECT_EQ(f.Word(kFlash + 16), 0xFFFFFFFFu);
  ASSERT_TRUE(f.board.Write(HW_OPTR_SR, 0));
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_PGSERR) << "writing 0 clears nothing";
  ASSERT_TRUE(f.board.Write(HW_OPTR_SR, HW_OPTR_SR_PGSERR | HW_OPTR_SR_BSY));
  EXPECT_EQ(f.Sr(), 0u) << "writing 1 clears a flag";
  // The unit refused a moment ago now programs, so the refused stores left neither data in the
  // flash nor a half-filled double word behind.
  EXPECT_EQ(f.Program(kFlash + 16, 0, 0), HW_OPTR_SR_EOP);
}

// A page as the erase must find it: PNB, BKER, its address and size.
struct Page {
  std::uint32_t pnb;
  bool bank2;
  // The page erase test derives the units around a page from these two. Entries in the missing
  // list leave both at 0, because only PNB and BKER are used there.
  std::uint32_t address, size;
};

struct Organisation {
  const char *what;
  BoardOptions options;
  std::vector<Page> pages;
  std::vector<Page> missing;  // name no page in this organisation
  std::uint32_t bank2;        // 0: one bank
};

// PNB has 8 bits: with 256 pages a bank, every value names a page.
std::vector<Organisation> Organisations() {
  // Page n starts at its bank's start plus n times the page size: 255 * 2 KB is 0x7F800, 127 * 2
  // KB is 0x3F800 and 255 * 8 KB is 0x1FE000. In the 512-Kbyte 0x415, PNB 128 names no page with
  // two banks, but with one bank it is the page at 0x40000.
  const std::uint32_t A = kFlash;
  return {
      {"0x415, 1 Mbyte",
       Options(0x415),
       {{0, false, A, 2 * KB}, {255, false, A + 0x7F800, 2 * KB}, {0, true, A + 0x80000, 2 * KB},
        {255, true, A + 0xFF800, 2 * KB}},
       {},
       A + 0x80000},
      {"0x415, 512 Kbytes, DUALBANK",
       Small415(true),
       {{127, false, A + 0x3F800, 2 * KB}, {0, true, A + 0x40000, 2 * KB}},
       {{128, false, 0, 0}, {128, true, 0, 0}},
       A + 0x40000},
      {"0x415, 512 Kbytes, one bank",
       Small415(false),
       {{128, false, A + 0x40000, 2 * KB}, {255, false, A + 0x7F800, 2 * KB}},
       {{0, true, 0, 0}},
       0},
      {"0x470, DBANK",
       Options(0x470),
       {{255, false, A + 0xFF000, 4 * KB}, {0, true, A + 0x100000, 4 * KB}, {255, true, A + 0x1FF000, 4 * KB}},
       {},
       A + 0x100000},
      {"0x470, one bank",
       SingleBank470(),
       {{1, false, A + 0x2000, 8 * KB}, {255, false, A + 0x1FE000, 8 * KB}},
       {{0, true, 0, 0}},
       0},
      {"0x460", Options(0x460), {{0, false, A, 2 * KB}, {31, false, A + 0xF800, 2 * KB}}, {{32, false, 0, 0}}, 0},
      {"0x495", Options(0x495), {{0, false, A, 4 * KB}, {255, false, A + 0xFF000, 4 * KB}}, {}, 0},
  };
}

TEST(OptrFlashErase, PageEraseFollowsTheOrganisationInForce) {
  for (const Organisation &o : Organisations()) {
    SCOPED_TRACE(o.what);
    Flash f(o.options);
    f.Unlock();
    const std::uint32_t end = FlashEnd(o.options);
    for (const Page &p : o.pages) {
      SCOPED_TRACE(::testing::Message() << "PNB " << p.pnb << (p.bank2 ? " bank 2" : ""));
      // The page's first and last units and the units either side of it.
      const std::uint32_t units[] = {p.address - 8, p.address, p.address + p.size - 8, p.address + p.size};
      // Matches units by position: the middle two belong to the page and must read erased, the
      // outer two must keep their zeros.
      const bool inside[] = {false, true, true, false};
      for (std::uint32_t u : units) {
        // The unit below the very first page lies under kFlash and the one above the last page
        // starts at the end of the flash, so both are skipped.
        if (u >= kFlash && u < end) {
          ASSERT_EQ(f.Program(u, 0, 0), HW_OPTR_SR_EOP) << std::hex << u;
        }
      }
      EXPECT_EQ(f.ErasePage(p.pnb, p.bank2), HW_OPTR_SR_EOP);
      for (int k = 0; k < 4; ++k) {
        if (units[k] >= kFlash && units[k] < end) {
          EXPECT_EQ(f.Word(units[k]), inside[k] ? 0xFFFFFFFFu : 0u) << std::hex << units[k];
        }
      }
      // Adjacent pages share test units: page 255 of the 1-Mbyte 0x415 ends at 0x08080000, where
      // page 0 of bank 2 starts. Since only erased units program, the flash has to be emptied
      // before the next round.
      ASSERT_EQ(f.Start(HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2), HW_OPTR_SR_EOP);
    }
    for (const Page &p : o.missing) {
      EXPECT_EQ(f.ErasePage(p.pnb, p.bank2), HW_OPTR_SR_PGSERR) << p.pnb << (p.bank2 ? " bank 2" : "");
    }
  }
}

TEST(OptrFlashErase, MassEraseTakesTheBanksItNames) {
  for (const Organisation &o : Organisations()) {
    SCOPED_TRACE(o.what);
    struct Case {
      std::uint32_t bits;
      bool first, last;  // erased
    };
    // With two banks MER1 takes only the first half; with one bank it takes the whole flash. MER2
    // alone erases nothing in a one-bank organisation, so it is checked separately below.
    const std::vector<Case> cases =
        o.bank2 ? std::vector<Case>{{HW_OPTR_CR_MER1, true, false}, {HW_OPTR_CR_MER2, false, true},
                                    {HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2, true, true}}
                : std::vector<Case>{{HW_OPTR_CR_MER1, true, true}, {HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2, true, true}};
    const std::uint32_t last = FlashEnd(o.options) - 8;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.bits);
      // Each case gets a new board, because a case can leave one end programmed and that unit
      // would refuse to program again.
      Flash f(o.options);
      f.Unlock();
      ASSERT_EQ(f.Program(kFlash, 0, 0), HW_OPTR_SR_EOP);
      ASSERT_EQ(f.Program(last, 0, 0), HW_OPTR_SR_EOP);
      EXPECT_EQ(f.Start(c.bits), HW_OPTR_SR_EOP);
      EXPECT_EQ(f.Word(kFlash), c.first ? 0xFFFFFFFFu : 0u);
      EXPECT_EQ(f.Word(last), c.last ? 0xFFFFFFFFu : 0u);
    }
    if (!o.bank2) {
      Flash f(o.options);
      f.Unlock();
      // There are two ways to refuse MER2. The one-bank 0x415 and 0x470 raise PGSERR, while on
      // 0x460 and 0x495 the bit does not exist, so SR stays 0 with neither an error nor EOP.
      const bool noMer2 = o.options.device == 0x460 || o.options.device == 0x495;
      EXPECT_EQ(f.Start(HW_OPTR_CR_MER2), noMer2 ? 0u : HW_OPTR_SR_PGSERR)
          << "no second bank (0x460 and 0x495 have no MER2 at all: nothing starts)";
      EXPECT_EQ(f.Start(HW_OPTR_CR_MER1 | HW_OPTR_CR_PER), HW_OPTR_SR_PGSERR) << "page and mass erase at once";
    }
  }
}

TEST(OptrFlashBusy, BsyLastsTheProfilesDurationThenEop) {
  TimingProfile realistic;
  realistic.kind = TimingKind::kRealistic;
  // The variable fast is default-constructed, so the 0, 1 ms and 20 ms expected for it below are
  // the default values of FlashDurations.
  const FlashDurations fast, slow = FlashDurationsOf(realistic);
  struct Case {
    const char *what;
    std::uint16_t device;
    FlashDurations durations;
    std::uint32_t start;  // CR bits of an erase; 0: a double-word program
    std::uint64_t ns;
  };
  const Case cases[] = {
      {"fast program", 0x415, fast, 0, 0},
      {"fast page erase", 0x415, fast, HW_OPTR_CR_PER, 1 * kMs},
      {"fast bank erase", 0x470, fast, HW_OPTR_CR_MER2, 20 * kMs},
      {"realistic program", 0x460, slow, 0, 80'000},
      {"realistic page erase", 0x460, slow, HW_OPTR_CR_PER, 20 * kMs},
      {"realistic mass erase", 0x415, slow, HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2, 16'000 * kMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = Options(c.device);
    options.flashDurations = c.durations;
    Flash f(options);
    f.Unlock();
    if (c.start == 0) {
      f.Control(HW_OPTR_CR_PG);
      // A program has no start bit: the store of the second word starts it, so the busy time
      // counts from there and not from this store.
      ASSERT_TRUE(f.board.Write(kFlash, 0));
      EXPECT_EQ(f.Sr(), 0u) << "the first word only latches";
      ASSERT_TRUE(f.board.Write(kFlash + 4, 0));
    } else {
      f.Control(c.start);
      f.Control(c.start | HW_OPTR_CR_STRT);
      // STRT reads 1 while the erase runs and clears itself at the end, as the last check of the
      // loop shows.
      EXPECT_NE(f.Cr() & HW_OPTR_CR_STRT, 0u);
    }
    ExpectBusyFor(f.board.services, [&] { return f.Sr(); }, HW_OPTR_SR_BSY, HW_OPTR_SR_EOP, c.ns);
    EXPECT_EQ(f.Cr() & HW_OPTR_CR_STRT, 0u);
  }
}

// The second core of 0x495 drives the same controller through its SR and CR windows.
TEST(OptrFlashWindows, TheSecondCoresWindowsAreSrAndCr) {
  Flash f(Options(0x495));
  const std::uint32_t c2sr = HW_PELAR_FLASH_BASE + HW_PELAR_C2SR, c2cr = HW_PELAR_FLASH_BASE + HW_PELAR_C2CR;
  EXPECT_EQ(f.Word(c2cr), HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK);
  f.Unlock();
  ASSERT_TRUE(f.board.Write(c2cr, HW_OPTR_CR_PG));
  // The value written through the second window had OPTLOCK at 0, yet the bit still reads 1: a CR
  // write can close a lock but does not open it.
  EXPECT_EQ(f.Cr(), HW_OPTR_CR_OPTLOCK | HW_OPTR_CR_PG);
  ASSERT_TRUE(f.board.Write(kFlash + 0x1000, 0x01020304));
  ASSERT_TRUE(f.board.Write(kFlash + 0x1004, 0x05060708));
  EXPECT_EQ(f.WaitIdle(), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.Word(c2sr), HW_OPTR_SR_EOP);
  // Clearing EOP through the second core's window clears it in SR too. Both windows share one set
  // of flags, so either core can wipe a flag the other still waits for.
  ASSERT_TRUE(f.board.Write(c2sr, HW_OPTR_SR_EOP));
  EXPECT_EQ(f.Sr(), 0u);
  EXPECT_EQ(f.Word(kFlash + 0x1004), 0x05060708u);
}

TEST(OptrFlashOtp, DoubleWordsProgramOnceAndNoEraseReachesThem) {
  for (std::uint16_t device : {0x415, 0x470, 0x460, 0x495}) {
    SCOPED_TRACE(device);
    Flash f(Options(device));
    f.Unlock();
    const std::uint32_t last = HW_OPTR_OTP_BASE + HW_OPTR_OTP_SIZE - 8;
    EXPECT_EQ(f.Program(HW_OPTR_OTP_BASE, 0x5A5A0000, 0x0000A5A5), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Program(last, 1, 2), HW_OPTR_SR_EOP);
    // Zeros would only clear bits, but the unit is no longer erased and refuses them. The reads at
    // the end of the loop cover this attempt as well as both erases.
    EXPECT_EQ(f.Program(HW_OPTR_OTP_BASE, 0, 0), HW_OPTR_SR_PROGERR) << "once";
    EXPECT_EQ(f.Start(HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.ErasePage(0, false), HW_OPTR_SR_EOP);
    EXPECT_EQ(f.Word(HW_OPTR_OTP_BASE), 0x5A5A0000u);
    EXPECT_EQ(f.Word(HW_OPTR_OTP_BASE + 4), 0x0000A5A5u);
    EXPECT_EQ(f.Word(last + 4), 2u);
  }
}

TEST(OptrFlashFaults, EachFaultShowsAsTheProgramWouldSeeIt) {
  Flash f(Options(0x415));
  f.Unlock();

  // Parameter 0 names no particular kind of operation, so the erase started below hangs.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 0);
  f.Control(HW_OPTR_CR_PER);
  f.Control(HW_OPTR_CR_PER | HW_OPTR_CR_STRT);
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_BSY) << "stuck";
  // The bus accepts this write, but CR does not take PG while BSY is set. Code that does not wait
  // for BSY loses its setting without an error.
  ASSERT_TRUE(f.board.Write(HW_OPTR_CR, HW_OPTR_CR_PG));
  EXPECT_EQ(f.Cr() & HW_OPTR_CR_PG, 0u) << "writes wait for the end, which never comes";
  // Lifting the fault does not cancel the erase: it finishes with EOP, so PER and the flag have to
  // be cleared before the next part.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.WaitIdle(), HW_OPTR_SR_EOP);
  f.Control(0);
  f.ClearFlags();

  // Stuck for one kind of operation only (1 + FlashOperation): erases hang, programs do not.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 1 + unsigned(FlashOperation::kErase));
  EXPECT_EQ(f.Program(kFlash + 0x300, 1, 2), HW_OPTR_SR_EOP);
  f.Control(HW_OPTR_CR_PER);
  f.Control(HW_OPTR_CR_PER | HW_OPTR_CR_STRT);
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), HW_OPTR_SR_BSY);
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 1 + unsigned(FlashOperation::kErase));
  EXPECT_EQ(f.WaitIdle(), HW_OPTR_SR_EOP);
  f.Control(0);
  f.ClearFlags();

  // The address lies in the upper word of the double word at 0x100, yet the lower word stays
  // erased too: the fault fails the whole 8-byte unit.
  f.board.hardware.SetFlashFault(FlashFault::kProgramError, true, kFlash + 0x104);
  EXPECT_EQ(f.Program(kFlash + 0x100, 0x12345678, 0x9ABCDEF0), HW_OPTR_SR_PROGERR);
  EXPECT_EQ(f.Word(kFlash + 0x100), 0xFFFFFFFFu);
  EXPECT_EQ(f.Program(kFlash + 0x108, 0x12345678, 0x9ABCDEF0), HW_OPTR_SR_EOP) << "the next unit programs";

  f.board.hardware.SetFlashFault(FlashFault::kWeakCell, true, kFlash + 0x205);
  EXPECT_EQ(f.Program(kFlash + 0x200, 0x12345678, 0x9ABCDEF0), HW_OPTR_SR_EOP) << "a weak cell raises no flag";
  // Byte 0x205 is the second lowest of this word. It was written as 0xDE and reads 0xDF, so its
  // lowest bit stayed 1. With no flag raised, only reading back finds this.
  EXPECT_EQ(f.Word(kFlash + 0x204), 0x9ABCDFF0u);

  // Erase faults name pages as the program counts them: bank 2 from 256.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, true, 256);
  // Page 256 starts 256 * 2 KB = 0x80000 into the flash, which the registers name as PNB 0 with
  // BKER set. The zeros stored here tell a page that was kept from one that was erased.
  ASSERT_EQ(f.Program(kFlash + 0x80000, 0, 0), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.ErasePage(0, true), HW_OPTR_SR_OPERR);
  EXPECT_EQ(f.Word(kFlash + 0x80000), 0u) << "the page kept its content";
  EXPECT_EQ(f.ErasePage(0, false), HW_OPTR_SR_EOP) << "other pages erase";
  EXPECT_EQ(f.Start(HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2), HW_OPTR_SR_OPERR)
      << "a bank erase leaves the failing page";
  EXPECT_EQ(f.Word(kFlash + 0x80000), 0u);
  EXPECT_EQ(f.Word(kFlash + 0x108), 0xFFFFFFFFu);
  // The fault is cleared for the page it was set on, and the same erase that failed before now
  // succeeds.
  f.board.hardware.SetFlashFault(FlashFault::kEraseError, false, 256);
  EXPECT_EQ(f.ErasePage(0, true), HW_OPTR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 0x80000), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sim
