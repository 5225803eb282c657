// The PECR group's option words as the option-byte engine drives them: unlock, write a word, wait
// for BSY, read it back, OBL_LAUNCH, read the loaded registers; then what the loaded words do:
// read-out protection, its regression after the reload, level 2, write protection and the
// proprietary sectors of WPRMOD.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "tests/sim/board/debug_port.h"
#include "tests/sim/board/pecr_rig.h"

namespace sim {
namespace {

using namespace pecrtest;

// Programs option words, reloads them and checks the effects on registers, protection level and
// access to the memories. A programmed word sits in option memory without effect until an option
// reload copies it into the registers, so the tests check the state before and after that step.
// OptionRig supplies the two halves, ProgramWord for the store and Reload for the load, both of
// which open the locks first because a reload leaves them closed. Most tests use that rig; one
// goes through a complete board and its SWD link to see what the reload does to a debugger.
constexpr std::uint32_t kRdpWord = HW_PECR_OPTION_RDP;
constexpr std::uint32_t kSystemMemory = 0x1FF00000;

// Adds the option-byte steps to the flash rig. The helpers use gtest assertions, and a failed
// ASSERT leaves only the helper it stands in, so the calling test runs on with the failure
// recorded.
class OptionRig : public Flash {
 public:
  using Flash::Flash;

  // All three locks; keys written to an open lock change nothing.
  void UnlockOptions() {
    // PECR has to be opened first, because the keys for the other two locks are ignored while it
    // is closed.
    for (std::uint32_t key : {HW_FLASH_PEKEY1, HW_FLASH_PEKEY2}) ASSERT_TRUE(SetReg(HW_PECR_PEKEYR, key));
    for (std::uint32_t key : {HW_FLASH_PRGKEY1, HW_FLASH_PRGKEY2}) ASSERT_TRUE(SetReg(HW_PECR_PRGKEYR, key));
    for (std::uint32_t key : {HW_FLASH_PE_OPTKEY1, HW_FLASH_PE_OPTKEY2}) ASSERT_TRUE(SetReg(HW_PECR_OPTKEYR, key));
    ASSERT_EQ(Pecr(), 0u);
  }
  // The engine's sequence for one word: unlock, wait for BSY, write, wait for BSY; the status.
  std::uint32_t ProgramWord(std::uint32_t address, std::uint32_t word) {
    UnlockOptions();
    // This wait matters when an earlier operation is still running, since a store made during BSY
    // is dropped without a bus error.
    Done();
    EXPECT_TRUE(board.Write(address, word));
    return Done();
  }
  // PECR |= OBL_LAUNCH, and the option-reload reset the board makes of it.
  void Reload() {
    // The rig only counts the reload request, so the helper checks that the count rose by exactly
    // one and then performs the reset itself. The locks must be open before that, because
    // OBL_LAUNCH has no effect behind OPTLOCK. The reset cause matters too: a plain system reset
    // loads no option words.
    const int before = board.services.optionReloads;
    UnlockOptions();
    Control(Pecr() | HW_PECR_PECR_OBL_LAUNCH);
    ASSERT_EQ(board.services.optionReloads, before + 1);
    board.hardware.SystemReset(ResetCause::kOptionReload);
  }
  int Level() const { return board.hardware.ProtectionLevel(); }
  bool Blocked(std::uint32_t address) const { return board.hardware.ReadBlocked(address, 4); }
  // The EEPROM lies above program memory, so one comparison picks the mode bits. A program memory
  // word must be erased beforehand, or the store ends in an error and not EOP.
  void Fill(std::uint32_t address, std::uint32_t value = 0x12345678) {
    Unlock();
    EXPECT_EQ(Store(address >= kEeprom ? HW_PECR_PECR_DATA : 0, address, value), HW_PECR_SR_EOP);
  }
};

TEST(PecrOptions, AWordProgramsWithBsyAndLoadsIntoItsRegisterAtObl) {
  struct Case {
    std::uint16_t device;
    std::uint32_t address, low;
    std::uint32_t reg, loaded;
  };
  // Option words come in pairs, the first filling the lower half of a register and the second the
  // upper. Offset 0x14 from WRP1 is the third pair plus 4, so 0x8000 there loads as 0x80000000 in
  // WRPROT3. In the same way the user word 0x0071 turns OPTR into 0x007100AA.
  const Case cases[] = {
      {0x417, HW_PECR_OPTION_USER, 0x0071, HW_PECR_OPTR, 0x0071u << 16 | 0xAA},
      {0x417, kRdpWord, 0x01AA, HW_PECR_OPTR, 0x0070u << 16 | 0x1AA},
      {0x417, HW_PECR_OPTION_WRP1 + 4, 0x8001, HW_PECR_WRPROT1, 0x80010000},
      {0x436, HW_PECR_OPTION_WRP1, 0x0003, HW_PECR_WRPROT1, 0x00000003},
      {0x436, HW_PECR_OPTION_WRP1 + 8, 0x0005, HW_PECR_WRPROT2, 0x00000005},
      {0x436, HW_PECR_OPTION_WRP1 + 0x14, 0x8000, HW_PECR_WRPROT3, 0x80000000},
      {0x436, HW_PECR_OPTION_WRP4, 0x0101, HW_PECR_WRPROT4, 0x00000101},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device << " word 0x" << c.address);
    OptionRig f(c.device == 0x417 ? kDevices[0] : kDevices[1]);
    const std::uint32_t before = f.Word(c.address), before_reg = f.Reg(c.reg);
    f.UnlockOptions();
    ASSERT_TRUE(f.board.Write(c.address, OptionWord(c.low)));
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_BSY);
    // The second store carries a different value, so if it were queued or merged the read-back
    // after BSY would not match the first one.
    ASSERT_TRUE(f.board.Write(c.address, OptionWord(0x5555))) << "dropped while BSY, not a bus error";
    EXPECT_EQ(f.Word(c.address), before) << "the old word until BSY clears";
    f.board.services.Advance(kMs);  // the fast profile's option word time
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Word(c.address), OptionWord(c.low));
    EXPECT_EQ(f.Reg(c.reg), before_reg) << "the register shows the loaded word";
    f.board.hardware.SystemReset();
    EXPECT_EQ(f.Reg(c.reg), before_reg) << "a system reset loads nothing";
    f.Reload();
    EXPECT_EQ(f.Reg(c.reg), c.loaded);
    EXPECT_EQ(f.Pecr(), HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_OPTLOCK);
    EXPECT_EQ(f.Reg(HW_PECR_SR), 0u);
  }
}

