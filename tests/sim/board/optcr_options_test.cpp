// The OPTCR group's options as the option-byte engine drives them: unlock, write, start, wait for
// BSY, read back; then what the loaded values do: read-out protection and its regression, level
// 2, write protection, proprietary sectors and the bank organisation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "tests/sim/board/debug_port.h"
#include "tests/sim/board/optcr_rig.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

using namespace optcrtest;

constexpr std::uint32_t kFactoryOptcr = 0x0FFFAAEC;  // level 0, no write protection (OPTLOCK apart)
constexpr std::uint32_t kOtp = HW_OPTCR_OTP_BASE;
constexpr std::uint32_t kSystemMemory = 0x1FFF0000;
constexpr std::uint32_t kImage = 0x1FFFC000;

// Replaces bits 15:8, the RDP byte, and keeps the rest: WithRdp(0x0FFFAAEC, 0x55) gives
// 0x0FFF55EC. In these tests 0xAA stands for level 0, 0x55 for level 1 and 0xCC for level 2.
std::uint32_t WithRdp(std::uint32_t optcr, std::uint8_t rdp) { return (optcr & ~0xFF00u) | std::uint32_t{rdp} << 8; }

// Adds the option lock and option programming to the flash rig. Its Program hides the inherited
// one, so programming a flash word through this class needs the qualified name Flash::Program.
class OptionRig : public Flash {
 public:
  using Flash::Flash;

  // The keys go in this order. Tests call this again while the lock is still open, since
  // programming leaves it open, and count on the keys being accepted then too. A failing ASSERT
  // leaves only this helper; the calling test runs on.
  void UnlockOptions() {
    ASSERT_TRUE(board.Write(HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY1));
    ASSERT_TRUE(board.Write(HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY2));
    ASSERT_EQ(Word(HW_OPTCR_OPTCR) & HW_OPTCR_OPTCR_OPTLOCK, 0u);
  }
  // The engine's sequence: unlock, the second register, OPTCR, OPTSTRT, wait while BSY.
  std::uint32_t Program(std::uint32_t optcr, std::optional<std::uint32_t> optcr1 = std::nullopt) {
    UnlockOptions();
    // OPTCR1 goes in before OPTSTRT, so the single start below programs both registers. Without a
    // value the register is left as it is.
    if (optcr1) {
      EXPECT_TRUE(board.Write(HW_OPTCR_OPTCR1, *optcr1));
    }
    EXPECT_TRUE(board.Write(HW_OPTCR_OPTCR, optcr));
    // A write replaces the whole register, so the value is repeated beside OPTSTRT; OPTSTRT alone
    // would ask for options that are all zero.
    EXPECT_TRUE(board.Write(HW_OPTCR_OPTCR, optcr | HW_OPTCR_OPTCR_OPTSTRT));
    // Option programming that succeeds leaves SR at 0, without the EOP a flash program gives, so
    // callers compare the result with 0.
    return WaitIdle();
  }
  int Level() const { return board.hardware.ProtectionLevel(); }
  bool Blocked(std::uint32_t address) const { return board.hardware.ReadBlocked(address, 4); }
  // Reads two bytes, low byte first. At the odd address kImage + 1 the low byte is therefore the
  // RDP byte, and callers mask off the other one.
  std::uint16_t Image(std::uint32_t address) {
    std::uint32_t value = 0;
    EXPECT_TRUE(board.Read(address, value, 0, 2));
    return std::uint16_t(value);
  }
  void Fill(std::uint32_t address) {
    Unlock();
    // The qualifier matters: plain Program(address, 0x12345678) would also compile, but take the
    // address as an OPTCR value and the word as OPTCR1.
    EXPECT_EQ(Flash::Program(address, 0x12345678), HW_OPTCR_SR_EOP);
    ClearFlags();
  }
};

