// The half-word and flash-page groups' options as the option-byte engine drives them: unlock,
// erase, program half-word by half-word, the load by the group's own event, OBR and WRPR read
// back; then what the loaded values do: read-out protection, its regression, level 2 and write
// protection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "tests/sim/board/debug_port.h"
#include "tests/sim/board/flash_busy_check.h"
#include "tests/sim/board/halfword_rig.h"

namespace sim {
namespace {

using namespace halfwordtest;

// Drives the option bytes of six simulated devices through their flash registers, checking both
// the memory area that holds them and the OBR and WRPR values loaded from it. A row of kGroups
// says where a device differs, and OptionRig turns that row into register sequences on top of the
// Flash rig. The order matters: flash unlock, option unlock, erase, program, load, and then a
// fresh Unlock before the flash is programmed again. Programmed bytes stay pending until the load,
// so tests compare the registers before and after it. Most tests move board time by hand, while
// the debug-port test polls and sleeps in real time.
constexpr unsigned kRdp = 0, kUser = 1, kData0 = 2, kData1 = 3, kWrp0 = 4;
constexpr std::uint32_t kOptwre = HW_HALFWORD_CR_OPTWRE, kEop = HW_HALFWORD_SR_EOP, kBsy = HW_HALFWORD_SR_BSY;

struct Group {
  const char *name;
  Device device;
  // Half-word i lies at options + 2 * i, so kWrp0 + 3 is index 7, at offset 14.
  std::uint32_t options;        // the eight option half-words
  // Differs between groups: 0xA5 is level 0 on 0x410 but loads as level 1 on 0x440, and 0xAA the
  // other way round.
  std::uint8_t level0;          // the read-protection byte of level 0
  bool loadsAtReset;            // else only at power-on and OBL_LAUNCH
  // Also selects the erase duration the first test expects: halfwordOptionEraseNs when true,
  // pageOptionEraseNs when false.
  bool userAndData;             // else those half-words are reserved
  std::uint32_t systemMemory;   // an address of system memory; 0: none
};

const Group kGroups[] = {
    {"0x410", kDevice410, HW_HALFWORD_OPTION_BASE, 0xA5, true, true, 0x1FFFF7F0},
    {"0x430", kDevice430, HW_HALFWORD_OPTION_BASE, 0xA5, true, true, 0x1FFFF7F0},
    {"0x422", kDevice422, HW_HALFWORD_OPTION_BASE, 0xAA, false, true, 0x1FFFF7F0},
    {"0x440", kDevice440, HW_HALFWORD_OPTION_BASE, 0xAA, false, true, 0x1FFFF7F0},
    {"0x9A8", kDevice9A8, HW_FLASHPAGE_OPTION_BASE, 0xA5, true, false, 0},
    {"0x9B0", kDevice9B0, HW_FLASHPAGE_OPTION_BASE, 0xA5, true, false, 0},
};

// The id must be one of the table's: an unknown one yields the first row, 0x410, with no failure
// reported. The reference points into the static table, so a rig may keep it.
const Group &GroupOf(std::uint16_t id) {
  for (const Group &g : kGroups) {
    if (g.device.id == id) return g;
  }
  return kGroups[0];
}

// A programmed half-word: the value byte and the complement the controller adds.
constexpr std::uint32_t Paired(std::uint8_t value) { return std::uint32_t(std::uint8_t(~value)) << 8 | value; }

// Adds the option sequences to Flash. The helpers that use ASSERT return void, as gtest requires,
// and a failed ASSERT leaves just that helper; the calling test runs on.
class OptionRig : public Flash {
 public:
  explicit OptionRig(const Group &g) : Flash(g.device), group(g) {}
  OptionRig(const Group &g, const BoardOptions &options) : Flash(g.device, options), group(g) {}