TEST(PecrOptions, LockedWritesChangeNothingAndAWrongOptionKeyJamsUntilReset) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    OptionRig f(d);
    const std::uint32_t user = f.Word(HW_PECR_OPTION_USER);
    EXPECT_TRUE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY1));
    EXPECT_TRUE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY2));
    // This opens PECR and program memory but not the option lock, which shows that the option keys
    // sent earlier were not remembered.
    f.Unlock();
    EXPECT_NE(f.Pecr() & HW_PECR_PECR_OPTLOCK, 0u) << "option keys are ignored behind a locked PECR";
    ASSERT_TRUE(f.board.Write(HW_PECR_OPTION_USER, OptionWord(0x0001)));
    EXPECT_EQ(f.Done(), HW_PECR_SR_WRPERR);
    f.Control(HW_PECR_PECR_OBL_LAUNCH);
    EXPECT_EQ(f.board.services.optionReloads, 0) << "no reload behind OPTLOCK";

    EXPECT_TRUE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY1));
    EXPECT_FALSE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PEKEY2)) << "a wrong second key";
    EXPECT_FALSE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY1)) << "jammed";
    EXPECT_FALSE(f.SetReg(HW_PECR_OPTKEYR, HW_FLASH_PE_OPTKEY2));
    EXPECT_NE(f.Pecr() & HW_PECR_PECR_OPTLOCK, 0u);
    // The bus accepts the store even now; only reading the word back shows that it had no effect.
    ASSERT_TRUE(f.board.Write(HW_PECR_OPTION_USER, OptionWord(0x0001)));
    EXPECT_EQ(f.Word(HW_PECR_OPTION_USER), user);

    f.board.hardware.SystemReset();
    f.UnlockOptions();
    f.Control(HW_PECR_PECR_PELOCK);
    EXPECT_EQ(f.Pecr(), HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_OPTLOCK);
    f.Done();
    EXPECT_EQ(f.Word(HW_PECR_OPTION_USER), user);
    // The factory words among the option words take no store.
    const std::uint32_t factory = d.id == 0x417 ? 0x1FF8007C : 0x1FF800CC;
    const std::uint32_t size = f.Word(factory);
    f.UnlockOptions();
    // Both stores are accepted on the bus with all locks open, but they leave the value alone and
    // raise no flag, so a caller cannot tell from SR that they were dropped.
    for (std::uint32_t address : {0x1FF8004Cu, factory}) ASSERT_TRUE(f.board.Write(address, 0x12345678));
    EXPECT_EQ(f.Word(factory), size);
    EXPECT_EQ(f.Reg(HW_PECR_SR), 0u);
  }
}