TEST(OptcrOptions, WritesAreHeldUntilOptstrtProgramsTheImagesWhichTheNextResetLoads) {
  OptionRig f(optcrtest::Options(0x413));
  const std::uint32_t bor = kFactoryOptcr & ~0x0Cu;  // BOR level bits 3:2 to 0
  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, bor));
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), bor) << "the register reads what was written";
  EXPECT_EQ(f.Image(kImage), 0xAAEC) << "the image is not touched without OPTSTRT";
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), kFactoryOptcr | HW_OPTCR_OPTCR_OPTLOCK) << "a reset drops what was not programmed";

  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, bor | HW_OPTCR_OPTCR_OPTSTRT));
  EXPECT_NE(f.Sr() & HW_OPTCR_SR_BSY, 0u);
  EXPECT_NE(f.Word(HW_OPTCR_OPTCR) & HW_OPTCR_OPTCR_OPTSTRT, 0u) << "OPTSTRT reads 1 while programming";
  // First 4 ms, then 2 ms more, put the two BSY checks on either side of the 5 ms end.
  f.board.services.Advance(4 * kMs);
  EXPECT_NE(f.Sr() & HW_OPTCR_SR_BSY, 0u) << "the fast profile's option time is 5 ms";
  f.board.services.Advance(2 * kMs);
  EXPECT_EQ(f.Sr() & HW_OPTCR_SR_BSY, 0u);
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), bor) << "OPTSTRT clears itself; the lock stays open";
  EXPECT_EQ(f.Image(kImage), 0xAAE0) << "bits 1:0 are not kept";
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR), bor | HW_OPTCR_OPTCR_OPTLOCK);

  // OPTSTRT with the lock closed does nothing.
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, kFactoryOptcr | HW_OPTCR_OPTCR_OPTSTRT));
  // The reset above closed the lock. The bus accepts the write, but no programming starts, and the
  // image keeps 0xAAE0 instead of going back to 0xAAEC.
  EXPECT_EQ(f.Sr() & HW_OPTCR_SR_BSY, 0u);
  EXPECT_EQ(f.Image(kImage), 0xAAE0);
}

TEST(OptcrOptions, LevelOneClosesTheFlashAfterAnIntrusionAndItsRegressionErasesIt) {
  OptionRig f(optcrtest::Options(0x413));
  f.Fill(kFlash + 0x100);
  f.Fill(FlashEnd(optcrtest::Options(0x413)) - 4);
  // No reset follows: level 1 is in force as soon as the programming ends.
  EXPECT_EQ(f.Program(WithRdp(kFactoryOptcr, 0x55)), 0u);
  EXPECT_EQ(f.Level(), 1);
  EXPECT_EQ(f.Image(kImage + 1) & 0xFF, 0x55) << "the RDP byte of the image";

  // Address 0x00000100 is the flash seen through the boot alias at 0. It has to be closed as well,
  // or the alias would give the contents away.
  for (std::uint32_t address : {kFlash, kFlash + 0x100, 0x00000100u}) EXPECT_TRUE(f.Blocked(address)) << address;
  for (std::uint32_t address : {kOtp, kSystemMemory, kImage, HW_OPTCR_OPTCR}) {
    EXPECT_FALSE(f.Blocked(address)) << std::hex << address << " stays readable";
  }
  // Level 1 closes the flash to reads only while the intrusion flag is set. Turning the flag off
  // is also how the test looks at the contents further down without leaving level 1.
  f.board.services.intrusion = false;
  EXPECT_FALSE(f.Blocked(kFlash)) << "without an intrusion the flash reads";
  f.board.services.intrusion = true;

  f.Unlock();
  EXPECT_EQ(f.Flash::Program(kFlash + 0x200, 0), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  EXPECT_EQ(f.EraseSector(0), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  std::uint32_t word = 0;
  EXPECT_FALSE(f.board.Read(kFlash + 0x100, word)) << "the bus answers a read with a fault";
  f.board.services.intrusion = false;
  // This word lies in sector 0, so it shows that the refused erase did nothing; the word at 0x200
  // shows the same for the refused program.
  EXPECT_EQ(f.Word(kFlash + 0x100), 0x12345678u) << "nothing changed";
  EXPECT_EQ(f.Word(kFlash + 0x200), 0xFFFFFFFFu);
  f.board.services.intrusion = true;

  // Back to level 0: the whole flash is erased first, within the option programming's busy time.
  f.UnlockOptions();
  // Program is not used here because it waits until idle, which would hide how long the regression
  // stays busy.
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, kFactoryOptcr | HW_OPTCR_OPTCR_OPTSTRT));
  f.board.services.Advance(20 * kMs);
  EXPECT_NE(f.Sr() & HW_OPTCR_SR_BSY, 0u) << "the regression takes longer than plain option programming";
  EXPECT_EQ(f.WaitIdle(), 0u) << "and reports no error";
  EXPECT_EQ(f.Level(), 0);
  EXPECT_FALSE(f.Blocked(kFlash));
  EXPECT_EQ(f.Word(kFlash + 0x100), 0xFFFFFFFFu);
  EXPECT_EQ(f.Word(FlashEnd(optcrtest::Options(0x413)) - 4), 0xFFFFFFFFu);
  f.ClearFlags();
  EXPECT_EQ(f.Flash::Program(kFlash, 0xA5A5A5A5), HW_OPTCR_SR_EOP) << "the flash programs again";
}