  // The flash keys come first, then the same two keys to OPTKEYR; OPTWRE reading as 1 proves they
  // were taken. Some tests have called Unlock already, so the flash keys may reach a controller
  // that is open.
  void UnlockOptions() {
    Unlock();
    ASSERT_TRUE(OptionKey(HW_FLASH_KEY1));
    ASSERT_TRUE(OptionKey(HW_FLASH_KEY2));
    ASSERT_NE(Cr() & kOptwre, 0u);
  }
  // OPTER, then OPTER with STRT, as the engine writes them.
  void StartOptionErase() {
    // Both values carry OPTWRE because CR is written whole: a 0 in that bit would give up the
    // option unlock.
    Control(kOptwre | HW_HALFWORD_CR_OPTER);
    Control(kOptwre | HW_HALFWORD_CR_OPTER | HW_HALFWORD_CR_STRT);
  }
  // Returns the status read before the flags are cleared, so a good erase gives exactly EOP and
  // the next operation starts from clean flags. OPTWRE stays set for the programming that follows.
  // The read-protection half-word is erased too; unless it is programmed again, the next load
  // gives level 1.
  std::uint32_t EraseOptions() {
    StartOptionErase();
    const std::uint32_t sr = WaitIdle();
    Control(kOptwre);
    ClearFlags();
    return sr;
  }
  // Returns with the operation still running and OPTPG set, which lets a test watch BSY;
  // ProgramOption is the variant that waits. Just the low byte of value counts, as the controller
  // forms the upper one: storing 0xFFA5 leaves 0x5AA5.
  void StoreOption(unsigned index, std::uint32_t value) {
    Control(kOptwre | HW_HALFWORD_CR_OPTPG);
    ASSERT_TRUE(board.Write(group.options + 2 * index, value, 0, 2)) << "errors are flags, not bus errors";
  }
  // One half-word with OPTPG as the option routine programs it; the status after BSY clears.
  std::uint32_t ProgramOption(unsigned index, std::uint32_t value) {
    // StoreOption sets OPTPG and stores; the status is kept before OPTPG is dropped and the flags
    // cleared, so an error such as PGERR reaches the caller and does not leak into the next call.
    StoreOption(index, value);
    const std::uint32_t sr = WaitIdle();
    Control(kOptwre);
    ClearFlags();
    return sr;
  }
  // Erases the options, then programs the value bytes given by half-word index.
  void WriteOptions(std::initializer_list<std::pair<unsigned, std::uint8_t>> values) {
    // Half-words not listed stay erased at 0xFFFF. Leaving out kRdp is how a test gets an erased
    // read-protection byte.
    UnlockOptions();
    ASSERT_EQ(EraseOptions(), kEop);
    for (auto [index, value] : values) ASSERT_EQ(ProgramOption(index, value), kEop) << index;
  }
  // The group's own load: a system reset, or OBL_LAUNCH and the option-reload reset the board
  // performs when asked.
  void Load() {
    if (group.loadsAtReset) {
      board.hardware.SystemReset();
    } else {
      // OBL_LAUNCH just raises a request with the board services. The counter proves the request
      // arrived, and the rig then performs the reset itself, naming the option reload as its
      // cause.
      const int before = board.services.optionReloads;
      Unlock();
      Control(HW_HALFWORD_CR_OBL_LAUNCH);
      ASSERT_EQ(board.services.optionReloads, before + 1) << "OBL_LAUNCH asks the board";
      board.hardware.SystemReset(ResetCause::kOptionReload);
    }
    // The flash-page controller answers only with its enable bit set, so it is set again after the
    // reset, before a test reads OBR or WRPR.
    Enable();
  }
  // Reads the option memory, which shows a programmed value at once; OBR and WRPR show it after
  // the load.
  std::uint32_t Option(unsigned index) { return Half(group.options + 2 * index); }
  int Level() const { return board.hardware.ProtectionLevel(); }
  // Tells whether the bus answers the read at all; the value is dropped. Half would record a test
  // failure on a refused read.
  bool Readable(std::uint32_t address) {
    std::uint32_t value = 0;
    return board.Read(address, value);
  }