TEST(PecrOptions, LevelOneClosesTheMemoriesAndItsRegressionErasesThemAfterTheReload) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    OptionRig f(d);
    // Data is placed near the start of program memory, in its last word and in the EEPROM, so the
    // later erase is checked at both ends of the flash and in the other memory.
    const std::uint32_t last = kFlash + FindDeviceModel(d.id)->flashSize - 4;
    for (std::uint32_t address : {kFlash + 0x100, last, kEeprom + 8}) f.Fill(address);
    // A word without its complement loads as the default: level 1.
    EXPECT_EQ(f.ProgramWord(kRdpWord, 0x000000AA), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Level(), 0) << "until the reload";
    f.Reload();
    EXPECT_EQ(f.Level(), 1);
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_OPTVERR);

    // 0x00000100 is the alias of program memory at address 0, which must be closed together with
    // the real addresses.
    for (std::uint32_t address : {kFlash, last, 0x00000100u, kEeprom + 8}) {
      EXPECT_TRUE(f.Blocked(address)) << std::hex << address;
    }
    for (std::uint32_t address : {kRdpWord, HW_PECR_OPTION_WRP1, kSystemMemory, d.base + HW_PECR_OPTR}) {
      EXPECT_FALSE(f.Blocked(address)) << std::hex << address << " stays readable";
    }
    std::uint32_t value = 0;
    EXPECT_FALSE(f.board.Read(kEeprom + 8, value)) << "the bus answers with a fault";
    f.Unlock();
    // OPTVERR is still pending from the load, so it is masked out here; the comparisons after this
    // one are exact.
    EXPECT_EQ(f.Store(0, kFlash + 0x200, 1) & ~HW_PECR_SR_OPTVERR, HW_PECR_SR_WRPERR);
    EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash + 0x100, 0), HW_PECR_SR_WRPERR);
    EXPECT_EQ(f.Store(HW_PECR_PECR_DATA, kEeprom + 8, 0), HW_PECR_SR_WRPERR);
    const std::uint32_t user = f.Word(HW_PECR_OPTION_USER);
    EXPECT_EQ(f.ProgramWord(HW_PECR_OPTION_USER, OptionWord(0x0001)), HW_PECR_SR_WRPERR)
        << "only the read protection word takes a store at level 1";
    EXPECT_EQ(f.Word(HW_PECR_OPTION_USER), user);
    // With intrusion off the level 1 read block does not apply, so the real contents can be
    // compared. It is switched back on because the later Blocked check would prove nothing without
    // it.
    f.board.services.intrusion = false;
    EXPECT_EQ(f.Word(kFlash + 0x100), 0x12345678u) << "nothing changed";
    EXPECT_EQ(f.Word(kEeprom + 8), 0x12345678u);
    f.board.services.intrusion = true;

    // Back to level 0: the reload's reset ends at once, then the erase runs with BSY.
    EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0xAA)), HW_PECR_SR_EOP);
    EXPECT_EQ(f.Level(), 1);
    // Lowering the level starts an erase of both memories that goes on after the reset has ended.
    // The level already reads 0 while BSY is set, so a caller has to wait for BSY before using the
    // memory.
    f.Reload();
    EXPECT_EQ(f.Level(), 0);
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_BSY);
    f.board.services.Advance(19 * kMs);
    EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_BSY) << "the fast profile's regression takes 20 ms";
    EXPECT_EQ(f.Done(), HW_PECR_SR_EOP) << "and reports no error";
    for (std::uint32_t address : {kFlash + 0x100, last, kEeprom + 8}) EXPECT_EQ(f.Word(address), 0u) << address;
    EXPECT_FALSE(f.Blocked(kFlash));
    f.Fill(kFlash + 0x100);
  }
}