TEST(OptcrOptions, LevelTwoTakesEffectWhenItsProgrammingEnds) {
  OptionRig f(optcrtest::Options(0x413));
  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, WithRdp(kFactoryOptcr, 0xCC) | HW_OPTCR_OPTCR_OPTSTRT));
  EXPECT_EQ(f.Level(), 0) << "not while programming";
  f.WaitIdle();
  EXPECT_EQ(f.Level(), 2);
  f.board.hardware.SystemReset();
  EXPECT_EQ(f.Level(), 2) << "kept in the image";
}

TEST(OptcrOptions, AStuckOptionProgrammingNeverAppliesItsValues) {
  OptionRig f(optcrtest::Options(0x413));
  // The last argument selects the kind of operation that hangs, as 1 + its FlashOperation value.
  // Passing 0 when the fault is cleared below lifts it as well.
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 1 + std::uint32_t(FlashOperation::kOption));
  f.UnlockOptions();
  ASSERT_TRUE(f.board.Write(HW_OPTCR_OPTCR, WithRdp(kFactoryOptcr, 0x55) | HW_OPTCR_OPTCR_OPTSTRT));
  // An hour of board time against a normal 5 ms. Level and image still show the old values,
  // because both change only when the programming ends.
  f.board.services.Advance(3600'000 * kMs);
  EXPECT_EQ(f.Sr(), HW_OPTCR_SR_BSY);
  EXPECT_EQ(f.Level(), 0);
  EXPECT_EQ(f.Image(kImage + 1) & 0xFF, 0xAA);
  f.board.hardware.SetFlashFault(FlashFault::kBusyStuck, false, 0);
  f.WaitIdle();
  EXPECT_EQ(f.Level(), 1) << "it ends once the fault is gone";
}