  // A reference, so the row must outlive the rig; the rows of kGroups do.
  const Group &group;
};

TEST(HalfWordOptions, TheEngineSequenceProgramsTheHalfWordsAndTheGroupsOwnLoadShowsThem) {
  struct Case {
    std::uint16_t device;
    // 0x410 and 0x430 place user at bit 2, data0 at bit 10 and data1 at bit 18: 0x18 + 0x4800 +
    // 0xD00000 = 0x00D04818. 0x422 and 0x440 place them at bits 8, 16 and 24: 0x34120600. The low
    // bits stay 0 because level 0 is programmed.
    std::uint32_t obr;  // after the load
  };
  // user 0x06, data0 0x12, data1 0x34 where the group has them; WRP 0xFE 0xFF 0x7F 0xFF.
  const Case cases[] = {
      {0x410, 0x06 << 2 | 0x12 << 10 | 0x34 << 18}, {0x430, 0x06 << 2 | 0x12 << 10 | 0x34 << 18},
      {0x422, 0x06 << 8 | 0x12 << 16 | 0x34u << 24}, {0x440, 0x06 << 8 | 0x12 << 16 | 0x34u << 24},
      {0x9A8, 0},                                    {0x9B0, 0},
  };
  const FlashDurations durations;
  for (const Case &c : cases) {
    const Group &g = GroupOf(c.device);
    SCOPED_TRACE(g.name);
    OptionRig f(g);
    // Taken before anything is written, to show later that erasing and programming leave the
    // loaded registers alone.
    const std::uint32_t obr = f.Reg(HW_HALFWORD_OBR), wrpr = f.Reg(HW_HALFWORD_WRPR);
    EXPECT_EQ(f.Option(kRdp), Paired(g.level0)) << "factory level 0";

    // Without the option keys OPTER and OPTPG do not take.
    f.Unlock();
    f.Control(HW_HALFWORD_CR_OPTER);
    f.Control(HW_HALFWORD_CR_OPTER | HW_HALFWORD_CR_STRT);
    // Neither BSY nor EOP: no erase began. CR reading 0 shows that OPTER was not kept, although
    // LOCK is open.
    EXPECT_EQ(f.Sr(), 0u);
    EXPECT_EQ(f.Cr(), 0u);
    f.Control(HW_HALFWORD_CR_OPTPG);
    ASSERT_TRUE(f.board.Write(g.options + 2 * kWrp0, 0x00, 0, 2));
    // With OPTPG refused, the store finds no programming mode selected and is flagged, while the
    // bus write itself succeeds.
    EXPECT_EQ(f.Sr(), HW_HALFWORD_SR_PGERR);
    f.ClearFlags();
    EXPECT_EQ(f.Option(kRdp), Paired(g.level0));
    EXPECT_EQ(f.Option(kWrp0), Paired(0xFF));

    f.UnlockOptions();
    f.StartOptionErase();
    const std::uint64_t eraseNs = g.userAndData ? durations.halfwordOptionEraseNs : durations.pageOptionEraseNs;
    ExpectBusyFor(f.board.services, [&] { return f.Sr(); }, kBsy, kEop, eraseNs);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(f.Option(i), 0xFFFFu) << i;
    f.Control(kOptwre);
    f.ClearFlags();

    f.StoreOption(kRdp, 0xFF00 | g.level0);  // the complement comes from the controller, whatever is stored
    ExpectBusyFor(f.board.services, [&] { return f.Sr(); }, kBsy, kEop, durations.halfwordOptionProgramNs);
    f.ClearFlags();
    EXPECT_EQ(f.Option(kRdp), Paired(g.level0)) << "memory shows it at once";
    if (g.userAndData) {
      // The list's element type is deduced from the first entry, the only one spelled std::pair;
      // the braced ones convert to it.
      for (auto [index, value] : {std::pair{kUser, 0x06}, {kData0, 0x12}, {kData1, 0x34}}) {
        EXPECT_EQ(f.ProgramOption(index, value), kEop);
      }
    }
    // The 0xFF bytes are programmed on purpose: such a half-word reads 0x00FF, not the erased
    // 0xFFFF, which gives the second attempt on kWrp0 + 1 something to be refused for.
    for (auto [index, value] : {std::pair{kWrp0, 0xFE}, {kWrp0 + 1, 0xFF}, {kWrp0 + 2, 0x7F}, {kWrp0 + 3, 0xFF}}) {
      EXPECT_EQ(f.ProgramOption(index, value), kEop);
    }
    EXPECT_EQ(f.Option(kWrp0 + 2), Paired(0x7F));
    EXPECT_EQ(f.ProgramOption(kWrp0 + 1, 0x00), HW_HALFWORD_SR_PGERR) << "a programmed half-word";
    EXPECT_EQ(f.Option(kWrp0 + 1), Paired(0xFF)) << "keeps what it held";
    EXPECT_EQ(f.Reg(HW_HALFWORD_OBR), obr) << "nothing loads before the group's event";
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), wrpr);
    if (!g.loadsAtReset) {
      f.board.hardware.SystemReset();
      f.Enable();
      EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), wrpr) << "a system reset does not load subgroups 0 and 3";
    }

    f.Load();
    EXPECT_EQ(f.Reg(HW_HALFWORD_OBR), c.obr);
    // The WRP bytes fill the register from the low end: 0xFE in bits 7:0, 0xFF in 15:8, 0x7F in
    // 23:16 and 0xFF in 31:24.
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), 0xFF7FFFFEu);
    EXPECT_EQ(f.Level(), 0);
  }
}