TEST(PecrOptions, LevelTwoTakesEffectAtTheNextLoadAndStays) {
  OptionRig f(kDevices[0]);
  // 0xCC in the low byte selects level 2 and 0xAA level 0. A valid word with another value there,
  // such as 0x00, gives level 1.
  EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0xCC)), HW_PECR_SR_EOP);
  EXPECT_EQ(f.Level(), 0);
  f.Reload();
  EXPECT_EQ(f.Level(), 2);
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Level(), 2);
}

TEST(PecrOptions, AStuckOptionWordNeverProgramsAndAReloadDoesNotMakeItSo) {
  OptionRig f(kDevices[1]);
  // The last argument selects the operation that gets stuck, given as one more than its number, so
  // here only option programming is meant.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 1 + std::uint32_t(FlashOperation::kOption));
  f.UnlockOptions();
  // If this word were ever programmed, the reload would bring level 1. The old word and level 0
  // afterwards show that a reload does not complete a stuck operation.
  ASSERT_TRUE(f.board.Write(kRdpWord, OptionWord(0x00)));
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Reg(HW_PECR_SR), HW_PECR_SR_BSY);
  f.board.hardware.SystemReset(ResetCause::kOptionReload);
  EXPECT_EQ(f.Word(kRdpWord), OptionWord(0xAA));
  EXPECT_EQ(f.Level(), 0);
}

TEST(PecrOptions, WriteProtectedPagesRefuseProgramAndEraseAndChangeNothing) {
  for (const Device &d : kDevices) {
    SCOPED_TRACE(d.id);
    OptionRig f(d);
    const std::uint32_t group = d.wrpPages * d.pageSize;
    // The group is filled before its protection is loaded, because afterwards the store would be
    // refused.
    f.Fill(kFlash + group);
    EXPECT_EQ(f.ProgramWord(HW_PECR_OPTION_WRP1, OptionWord(0x0002)), HW_PECR_SR_EOP);
    f.Reload();
    f.Unlock();
    EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash + group, 0), HW_PECR_SR_WRPERR);
    // The neighbouring word is still erased, so WRPERR can only come from the protection and not
    // from existing data.
    EXPECT_EQ(f.Store(0, kFlash + group + 4, 1), HW_PECR_SR_WRPERR);
    EXPECT_EQ(f.Word(kFlash + group), 0x12345678u);
    EXPECT_EQ(f.Word(kFlash + group + 4), 0u);
    EXPECT_EQ(f.Store(0, kFlash, 1), HW_PECR_SR_EOP) << "the group before is free";
    EXPECT_FALSE(f.Blocked(kFlash + group)) << "write protection does not hide data";
  }
}