TEST(OptcrOptions, AWriteProtectedSectorRefusesProgramAndEraseAndSoDoesAMassErase) {
  OptionRig f(optcrtest::Options(0x413));
  f.Fill(kFlash + 0x4000);  // sector 1
  f.Fill(kFlash + 0x8000);  // sector 2
  // Bit 16 + n belongs to sector n and 0 protects it, so clearing bit 17 gives 0x0FFDAAEC.
  EXPECT_EQ(f.Program(kFactoryOptcr & ~(1u << 17)), 0u);  // nWRP of sector 1 to 0
  f.Unlock();
  EXPECT_EQ(f.EraseSector(1), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  EXPECT_EQ(f.Flash::Program(kFlash + 0x4004, 0), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  f.Start(HW_OPTCR_CR_MER);
  EXPECT_EQ(f.WaitIdle(), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  EXPECT_EQ(f.Word(kFlash + 0x4000), 0x12345678u);
  EXPECT_EQ(f.Word(kFlash + 0x4004), 0xFFFFFFFFu);
  EXPECT_EQ(f.Word(kFlash + 0x8000), 0x12345678u) << "a refused mass erase erases nothing";
  // Sector 2 erases on its own, so it was the protected sector 1 that stopped the mass erase.
  EXPECT_EQ(f.EraseSector(2), HW_OPTCR_SR_EOP);
  EXPECT_EQ(f.Word(kFlash + 0x8000), 0xFFFFFFFFu);
  EXPECT_FALSE(f.Blocked(kFlash + 0x4000)) << "write protection does not hide data";
}

TEST(OptcrOptions, TheBankOptionChangesTheSectorsAnEraseTakesOnceProgrammed) {
  OptionRig f(optcrtest::Options(0x419, 1024));
  constexpr std::uint32_t kBank2 = kFlash + 512 * KB;
  f.Fill(kBank2);
  f.Unlock();
  EXPECT_EQ(f.EraseSector(HW_OPTCR_SNB_BANK2), HW_OPTCR_SR_PGSERR) << "one bank: no sector 12";
  f.ClearFlags();
  // The new organisation counts once the programming ends: no reset comes between this line and
  // the erase with the same sector number below.
  EXPECT_EQ(f.Program(kFactoryOptcr | HW_OPTCR_OPTCR_DB1M), 0u);
  f.Unlock();
  EXPECT_EQ(f.EraseSector(HW_OPTCR_SNB_BANK2), HW_OPTCR_SR_EOP) << "two banks: sector 12 opens bank 2";
  EXPECT_EQ(f.Word(kBank2), 0xFFFFFFFFu);
}

TEST(OptcrOptions, AProprietarySectorHidesItsDataAndOnlyTheRegressionRemovesIt) {
  constexpr std::uint32_t kSprmod = 1u << 31;
  constexpr std::uint32_t kSector2 = kFlash + 0x8000;
  OptionRig f(optcrtest::Options(0x419));
  f.Fill(kSector2);
  // With the intrusion flag off, the protection level does not close the flash, so a blocked read
  // below comes from the proprietary sector alone.
  f.board.services.intrusion = false;
  // SPRMOD with the bit of sector 2 set and no other: sector 2 proprietary, none write-protected.
  EXPECT_EQ(f.Program((kFactoryOptcr & 0xFFFF) | kSprmod | 1u << 18, 0u), 0u);
  EXPECT_TRUE(f.Blocked(kSector2));
  EXPECT_FALSE(f.Blocked(kFlash + 0x4000));
  f.Unlock();
  EXPECT_EQ(f.EraseSector(2), HW_OPTCR_SR_WRPERR);
  f.ClearFlags();
  // Sector 1 has its bit 17 clear in 0x8004AAEC and still erases: with SPRMOD set, a clear bit
  // leaves the sector free, the reverse of its nWRP meaning.
  EXPECT_EQ(f.EraseSector(1), HW_OPTCR_SR_EOP);
  f.ClearFlags();

  // At level 0 clearing SPRMOD or the sector's bit is not applied.
  EXPECT_EQ(f.Program(kFactoryOptcr & 0xFFFF), 0u);
  // The programming above asked for 0x0000AAEC and reported no error, yet both bits still read 1.
  // Only the read-back shows that the change was not taken.
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR) & (kSprmod | 1u << 18), kSprmod | 1u << 18);
  EXPECT_TRUE(f.Blocked(kSector2));

  // Level 1, then the regression with the new bits: the flash is erased and the sector freed.
  EXPECT_EQ(f.Program(WithRdp((kFactoryOptcr & 0xFFFF) | kSprmod | 1u << 18, 0x55)), 0u);
  EXPECT_EQ(f.Program(kFactoryOptcr, 0x0FFF0000u), 0u);
  EXPECT_EQ(f.Word(HW_OPTCR_OPTCR) & kSprmod, 0u);
  EXPECT_FALSE(f.Blocked(kSector2));
  EXPECT_EQ(f.Word(kSector2), 0xFFFFFFFFu);
}

// Through the whole board and its debug port: level 1 answers a flash read with a fault, level 2
// leaves the board mute, also after the process starts again with the board's state folder.
TEST(OptcrOptions, TheDebugPortSeesLevelOneFaultsAndLevelTwoSilence) {
  TempFolder state;
  BoardOptions options = optcrtest::Options(0x413);
  options.preset = "demo";
  options.stateFolder = state.Path();
  using debugport::Read;
  using debugport::Write;
  std::uint32_t value = 0;
  {
    // The inner scope ends this board before a second one opens the same state folder.
    Board board(options);
    ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    ASSERT_TRUE(debugport::ProgramOptcr(board, WithRdp(kFactoryOptcr, 0x55)));
    EXPECT_EQ(Read(board, kFlash, value), DebugResult::kFault);
    EXPECT_EQ(Read(board, kOtp, value), DebugResult::kOk);
    EXPECT_EQ(Read(board, HW_OPTCR_OPTCR, value), DebugResult::kOk);
    EXPECT_EQ((value >> 8) & 0xFF, 0x55u);
    // The running demo locks up at its next fetch from the closed flash, and a reset, whose
    // vector fetch is refused too, does not bring it back.
    const std::uint64_t resets = board.GetStatus().resets;
    // 0xE000ED0C is the core's AIRCR register: 0x05FA in the upper half is the key it demands, and
    // bit 2, SYSRESETREQ, asks for a system reset.
    ASSERT_EQ(Write(board, 0xE000ED0C, 0x05FA0004), DebugResult::kOk);
    // Polls in real time, 1 ms a turn for at most 5000 turns. Both conditions are needed: the core
    // may already be in lockup before the reset, so the state alone would not prove that the reset
    // took place.
    for (int i = 0; i < 5000 && (board.GetStatus().resets == resets || board.GetStatus().coreStates != "lockup");
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(board.GetStatus().resets, resets);
    EXPECT_EQ(board.GetStatus().coreStates, "lockup");
    ASSERT_TRUE(debugport::ProgramOptcr(board, WithRdp(kFactoryOptcr, 0xCC)));
    EXPECT_EQ(Read(board, HW_OPTCR_SR, value), DebugResult::kNoAnswer);
  }
  Board again(options);
  EXPECT_EQ(again.EnterDebug(false, 4000), DebugResult::kNoAnswer);
}

// A fresh board starts with the option values its configuration names; a board whose options
// come from its state folder keeps its own; a name the device does not have stops the board.
TEST(OptcrOptions, AFreshBoardStartsWithTheConfiguredOptions) {
  TempFolder state;
  BoardOptions options = optcrtest::Options(0x419);
  options.stateFolder = state.Path();
  // Bit 13 of wrp alone would make OPTCR1 0x0FFD0000. The raw word then overwrites that with
  // 0x0FFF0000, so the read-back below shows which of the two was applied last.
  options.startOptions = {{"rdp", 1}, {"wrp", 1u << 13}, {"raw.OPTCR1", 0x0FFF0000}};
  std::uint32_t value = 0;
  {
    Board board(options);
    ASSERT_EQ(board.Problem(), "");
    EXPECT_EQ(board.GetStatus().protectionLevel, 1);
    ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    EXPECT_EQ(debugport::Read(board, kFlash, value), DebugResult::kFault);
    ASSERT_EQ(debugport::Read(board, HW_OPTCR_OPTCR1, value), DebugResult::kOk);
    EXPECT_EQ(value, 0x0FFF0000u) << "the raw word comes after the named fields";
    ASSERT_TRUE(debugport::ProgramOptcr(board, kFactoryOptcr));  // the regression to level 0
  }
  Board again(options);
  EXPECT_EQ(again.GetStatus().protectionLevel, 0) << "the state folder's options win over the configuration";

  options.stateFolder.clear();
  options.startOptions = {{"wrp", 1u << 13}};
  Board twoBanks(options);
  ASSERT_EQ(twoBanks.EnterDebug(false, 4000), DebugResult::kOk);
  ASSERT_EQ(debugport::Read(twoBanks, HW_OPTCR_OPTCR1, value), DebugResult::kOk);
  // Units 0 to 11 belong to bank 1, so unit 13 is bit 16 + 1 of OPTCR1: 0x0FFF0000 without bit 17.
  EXPECT_EQ(value, 0x0FFD0000u) << "unit 13 is bank 2's second sector";

  // Each map holds a single entry, so one refusal cannot hide another. Two banks of 12 sectors
  // give units 0 to 23, which puts bit 24 one past the last, and 3 is no protection level.
  for (const std::map<std::string, std::uint32_t> &bad :
       {std::map<std::string, std::uint32_t>{{"raw.OPTCR2", 0}}, {{"wrp", 1u << 24}}, {{"rdp", 3}}, {{"bor", 1}}}) {
    options.startOptions = bad;
    EXPECT_NE(Board(options).Problem(), "") << bad.begin()->first;
  }
}

}  // namespace
}  // namespace sim