TEST(HalfWordOptions, TheReadProtectionByteLoadsAsItsLevelAndAnErasedOneAsLevelOne) {
  struct Case {
    std::uint16_t device;
    std::uint8_t rdp;
    bool erased;  // the half-word left erased rather than programmed
    int level;
    // Bit 0 is OPTERR. On 0x422 and 0x440 bits 2:1 hold the level: 01 for level 1 and 11 for level
    // 2, so 0b010 and 0b110. On 0x410 the same 0b110 means level 1, as bit 1 is the protection and
    // bit 2 comes from the user byte 0xFF. An erased byte adds OPTERR: 0b011.
    std::uint32_t obrLow;  // OBR bits 2:0 (RDPRT and OPTERR)
  };
  // Subgroup 1 shows the user byte's watchdog bit at bit 2.
  const Case cases[] = {
      {0x410, 0x00, false, 1, 0b110}, {0x410, 0xCC, false, 1, 0b110}, {0x410, 0xAA, false, 1, 0b110},
      {0x422, 0xCC, false, 2, 0b110}, {0x440, 0x00, false, 1, 0b010}, {0x440, 0xA5, false, 1, 0b010},
      {0x440, 0xFF, true, 1, 0b011},  {0x9A8, 0xAA, false, 1, 0b010}, {0x9B0, 0xFF, true, 1, 0b011},
  };
  for (const Case &c : cases) {
    const Group &g = GroupOf(c.device);
    SCOPED_TRACE(::testing::Message() << g.name << " RDP " << std::hex << int(c.rdp));
    OptionRig f(g);
    if (c.erased) {
      // Everything but the read-protection half-word is programmed, so a set OPTERR can come from
      // that one alone.
      f.WriteOptions({{kUser, 0xFF}, {kData0, 0xFF}, {kData1, 0xFF}, {kWrp0, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}});
    } else {
      f.WriteOptions({{kRdp, c.rdp}, {kUser, 0xFF}, {kData0, 0xFF}, {kData1, 0xFF}, {kWrp0, 0xFF}, {5, 0xFF},
                      {6, 0xFF}, {7, 0xFF}});
    }
    EXPECT_EQ(f.Level(), 0) << "until the load";
    f.Load();
    EXPECT_EQ(f.Level(), c.level);
    EXPECT_EQ(f.Reg(HW_HALFWORD_OBR) & 7u, c.obrLow);
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), 0xFFFFFFFFu);
  }
}