TEST(PecrOptions, WprmodMakesClearedBitsProprietaryAndOnlyARegressionWithoutItFreesThem) {
  OptionRig f(kDevices[0]);
  const std::uint32_t group = 32 * 128;
  f.Fill(kFlash);
  f.Fill(kFlash + group);
  // Without intrusion, level 1 alone blocks no reads, so a blocked address in this test points to
  // the proprietary protection.
  f.board.services.intrusion = false;
  // WPRMOD with the bit of the first group cleared: that group proprietary, the others free.
  EXPECT_EQ(f.ProgramWord(HW_PECR_OPTION_WRP1, OptionWord(0xFFFE)), HW_PECR_SR_EOP);
  EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0x1AA)), HW_PECR_SR_EOP);
  f.Reload();
  EXPECT_TRUE(f.Blocked(kFlash));
  EXPECT_TRUE(f.Blocked(0x00000000)) << "the alias too";
  EXPECT_FALSE(f.Blocked(kFlash + group));
  f.Unlock();
  EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash, 0), HW_PECR_SR_WRPERR);
  EXPECT_EQ(f.Store(0, kFlash + 4, 1), HW_PECR_SR_WRPERR);
  EXPECT_EQ(f.Store(HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG, kFlash + group, 0), HW_PECR_SR_EOP);

  // At level 0 neither freeing the group nor clearing WPRMOD is taken.
  EXPECT_EQ(f.ProgramWord(HW_PECR_OPTION_WRP1, OptionWord(0xFFFF)), HW_PECR_SR_EOP);
  EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0xAA)), HW_PECR_SR_EOP);
  EXPECT_EQ(f.Word(HW_PECR_OPTION_WRP1), OptionWord(0xFFFE));
  EXPECT_EQ(f.Word(kRdpWord), OptionWord(0x1AA));
  f.Reload();
  EXPECT_TRUE(f.Blocked(kFlash));

  // The engine's detour: level 1 with WPRMOD, reload, level 0 without it, reload.
  EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0x100)), HW_PECR_SR_EOP);
  f.Reload();
  EXPECT_EQ(f.ProgramWord(kRdpWord, OptionWord(0xAA)), HW_PECR_SR_EOP);
  f.Reload();
  EXPECT_EQ(f.Done(), HW_PECR_SR_EOP);
  EXPECT_EQ(f.Reg(HW_PECR_OPTR) & 0x1FF, 0xAAu);
  EXPECT_FALSE(f.Blocked(kFlash));
  EXPECT_EQ(f.Word(kFlash), 0u);
  // WRPROT1 itself is not reset by the regression. With WPRMOD gone a set bit write-protects
  // again, so clear bit 0 leaves group 0 free and the Fill below succeeds there.
  EXPECT_EQ(f.Reg(HW_PECR_WRPROT1), 0xFFFEu) << "the cleared bit now protects nothing";
  f.Fill(kFlash);
}