TEST(HalfWordOptions, LevelOneClosesTheFlashAfterAnIntrusionAndItsRegressionErasesIt) {
  for (const Group &g : kGroups) {
    SCOPED_TRACE(g.name);
    OptionRig f(g);
    const std::uint32_t page = g.device.pageSize;
    // The first half-word of page 1. The same cell appears in the boot alias at plain address
    // page, without the flash base.
    const std::uint32_t mark = kFlash + page;
    f.Unlock();
    ASSERT_EQ(f.Program(mark, 0x1234), kEop);
    f.WriteOptions({{kRdp, 0x00}, {kWrp0, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}});
    f.Load();
    ASSERT_EQ(f.Level(), 1);

    EXPECT_FALSE(f.Readable(mark));
    EXPECT_FALSE(f.Readable(page)) << "the boot alias";
    EXPECT_TRUE(f.Readable(g.options));
    if (g.systemMemory != 0) {
      EXPECT_TRUE(f.Readable(g.systemMemory));
    }
    EXPECT_TRUE(f.Readable(g.device.base + HW_HALFWORD_OBR));
    // The fake's intrusion flag has to be set for the refusals above. It is cleared here and again
    // further down so that the test itself can read the flash, and set again before each protected
    // step.
    f.board.services.intrusion = false;
    EXPECT_TRUE(f.Readable(mark)) << "without an intrusion the flash reads";
    f.board.services.intrusion = true;

    f.Unlock();
    EXPECT_EQ(f.Program(mark + 2, 0x0000), HW_HALFWORD_SR_WRPRTERR);
    EXPECT_EQ(f.ErasePage(mark), HW_HALFWORD_SR_WRPRTERR);
    EXPECT_EQ(f.Start(HW_HALFWORD_CR_MER), HW_HALFWORD_SR_WRPRTERR);
    f.board.services.intrusion = false;
    EXPECT_EQ(f.Half(mark), 0x1234u) << "nothing changed";
    EXPECT_EQ(f.Half(mark + 2), 0xFFFFu);
    f.board.services.intrusion = true;

    // The level-0 byte: the flash is erased within the programming's busy time, which is longer.
    f.UnlockOptions();
    ASSERT_EQ(f.EraseOptions(), kEop);
    // StoreOption rather than ProgramOption, because the busy phase must still be running when the
    // time is moved on. The write-protection half-words stay erased, and the last program of the
    // loop shows that they protect nothing then.
    f.StoreOption(kRdp, g.level0);
    f.board.services.Advance(4 * kMs);
    EXPECT_EQ(f.Sr(), kBsy);
    EXPECT_EQ(f.WaitIdle(), kEop) << "and reports no error";
    f.Load();
    EXPECT_EQ(f.Level(), 0);
    EXPECT_EQ(f.Half(mark), 0xFFFFu);
    f.Unlock();
    EXPECT_EQ(f.Program(mark, 0x5678), kEop) << "the flash programs again";
  }
}

TEST(HalfWordOptions, AProtectedPageRefusesProgramAndEraseAndSoDoesAMassErase) {
  struct Case {
    std::uint16_t device;
    unsigned wrpIndex;  // 0-3
    std::uint8_t wrp;
    // The first and last page of the range the cleared bit covers. With 1 KB pages a bit stands
    // for four pages, so bit 8 starts at page 32; with 2 KB pages it stands for two, and bit 31
    // takes everything from page 62 up.
    std::uint32_t protectedPages[2];
    // The page next to the protected range, so a boundary that is off by one shows.
    std::uint32_t freePage;
  };
  const Case cases[] = {
      {0x410, 0, 0xFD, {4, 7}, 8},    // bit 1: pages 4-7
      {0x440, 0, 0xFE, {0, 3}, 4},    // bit 0: pages 0-3
      {0x422, 3, 0x7F, {62, 127}, 61},  // bit 31: pages 62-127 after the split page
      {0x430, 3, 0x7F, {62, 255}, 61},  // bit 31: pages 62 up, into the second bank
      {0x9A8, 1, 0xFE, {32, 35}, 36},  // bit 8: pages 32-35
      {0x9B0, 3, 0x7F, {62, 127}, 61},
  };
  for (const Case &c : cases) {
    const Group &g = GroupOf(c.device);
    SCOPED_TRACE(g.name);
    OptionRig f(g);
    const std::uint32_t page = g.device.pageSize;
    f.Unlock();
    for (std::uint32_t p : {c.protectedPages[0], c.protectedPages[1], c.freePage}) {
      ASSERT_EQ(f.Program(kFlash + p * page, 0x1234), kEop) << p;
    }
    // The level-0 byte has to go back in after the erase: at level 1 the flash would refuse
    // programs and erases with the same WRPRTERR, and the reads below would fail.
    f.WriteOptions({{kRdp, g.level0}, {kWrp0 + c.wrpIndex, c.wrp}});
    f.Load();
    EXPECT_EQ((f.Reg(HW_HALFWORD_WRPR) >> (8 * c.wrpIndex)) & 0xFF, c.wrp);
    f.Unlock();
    for (std::uint32_t p : c.protectedPages) {
      SCOPED_TRACE(p);
      // Six bytes into the page: AR selects the page that contains the address. For page 4 of
      // 0x410 this is 0x08001006.
      EXPECT_EQ(f.ErasePage(kFlash + p * page + 6), HW_HALFWORD_SR_WRPRTERR);
      // Aims at a half-word that is still erased, so the refusal comes from the protection and not
      // from the cell being programmed already.
      EXPECT_EQ(f.Program(kFlash + p * page + 2, 0x0000), HW_HALFWORD_SR_WRPRTERR);
      EXPECT_EQ(f.Half(kFlash + p * page), 0x1234u);
      EXPECT_EQ(f.Half(kFlash + p * page + 2), 0xFFFFu);
    }
    EXPECT_EQ(f.Start(HW_HALFWORD_CR_MER), HW_HALFWORD_SR_WRPRTERR);
    EXPECT_EQ(f.Half(kFlash + c.freePage * page), 0x1234u) << "a refused mass erase erases nothing";
    EXPECT_EQ(f.ErasePage(kFlash + c.freePage * page), kEop);
    EXPECT_EQ(f.Half(kFlash + c.freePage * page), 0xFFFFu);
    EXPECT_EQ(f.Program(kFlash + (c.freePage + 1) * page - 2, 0x4321), kEop) << "the free page's last half-word";
  }

  // 0x430's second bank lies under bit 31: its own mass erase is refused too.
  OptionRig f(GroupOf(0x430));
  f.WriteOptions({{kRdp, 0xA5}, {kWrp0 + 3, 0x7F}});
  f.Load();
  // The second bank has its own key, control and status registers. The rig's helpers write
  // relative to base, the first bank, so the sequence is spelled out here.
  const std::uint32_t bank2 = f.base + HW_HALFWORD_BANK2_OFFSET;
  ASSERT_TRUE(f.board.Write(bank2 + HW_HALFWORD_KEYR, HW_FLASH_KEY1));
  ASSERT_TRUE(f.board.Write(bank2 + HW_HALFWORD_KEYR, HW_FLASH_KEY2));
  ASSERT_TRUE(f.board.Write(bank2 + HW_HALFWORD_CR, HW_HALFWORD_CR_MER));
  ASSERT_TRUE(f.board.Write(bank2 + HW_HALFWORD_CR, HW_HALFWORD_CR_MER | HW_HALFWORD_CR_STRT));
  // Read at once, with no board time passing: a refused erase raises its flag without a busy
  // phase.
  EXPECT_EQ(f.board.Read(bank2 + HW_HALFWORD_SR), HW_HALFWORD_SR_WRPRTERR);
}

TEST(HalfWordOptions, AStuckOptionEraseStaysBusyWhileProgramsDoNot) {
  OptionRig f(GroupOf(0x422));
  // The last argument limits the fault to one kind of operation, given as its enum value plus one;
  // here option operations alone hang.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 1 + std::uint32_t(FlashOperation::kOption));
  f.Unlock();
  EXPECT_EQ(f.Program(kFlash, 0x1234), kEop) << "a flash program is not an option operation";
  f.UnlockOptions();
  f.StartOptionErase();
  // One hour of board time: 3,600,000 ms at 1,000,000 ns each.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), kBsy);
  ASSERT_TRUE(f.board.Write(f.base + HW_HALFWORD_CR, kOptwre | HW_HALFWORD_CR_OPTPG));
  EXPECT_EQ(f.Cr() & HW_HALFWORD_CR_OPTPG, 0u) << "writes wait for the end, which never comes";
  // Lifting the fault lets the erase already begun finish, so WaitIdle ends with EOP.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  EXPECT_EQ(f.WaitIdle(), kEop);
}