// Through the whole board: OBL_LAUNCH resets with the debug domain, so the SWD link answers
// nothing until the debugger enters again, and the controller comes back locked.
TEST(PecrOptions, TheOptionReloadDropsTheSwdLinkUntilEnterDebug) {
  BoardOptions options = TestBoard::Options(0x417);
  options.preset = "demo";
  Board board(options);
  auto write = [&](std::uint32_t address, std::uint32_t value) { return debugport::Write(board, address, value); };
  auto read = [&](std::uint32_t address, std::uint32_t &value) { return debugport::Read(board, address, value); };
  const std::uint32_t base = HW_PECR_SET_B_BASE;
  ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
  for (std::uint32_t key : {HW_FLASH_PEKEY1, HW_FLASH_PEKEY2}) ASSERT_EQ(write(base + HW_PECR_PEKEYR, key), DebugResult::kOk);
  for (std::uint32_t key : {HW_FLASH_PE_OPTKEY1, HW_FLASH_PE_OPTKEY2}) {
    ASSERT_EQ(write(base + HW_PECR_OPTKEYR, key), DebugResult::kOk);
  }
  std::uint32_t value = 0;
  ASSERT_EQ(read(base + HW_PECR_PECR, value), DebugResult::kOk);
  // Program memory is left locked on purpose: launching the reload needs only the PECR and option
  // locks open.
  ASSERT_EQ(value, HW_PECR_PECR_PRGLOCK);
  ASSERT_EQ(write(base + HW_PECR_PECR, HW_PECR_PECR_OBL_LAUNCH), DebugResult::kOk);
  DebugResult result = DebugResult::kOk;
  // The reset follows the write after some delay, so a few reads may still succeed. The loop stops
  // at the first failure or after 1000 tries, and the check after it requires that failure to be a
  // missing answer and not another error.
  for (int i = 0; i < 1000 && result == DebugResult::kOk; ++i) {
    result = read(base + HW_PECR_SR, value);
    if (result == DebugResult::kOk) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, DebugResult::kNoAnswer);
  ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
  // The system bus answers once the reset's short phase is over.
  for (int i = 0; i < 1000 && read(base + HW_PECR_PECR, value) != DebugResult::kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(read(base + HW_PECR_PECR, value), DebugResult::kOk);
  EXPECT_EQ(value, HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK | HW_PECR_PECR_OPTLOCK);
}

// A fresh board starts with the options its configuration names, the raw words after the named
// fields; each option word holds its value with the complement above it.
TEST(PecrOptions, AFreshBoardStartsWithTheConfiguredOptions) {
  struct Case {
    // A reference is enough because the entries of kDevices outlive the table.
    const Device &device;
    std::map<std::string, std::uint32_t> options;
    int level;
    std::uint32_t wrprot1;
    std::uint32_t raw, rawValue;  // a raw word's register offset, value
    std::uint32_t rawWord;        // the option word that holds the raw word's lower half
  };
  // The last row names level 1 and then a raw OPTR ending in 0xAA; level 0 results because raw
  // words are applied after the named fields. In the first row the raw value 0x00010002 spans two
  // option words, and the one checked holds the lower half, 0x0002. Raw names are accepted in
  // either case.
  const Case cases[] = {
      {kDevices[0], {{"rdp", 1}, {"wrp", 0x8001}, {"raw.wrprot2", 0x00010002}}, 1, 0x8001, HW_PECR_WRPROT2,
       0x00010002, HW_PECR_OPTION_WRP1 + 8},
      {kDevices[1], {{"rdp", 2}, {"wrp", 0x3}, {"raw.WRPROT4", 0x0101}}, 2, 0x3, HW_PECR_WRPROT4, 0x0101,
       HW_PECR_OPTION_WRP4},
      {kDevices[1], {{"rdp", 1}, {"raw.OPTR", 0x007000AA}}, 0, 0, HW_PECR_OPTR, 0x007000AA, kRdpWord},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device.id << " " << c.options.rbegin()->first);
    BoardOptions options = TestBoard::Options(c.device.id);
    options.startOptions = c.options;
    OptionRig f(c.device, options);
    ASSERT_EQ(f.board.hardware.Problem(), "");
    EXPECT_EQ(f.Level(), c.level);
    EXPECT_EQ(f.Reg(HW_PECR_WRPROT1), c.wrprot1);
    EXPECT_EQ(f.Reg(c.raw), c.rawValue);
    EXPECT_EQ(f.Word(HW_PECR_OPTION_WRP1), OptionWord(c.wrprot1));
    EXPECT_EQ(f.Word(c.rawWord), OptionWord(c.rawValue));
    EXPECT_EQ(f.Reg(HW_PECR_SR), 0u) << "a clean load";
  }

  // Each of these must be reported as a problem: a register 0x417 does not have, a write
  // protection value beyond 16 bits, a level above 2, and a field name that 0x436 does not know.
  for (const auto &[device, bad] : std::vector<std::pair<std::uint16_t, std::map<std::string, std::uint32_t>>>{
           {0x417, {{"raw.WRPROT3", 0}}},
           {0x417, {{"wrp", 1u << 16}}},
           {0x436, {{"rdp", 3}}},
           {0x436, {{"bor", 1}}},
       }) {
    BoardOptions options = TestBoard::Options(device);
    options.startOptions = bad;
    EXPECT_NE(TestBoard(options).hardware.Problem(), "") << std::hex << device << " " << bad.begin()->first;
  }
}

// The board query's words: the loaded registers, and what the option words hold for the next load.
TEST(PecrOptions, TheOptionWordsShowAProgrammedWordAsPendingUntilTheReload) {
  OptionRig f(kDevices[1]);
  EXPECT_EQ(f.ProgramWord(HW_PECR_OPTION_WRP1 + 0x14, OptionWord(0x8000)), HW_PECR_SR_EOP);
  std::vector<std::string> names;
  for (const FlashController::OptionWord &word : f.board.hardware.OptionWords()) {
    names.push_back(word.name);
    // Only the programmed word may differ between pending and loaded. Offset 0x14 is the upper
    // half of WRPROT3, which turns 0x8000 into 0x80000000.
    EXPECT_EQ(word.pending, word.name == "WRPROT3" ? 0x80000000u : word.loaded) << word.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"OPTR", "WRPROT1", "WRPROT2", "WRPROT3", "WRPROT4"}));
  f.Reload();
  // Index 3 is WRPROT3 by the order of names checked just above.
  EXPECT_EQ(f.board.hardware.OptionWords()[3].loaded, 0x80000000u);
}

}  // namespace
}  // namespace sim