// Through the whole board and its debug port: OBL_LAUNCH on subgroup 0 reloads the options by the
// option-reload reset, which drops the SWD link; after entering debug again the erased options
// show as level 1 and the flash faults.
TEST(HalfWordOptions, OblLaunchReloadsTheOptionsAndDropsTheSwdLink) {
  BoardOptions options;
  options.device = 0x440;
  options.preset = "blank";
  Board board(options);
  auto write = [&](std::uint32_t address, std::uint32_t value) { return debugport::Write(board, address, value); };
  auto read = [&](std::uint32_t address, std::uint32_t &value) { return debugport::Read(board, address, value); };
  const std::uint32_t regs = HW_HALFWORD_FLASH_BASE;
  std::uint32_t value = 0;
  ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
  for (std::uint32_t keyRegister : {HW_HALFWORD_KEYR, HW_HALFWORD_OPTKEYR}) {
    for (std::uint32_t key : {HW_FLASH_KEY1, HW_FLASH_KEY2}) {
      ASSERT_EQ(write(regs + keyRegister, key), DebugResult::kOk);
    }
  }
  ASSERT_EQ(write(regs + HW_HALFWORD_CR, kOptwre | HW_HALFWORD_CR_OPTER), DebugResult::kOk);
  ASSERT_EQ(write(regs + HW_HALFWORD_CR, kOptwre | HW_HALFWORD_CR_OPTER | HW_HALFWORD_CR_STRT), DebugResult::kOk);
  // Starts as busy so that the loop reads SR at least once.
  value = kBsy;
  for (int i = 0; i < 100'000 && (value & kBsy); ++i) ASSERT_EQ(read(regs + HW_HALFWORD_SR, value), DebugResult::kOk);
  ASSERT_EQ(read(HW_HALFWORD_OPTION_BASE, value), DebugResult::kOk);
  // A 32-bit read covers two half-words, read protection and user, both erased.
  EXPECT_EQ(value, 0xFFFFFFFFu);
  ASSERT_EQ(read(regs + HW_HALFWORD_OBR, value), DebugResult::kOk);
  EXPECT_EQ(value & 7u, 0u) << "still level 0";

  ASSERT_EQ(write(regs + HW_HALFWORD_CR, HW_HALFWORD_CR_OBL_LAUNCH), DebugResult::kOk);
  DebugResult result = DebugResult::kOk;
  // The reset does not follow the write at once, so reads may still succeed for a while; the loop
  // polls until one fails, for at most 1000 tries.
  for (int i = 0; i < 1000 && result == DebugResult::kOk; ++i) {
    result = read(regs + HW_HALFWORD_OBR, value);
    if (result == DebugResult::kOk) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, DebugResult::kNoAnswer) << "the SWD link is lost";
  ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
  // The system bus answers once the reset phase is over.
  for (int i = 0; i < 1000 && read(regs + HW_HALFWORD_OBR, value) != DebugResult::kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(read(regs + HW_HALFWORD_OBR, value), DebugResult::kOk);
  EXPECT_EQ(value & 7u, 0b011u) << "erased: OPTERR and level 1";
  // Level 1 closes the flash to the connected debugger, while the option area below still reads.
  EXPECT_EQ(read(kFlash, value), DebugResult::kFault);
  EXPECT_EQ(read(HW_HALFWORD_OPTION_BASE, value), DebugResult::kOk);
}

TEST(HalfWordOptions, AFreshBoardStartsWithTheConfiguredOptions) {
  using Options = std::map<std::string, std::uint32_t>;
  struct Case {
    std::uint16_t device;
    Options options;
    // For 0x410 the data bytes give 0x03FFFC00, the user byte 0x3C, as bits 9:6 read 0, and level
    // 1 adds 0x2: 0x03FFFC3E. A set bit in "wrp" means protected, so WRPR holds the complement:
    // 0x5 gives 0xFFFFFFFA. A "raw." entry wins over the named one, as with 0x440, where raw.OBR
    // turns "rdp" 1 into level 0, and its register name may be in any case.
    std::uint32_t obr, wrpr;
    int level;
  };
  // The factory user and data bytes are 0xFF.
  const Case cases[] = {
      {0x410, {{"rdp", 1}, {"wrp", 0x5}}, 0x03FFFC3E, 0xFFFFFFFA, 1},
      {0x430, {{"wrp", 1u << 31}, {"raw.obr", 0x12 << 10 | 0x34 << 18 | 0x7 << 2}}, 0x00D0481C, 0x7FFFFFFF, 0},
      {0x422, {{"rdp", 2}, {"wrp", 0x1}, {"raw.WRPR", 0xFFFF00FF}}, 0xFFFFFF06, 0xFFFF00FF, 2},
      {0x440, {{"rdp", 1}, {"wrp", 1u << 15}, {"raw.OBR", 0x12345600}}, 0x12345600, 0xFFFF7FFF, 0},
      {0x9A8, {{"rdp", 1}, {"wrp", 1u << 31}}, 0x2, 0x7FFFFFFF, 1},
      {0x9B0, {{"raw.Obr", 0x2}, {"raw.wrpr", 0xFFFFFFF0}}, 0x2, 0xFFFFFFF0, 1},
  };
  for (const Case &c : cases) {
    const Group &g = GroupOf(c.device);
    SCOPED_TRACE(g.name);
    BoardOptions options = TestBoard::Options(c.device);
    options.startOptions = c.options;
    OptionRig f(g, options);
    ASSERT_EQ(f.board.hardware.Problem(), "");
    EXPECT_EQ(f.Reg(HW_HALFWORD_OBR), c.obr);
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), c.wrpr);
    EXPECT_EQ(f.Level(), c.level);
    // The low byte of WRPR is the first WRP half-word's value: 0xFFFFFFFA gives 0xFA, stored as
    // 0x05FA.
    EXPECT_EQ(f.Option(kWrp0), Paired(std::uint8_t(c.wrpr))) << "programmed with its complement";
    f.Load();
    EXPECT_EQ(f.Reg(HW_HALFWORD_WRPR), c.wrpr) << "the group's own load finds them";
  }

  struct Bad {
    std::uint16_t device;
    Options options;
  };
  // Level 2 is refused on 0x410 and 0x9A8, and level 3 on 0x440. 0x440 has 64 pages at four per
  // bit, so bit 16 of "wrp" covers nothing. OBR 0x4 on 0x422 would put 10 in the level bits, which
  // matches no level.
  const Bad bad[] = {
      {0x410, {{"rdp", 2}}},           {0x9A8, {{"rdp", 2}}},          {0x440, {{"rdp", 3}}},
      {0x440, {{"wrp", 1u << 16}}},    {0x410, {{"raw.OPTCR", 0}}},    {0x422, {{"bor", 1}}},
      {0x422, {{"raw.OBR", 0x4}}},     {0x410, {{"raw.OBR", 0x1}}},    {0x9A8, {{"raw.OBR", 0x4}}},
  };
  for (const Bad &b : bad) {
    BoardOptions options = TestBoard::Options(b.device);
    options.startOptions = b.options;
    TestBoard board(options);
    // Refused options do not stop construction; the board reports them as a non-empty Problem
    // text.
    EXPECT_NE(board.hardware.Problem(), "") << std::hex << b.device << " " << b.options.begin()->first;
  }
}

TEST(HalfWordOptions, TheOptionWordsShowWhatTheNextLoadMakesOfTheOptionArea) {
  OptionRig f(GroupOf(0x440));
  f.WriteOptions({{kRdp, 0xAA}, {kUser, 0xFF}, {kData0, 0xFF}, {kData1, 0xFF}, {kWrp0, 0xFE}, {5, 0xFF},
                  {6, 0xFF}, {7, 0xFF}});
  const auto words = f.board.hardware.OptionWords();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].name, "OBR");
  EXPECT_EQ(words[0].loaded, 0xFFFFFF00u);
  // Equal to the loaded word because the user and data bytes were rewritten with their factory
  // 0xFF; the one real change is in WRP, so only WRPR differs below.
  EXPECT_EQ(words[0].pending, 0xFFFFFF00u);
  EXPECT_EQ(words[1].name, "WRPR");
  EXPECT_EQ(words[1].loaded, 0xFFFFFFFFu) << "nothing loads before the group's event";
  EXPECT_EQ(words[1].pending, 0xFFFFFFFEu);
  f.Load();
  // Asked for anew, since words holds the state from before the load.
  EXPECT_EQ(f.board.hardware.OptionWords()[1].loaded, 0xFFFFFFFEu);
}

}  // namespace
}  // namespace sim
