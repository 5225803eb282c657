// The 0x450 options as the option-byte engine drives them: unlock, PRG writes, OPTSTART, the
// commit's busy state, the option-reload reset, CUR read back; then what the loaded values do:
// read-out protection and its regression, write protection, proprietary and secure areas, the
// bank swap, and the secure-area service run on the core.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "sim/board/hw_state_file.h"
#include "tests/sim/board/debug_port.h"
#include "tests/sim/board/orvik_rig.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

using namespace orviktest;

// The option word these tests expect on an untouched board. Bits 8 to 15 hold the read-out
// protection byte, here 0xAA, and the low byte is 0xF0.
constexpr std::uint32_t kFactoryOptsr = 0x0006AAF0;
constexpr std::uint32_t kSystemMemory = 0x1FF00000;
// The word just below, at 0x20005000, holds the breakpoint the service returns to in the core-run
// test, so the records must not start any lower.
constexpr std::uint32_t kRecords = 0x20005004;  // where the engine puts the service's records

// Swaps only the protection byte and leaves the other option bits alone: WithRdp(0x0006AAF0, 0x55)
// gives 0x000655F0.
std::uint32_t WithRdp(std::uint32_t optsr, std::uint8_t rdp) { return (optsr & ~0xFF00u) | std::uint32_t{rdp} << 8; }
// Lets a table name a bank 2 register by one offset from bank 1's base, so a single Reg32(0, ...)
// call reads either bank.
constexpr std::uint32_t B2(std::uint32_t offset) { return HW_ORVIK_BANK2_OFFSET + offset; }
// Packs an area register. Start and end count units of 0x100 bytes from the start of the bank and
// both are included: bytes 0x1000 to 0x11FF are units 0x10 to 0x11, so Area(0x10, 0x11) is
// 0x00110010, and the erase flag adds its own bit.
constexpr std::uint32_t Area(std::uint32_t start, std::uint32_t end, bool erase = false) {
  return end << 16 | start | (erase ? HW_ORVIK_AREA_ERASE : 0);
}

// One PRG write. The bank is zero-based, so 1 selects the registers of bank 2.
struct RegisterWrite {
  int bank;
  std::uint32_t offset, value;
};

// Adds the option sequences to the flash rig. Commit and Reload are separate steps, so a test can
// look at the board after the options are written but before the reset loads them; Apply joins the
// two.
class OptionRig : public Flash {
 public:
  // The folder goes to the board through its options and is also kept here, because Stored has to
  // build the path of the same state file.
  explicit OptionRig(const std::string &folder = "") : Flash(WithState(folder)), folder_(folder) {}

  std::uint32_t Reg32(int bank, std::uint32_t offset) { return board.Read(Reg(bank, offset)); }
  // OPTSTART, then the engine's wait: OPTCR bit 1 and OPT_BUSY set until the commit ends, EOP in
  // SR1 after it, cleared through CCR1.
  void Commit() {
    // A test may commit several times on one board, so the check below compares with the count at
    // entry and not with a fixed number.
    const int reloads = board.services.optionReloads;
    ASSERT_TRUE(board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART));
    EXPECT_NE(Optcr() & HW_ORVIK_OPTCR_OPTSTART, 0u);
    EXPECT_NE(Reg32(0, HW_ORVIK_OPTSR_CUR) & HW_ORVIK_OPTSR_OPT_BUSY, 0u);
    // The wait moves simulated time in kMs steps and is bounded, so a commit that never ends fails
    // the checks below and does not hang the test.
    for (int i = 0; i < 100'000 && (Optcr() & HW_ORVIK_OPTCR_OPTSTART); ++i) board.services.Advance(kMs);
    EXPECT_EQ(Reg32(0, HW_ORVIK_OPTSR_CUR) & HW_ORVIK_OPTSR_OPT_BUSY, 0u);
    EXPECT_EQ(Sr(0) & HW_ORVIK_SR_EOP, HW_ORVIK_SR_EOP);
    // The commit only raises the request, which the services count. The reset itself is made by
    // Reload.
    EXPECT_EQ(board.services.optionReloads, reloads + 1) << "the commit asks for the option reload";
    ASSERT_TRUE(board.Write(Reg(0, HW_ORVIK_CCR), HW_ORVIK_SR_EOP));
    EXPECT_EQ(Sr(0) & HW_ORVIK_SR_EOP, 0u);
  }
  // The reset cause matters: this is the reset that loads the options, while a plain SystemReset
  // is used where only the locks should be renewed.
  void Reload() { board.hardware.SystemReset(ResetCause::kOptionReload); }
  // The whole sequence: unlock, the PRG writes, the commit, the reload.
  void Apply(const std::vector<RegisterWrite> &writes) {
    // The unlock is repeated on each call because the reload at the end of the previous one sets
    // OPTLOCK again.
    UnlockAll();
    for (const RegisterWrite &w : writes) ASSERT_TRUE(board.Write(Reg(w.bank, w.offset), w.value));
    Commit();
    Reload();
  }
  // Starts from the word in force, so options set earlier, such as SECURITY, survive a change of
  // level.
  void SetRdp(std::uint8_t rdp) { Apply({{0, HW_ORVIK_OPTSR_PRG, WithRdp(Reg32(0, HW_ORVIK_OPTSR_CUR), rdp)}}); }
  // The secure-area service's port, fed as the stub in system memory feeds it.
  void Service(const std::vector<std::uint32_t> &records) {
    // Each record is three words: size in bytes, start address, erase flag. The records go to RAM
    // first, then their address, and the count last, so everything is in place when the port
    // learns how many there are. The callers read the result straight after, with no commit or
    // reload.
    for (std::size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(board.Write(kRecords + 4 * std::uint32_t(i), records[i]));
    ASSERT_TRUE(board.Write(Reg(0, HW_ORVIK_SERVICE_RECORDS), kRecords));
    ASSERT_TRUE(board.Write(Reg(0, HW_ORVIK_SERVICE_COUNT), std::uint32_t(records.size() / 3)));
  }
  int Level() const { return board.hardware.ProtectionLevel(); }
  bool Blocked(std::uint32_t address) const { return board.hardware.ReadBlocked(address, 4); }
  // Programs one flash word with the given value, unlocking its bank first. The status must be
  // exactly EOP, so an error flag beside it also fails.
  void Fill(std::uint32_t unit, std::uint32_t value) {
    Unlock(BankOf(unit));
    ASSERT_EQ(Program(unit, value), HW_ORVIK_SR_EOP) << std::hex << unit;
  }
  // The flash as the board keeps it, whatever its protection hides.
  std::uint32_t Stored(std::uint32_t address) {
    // The file is written out first so that it holds the present contents. Going through the file
    // gets round the read protection, which makes a normal read fault at level 1.
    board.hardware.SaveState();
    std::vector<std::uint8_t> bytes;
    std::string why;
    const auto path = StateFilePath(folder_, BoardOptions{}.name, 0x450, "flash");
    EXPECT_EQ(LoadStateFile(path, bytes, 2 * HW_ORVIK_BANK_SIZE, why), StateLoad::kLoaded) << why;
    // The image covers both banks from kFlash on, so the distance from kFlash is the index. An
    // image that did not load gives 0, after the failed check above.
    return bytes.empty() ? 0 : LoadLe32(bytes.data() + (address - kFlash));
  }

 private:
  // Static because it runs while the base class is being built, before folder_ exists.
  static BoardOptions WithState(const std::string &folder) {
    BoardOptions options = TestBoard::Options(0x450);
    options.stateFolder = folder;
    return options;
  }
  std::string folder_;
};

// Each case writes PRG registers and lists what the CUR registers must then show, at four moments:
// after the commit, after the reload, in the PRG registers after the reload, and after a power
// cycle.
TEST(OrvikOptions, TheEngineSequencesCommitThroughOptstartAndTheReloadLoadsThem) {
  struct Case {
    const char *what;
    std::vector<RegisterWrite> writes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> current;  // register (bank 2 at +0x100), value
  };
  const std::uint32_t userOptions = (kFactoryOptsr & ~0x0Cu) | HW_ORVIK_OPTSR_IWDG2_SW;  // BOR 0
  const Case cases[] = {
      {"user options and boot addresses",
       {{0, HW_ORVIK_OPTSR_PRG, userOptions}, {0, HW_ORVIK_BOOT7_PRG, 0x1FF00801}},
       {{HW_ORVIK_OPTSR_CUR, userOptions}, {HW_ORVIK_BOOT7_CUR, 0x1FF00801}, {HW_ORVIK_BOOT4_CUR, 0x1FF00810}}},
      {"write protection of both banks",
       {{0, HW_ORVIK_WPSN_PRG, 0xFE}, {1, HW_ORVIK_WPSN_PRG, 0x7F}},
       {{HW_ORVIK_WPSN_CUR, 0xFE}, {B2(HW_ORVIK_WPSN_CUR), 0x7F}}},
      {"proprietary areas",
       {{0, HW_ORVIK_PRAR_PRG, Area(0x10, 0x1F, true)}, {1, HW_ORVIK_PRAR_PRG, Area(0, 0)}},
       {{HW_ORVIK_PRAR_CUR, Area(0x10, 0x1F, true)}, {B2(HW_ORVIK_PRAR_CUR), Area(0, 0)}}},
      {"a secure area only through the service, its DMES bit by the commit",
       {{0, HW_ORVIK_SCAR_PRG, Area(0, 0x20, true)}, {1, HW_ORVIK_SCAR_PRG, Area(0, 0x20)}},
       {{HW_ORVIK_SCAR_CUR, HW_ORVIK_NO_AREA | HW_ORVIK_AREA_ERASE}, {B2(HW_ORVIK_SCAR_CUR), HW_ORVIK_NO_AREA}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, so options from one case cannot satisfy the next.
    OptionRig f;
    f.UnlockAll();
    for (const RegisterWrite &w : c.writes) ASSERT_TRUE(f.board.Write(Reg(w.bank, w.offset), w.value));
    f.board.services.Advance(4 * kMs);
    f.Commit();
    // The CUR registers change when the commit ends, without a reset. The protection level and the
    // bank swap wait for the load, as later tests check.
    for (const auto &[reg, value] : c.current) EXPECT_EQ(f.Reg32(0, reg), value) << "in force at the commit";
    f.Reload();
    EXPECT_EQ(f.Optcr(), HW_ORVIK_OPTCR_OPTLOCK) << "the reload locks";
    for (const auto &[reg, value] : c.current) {
      EXPECT_EQ(f.Reg32(0, reg), value) << std::hex << reg;
      // The PRG register sits four bytes above its CUR register. For the secure areas this also
      // shows that the refused range is gone from PRG after the reset.
      EXPECT_EQ(f.Reg32(0, reg + 4), value) << "PRG reads what is in force after a reset";
    }
    f.board.hardware.PowerOnReset();
    for (const auto &[reg, value] : c.current) EXPECT_EQ(f.Reg32(0, reg), value) << "kept over a power cycle";
  }
}

// Drives OPTSTART by hand, since Commit would wait for the end and could not show the state
// halfway through.
TEST(OrvikOptions, TheCommitTakesTheOptionTimeAndAStuckOneNeverApplies) {
  OptionRig f;
  f.UnlockAll();
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_WPSN_PRG), 0xFE));
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART));
  // 4 ms falls short of the 5 ms commit, so the old value 0xFF must still show. The 2 ms added
  // below make 6 ms and pass the end.
  f.board.services.Advance(4 * kMs);
  EXPECT_NE(f.Reg32(0, HW_ORVIK_OPTSR_CUR) & HW_ORVIK_OPTSR_OPT_BUSY, 0u) << "the fast profile's commit is 5 ms";
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFFu);
  f.board.services.Advance(2 * kMs);
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_OPTSR_CUR) & HW_ORVIK_OPTSR_OPT_BUSY, 0u);
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFEu);

  OptionRig stuck;
  // The last argument is the operation's number plus one, which limits the stuck busy state to
  // option commits.
  stuck.board.hardware.SetFlashFault(FlashFault::kBusyStuck, true, 1 + std::uint32_t(FlashOperation::kOption));
  stuck.UnlockAll();
  ASSERT_TRUE(stuck.board.Write(Reg(0, HW_ORVIK_WPSN_PRG), 0xFE));
  ASSERT_TRUE(stuck.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART));
  // An hour of simulated time, far beyond any normal commit: OPTSTART stays set, the old value
  // stays in force and no reload is asked for.
  stuck.board.services.Advance(3600'000 * kMs);
  EXPECT_NE(stuck.Optcr() & HW_ORVIK_OPTCR_OPTSTART, 0u);
  EXPECT_EQ(stuck.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFFu);
  EXPECT_EQ(stuck.board.services.optionReloads, 0);
}

// Ignored and refused are different outcomes here. A register write behind the lock succeeds on
// the bus and changes nothing, while a wrong key makes the bus access itself fail.
TEST(OrvikOptions, ALockedOrJammedOptionLockChangesNothingUntilReset) {
  OptionRig f;
  // Unlocking the two banks does not open the option lock, which has its own key register.
  f.Unlock(0);
  f.Unlock(1);
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_WPSN_PRG), 0xFE));
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART));
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_PRG), 0xFFu) << "a PRG write while locked is ignored";
  EXPECT_EQ(f.Optcr(), HW_ORVIK_OPTCR_OPTLOCK) << "and so is OPTSTART";
  EXPECT_TRUE(f.OptionKey(HW_FLASH_OPTKEY1));
  EXPECT_FALSE(f.OptionKey(HW_FLASH_OPTKEY1)) << "a wrong second key is a bus error";
  // After the wrong key even the right pair in the right order is refused, and the lock stays shut
  // until a reset.
  EXPECT_FALSE(f.OptionKey(HW_FLASH_OPTKEY1));
  EXPECT_FALSE(f.OptionKey(HW_FLASH_OPTKEY2)) << "jammed";
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_WPSN_PRG), 0xFE));
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_PRG), 0xFFu);
  // The reset ends the jam, so the key sequence can be run again.
  f.board.hardware.SystemReset();
  f.UnlockAll();
  // Counts over the whole test: the OPTSTART written behind the lock never led to a commit.
  EXPECT_EQ(f.board.services.optionReloads, 0);
}

// Goes up to level 1 and back to level 0 on the same board, once with the erase bits of both areas
// clear and once set. The way back erases the flash; an area is spared only if its erase bit is
// clear.
TEST(OrvikOptions, LevelOneClosesBothBanksAndTheRegressionKeepsOnlyTheAreasWithoutTheirEraseBit) {
  constexpr std::uint32_t kPcrop = kFlash + 0x1000;   // bank 1, units 0x10-0x11
  constexpr std::uint32_t kSecure = kBank2 + 0x2000;  // bank 2, units 0x20-0x21
  for (const bool eraseBits : {false, true}) {
    SCOPED_TRACE(eraseBits ? "DMEP and DMES set" : "DMEP and DMES clear");
    TempFolder state;
    OptionRig f(state.Path().string());
    // Each unit is filled with its own address, so a value found in the wrong place would show.
    for (std::uint32_t unit : {kFlash, kPcrop, kSecure, kBank2 + 0x40000}) f.Fill(unit, unit);
    // SECURITY has to be in force before the service call below, or the secure area would not be
    // set.
    f.Apply({{0, HW_ORVIK_OPTSR_PRG, kFactoryOptsr | HW_ORVIK_OPTSR_SECURITY},
             {0, HW_ORVIK_PRAR_PRG, Area(0x10, 0x11, eraseBits)}});
    // 0x200 bytes from offset 0x2000 of bank 2 are units 0x20 and 0x21. The last word of the area
    // is at +0x1FC, and +0x200 is already outside.
    f.Service({0x200, kSecure, eraseBits ? 1u : 0u});
    EXPECT_EQ(f.Reg32(1, HW_ORVIK_SCAR_CUR), Area(0x20, 0x21, eraseBits));
    EXPECT_TRUE(f.Blocked(kPcrop));
    EXPECT_TRUE(f.Blocked(kSecure + 0x1FC));
    EXPECT_FALSE(f.Blocked(kSecure + 0x200));

    // 0x00 is neither the level 0 nor the level 2 byte, and it gives level 1.
    f.SetRdp(0x00);
    EXPECT_EQ(f.Level(), 1);
    // Neither address lies in an area, so it is the level alone that blocks them.
    for (std::uint32_t address : {kFlash, kBank2 + 0x40000}) EXPECT_TRUE(f.Blocked(address)) << std::hex << address;
    std::uint32_t word = 0;
    EXPECT_FALSE(f.board.Read(kFlash, word)) << "a debug read of the flash faults";
    EXPECT_TRUE(f.board.Read(kSystemMemory, word)) << "system memory stays readable";
    EXPECT_TRUE(f.board.Read(Reg(0, HW_ORVIK_OPTSR_CUR), word));
    f.Unlock(0);
    EXPECT_EQ(f.Program(kFlash + 0x20, 1), HW_ORVIK_SR_WRPERR);
    f.Unlock(1);
    // Sector 2 of bank 2 starts at offset 0x40000, where a value was filled in above, so an erase
    // that went through would be seen in the stored image.
    EXPECT_EQ(f.EraseSector(1, 2), HW_ORVIK_SR_WRPERR);
    EXPECT_EQ(f.Stored(kBank2 + 0x40000), kBank2 + 0x40000) << "nothing erased";
    EXPECT_EQ(f.Stored(kFlash + 0x20), kErasedWord) << "nothing programmed";

    // Going back to level 0 triggers the erase. The unprotected units in both banks are lost
    // whatever the erase bits say.
    f.SetRdp(HW_ORVIK_RDP_LEVEL0);
    EXPECT_EQ(f.Level(), 0);
    EXPECT_FALSE(f.Blocked(kFlash));
    EXPECT_EQ(f.Stored(kFlash), kErasedWord);
    EXPECT_EQ(f.Stored(kBank2 + 0x40000), kErasedWord);
    EXPECT_EQ(f.Stored(kPcrop), eraseBits ? kErasedWord : kPcrop);
    EXPECT_EQ(f.Stored(kSecure), eraseBits ? kErasedWord : kSecure);
    // An area with its erase bit set is removed along with its data. One without it stays in its
    // register and goes on blocking reads.
    EXPECT_EQ(f.Reg32(0, HW_ORVIK_PRAR_CUR), eraseBits ? HW_ORVIK_NO_AREA : Area(0x10, 0x11));
    EXPECT_EQ(f.Reg32(1, HW_ORVIK_SCAR_CUR), eraseBits ? HW_ORVIK_NO_AREA : Area(0x20, 0x21));
    EXPECT_EQ(f.Blocked(kPcrop), !eraseBits);
  }
}

TEST(OrvikOptions, LevelTwoTakesEffectAtTheLoadAndStays) {
  OptionRig f;
  f.UnlockAll();
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTSR_PRG), WithRdp(kFactoryOptsr, HW_ORVIK_RDP_LEVEL2)));
  f.Commit();
  EXPECT_EQ(f.Level(), 0) << "not before the load";
  f.Reload();
  EXPECT_EQ(f.Level(), 2);
  // A power cycle loads the options again and must find level 2 in them.
  f.board.hardware.PowerOnReset();
  EXPECT_EQ(f.Level(), 2);
}

// One protected sector is enough to refuse the erase of its whole bank and the mass erase of both,
// with nothing erased, while its neighbour can still be erased by itself.
TEST(OrvikOptions, AWriteProtectedSectorRefusesProgramAndEraseAndSoDoBankAndMassErase) {
  OptionRig f;
  f.board.services.intrusion = false;
  // One unit in the sector to be protected, one in the next sector of the same bank and one in the
  // other bank, to tell the reach of each erase.
  for (std::uint32_t unit : {kBank2 + 2 * kSector, kBank2 + 3 * kSector, kFlash}) f.Fill(unit, 0x5A5A0000);
  // A clear bit protects: 0xFB is 1111 1011, so only bit 2, sector 2, is protected.
  f.Apply({{1, HW_ORVIK_WPSN_PRG, 0xFB}});  // bank 2, sector 2
  f.Unlock(1);
  // The word after the filled one is still erased, so the refusal comes from the protection and
  // not from programming a used word.
  EXPECT_EQ(f.Program(kBank2 + 2 * kSector + kWord, 1), HW_ORVIK_SR_WRPERR);
  EXPECT_EQ(f.EraseSector(1, 2), HW_ORVIK_SR_WRPERR);
  EXPECT_EQ(f.Start(1, HW_ORVIK_CR_BER), HW_ORVIK_SR_WRPERR);
  // The mass erase bit is in OPTCR, which the reload has locked again.
  f.UnlockAll();
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_MER));
  EXPECT_EQ(f.WaitIdle(1) & HW_ORVIK_SR_WRPERR, HW_ORVIK_SR_WRPERR);
  EXPECT_EQ(f.Word(kBank2 + 2 * kSector), 0x5A5A0000u);
  EXPECT_EQ(f.Word(kBank2 + 2 * kSector + kWord), kErasedWord);
  EXPECT_EQ(f.Word(kBank2 + 3 * kSector), 0x5A5A0000u) << "a refused bank erase erases nothing";
  EXPECT_EQ(f.Word(kFlash), 0x5A5A0000u) << "nor does a refused mass erase";
  // The refused mass erase left WRPERR set, and the next check wants EOP alone.
  f.ClearFlags(1);
  EXPECT_EQ(f.EraseSector(1, 3), HW_ORVIK_SR_EOP);
  EXPECT_EQ(f.Word(kBank2 + 3 * kSector), kErasedWord);
  EXPECT_FALSE(f.Blocked(kBank2 + 2 * kSector)) << "write protection does not hide data";
}

// Protection belongs to the physical bank. When the banks change places, contents, write
// protection and areas move together, and each register shows the bank now at its address.
TEST(OrvikOptions, TheBankSwapExchangesTheBanksAndTheirCurrentRegistersAtTheLoad) {
  TempFolder state;
  OptionRig f(state.Path().string());
  f.board.services.intrusion = false;
  f.Fill(kFlash, 0x11110000);
  f.Fill(kBank2, 0x22220000);
  // 0xFE protects sector 0 of bank 1. The area starts at unit 0x200, byte offset 0x20000, which is
  // the start of sector 1.
  f.Apply({{0, HW_ORVIK_WPSN_PRG, 0xFE}, {0, HW_ORVIK_PRAR_PRG, Area(0x200, 0x20F)}});
  f.UnlockAll();
  ASSERT_TRUE(f.board.Write(Reg(0, HW_ORVIK_OPTSR_PRG), kFactoryOptsr | HW_ORVIK_OPTSR_SWAP_BANK));
  f.Commit();
  EXPECT_EQ(f.Word(kFlash), 0x11110000u) << "the swap waits for the load";
  f.Reload();
  EXPECT_EQ(f.Word(kFlash), 0x22220000u);
  EXPECT_EQ(f.Word(kBank2), 0x11110000u);
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFFu);
  EXPECT_EQ(f.Reg32(1, HW_ORVIK_WPSN_CUR), 0xFEu);
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_PRAR_CUR), HW_ORVIK_NO_AREA);
  EXPECT_EQ(f.Reg32(1, HW_ORVIK_PRAR_CUR), Area(0x200, 0x20F));
  EXPECT_TRUE(f.Blocked(kBank2 + kSector)) << "the area moved with its bank";
  EXPECT_FALSE(f.Blocked(kFlash + kSector));
  f.Unlock(1);
  EXPECT_EQ(f.EraseSector(1, 0), HW_ORVIK_SR_WRPERR) << "the protected sector is now bank 2's";
  f.Unlock(0);
  // Sector 1 of the bank now at kFlash erases, because the area that covered this address went
  // with the other bank.
  EXPECT_EQ(f.EraseSector(0, 1), HW_ORVIK_SR_EOP);

  // A PRG write goes to the physical bank its register shows under the swap in force.
  f.Apply({{0, HW_ORVIK_WPSN_PRG, 0xFD}});
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFDu);
  EXPECT_EQ(f.Reg32(1, HW_ORVIK_WPSN_CUR), 0xFEu);
  f.board.hardware.PowerOnReset();
  EXPECT_EQ(f.Word(kFlash), 0x22220000u) << "the power-on load keeps the banks where they are";
  // With the swap undone, 0xFD, written through bank 1's register during the swap, turns up at
  // bank 2, and the first 0xFE is back at bank 1.
  f.Apply({{0, HW_ORVIK_OPTSR_PRG, kFactoryOptsr}});
  EXPECT_EQ(f.Word(kFlash), 0x11110000u);
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_WPSN_CUR), 0xFEu);
  EXPECT_EQ(f.Reg32(1, HW_ORVIK_WPSN_CUR), 0xFDu);
}

TEST(OrvikOptions, TheServicePortSetsSecureAreasOnlyWithSecurity) {
  OptionRig f;
  // 0x400 bytes from offset 0x800 are units 0x08 to 0x0B. The same record is refused here and
  // accepted below, where only SECURITY differs.
  f.Service({0x400, kFlash + 0x800, 1});
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_SCAR_CUR), HW_ORVIK_NO_AREA) << "SECURITY clear";
  f.Apply({{0, HW_ORVIK_OPTSR_PRG, kFactoryOptsr | HW_ORVIK_OPTSR_SECURITY}});
  // Two records in one call, one for each bank, with the bank taken from the address. The second
  // is a single unit at the very end: 0xFFF00 / 0x100 = 0xFFF, so start and end are equal.
  f.Service({0x400, kFlash + 0x800, 1, 0x100, kBank2 + 0xFFF00, 0});
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_SCAR_CUR), Area(0x08, 0x0B, true));
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_SCAR_PRG), Area(0x08, 0x0B, true));
  EXPECT_EQ(f.Reg32(1, HW_ORVIK_SCAR_CUR), Area(0xFFF, 0xFFF));
  f.board.hardware.PowerOnReset();
  EXPECT_EQ(f.Reg32(0, HW_ORVIK_SCAR_CUR), Area(0x08, 0x0B, true)) << "kept in the images";
}

// The whole board: the engine's call of the service in system memory, run on the core, after the
// writes that come before it.
TEST(OrvikOptions, TheServiceInSystemMemoryRunsOnTheCoreAndChangesAreasOnlyWithSecurity) {
  auto write = [](Board &board, std::uint32_t address, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    std::uint32_t failed = 0;
    return board.WriteMemory(0, address, 4, bytes, 4, failed);
  };
  // A failed read returns 0, because the buffer starts zeroed and the result code is dropped. The
  // wait loops below rely on this when the link goes down.
  auto read = [](Board &board, std::uint32_t address) {
    std::uint8_t bytes[4] = {};
    std::uint32_t failed = 0;
    board.ReadMemory(0, address, 4, bytes, 4, failed);
    return LoadLe32(bytes);
  };
  for (const bool security : {false, true}) {
    SCOPED_TRACE(security ? "SECURITY set" : "SECURITY clear");
    BoardOptions options = TestBoard::Options(0x450);
    Board board(options);
    ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    if (security) {
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_KEYR), HW_FLASH_KEY1), DebugResult::kOk);
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_KEYR), HW_FLASH_KEY2), DebugResult::kOk);
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_OPTKEYR), HW_FLASH_OPTKEY1), DebugResult::kOk);
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_OPTKEYR), HW_FLASH_OPTKEY2), DebugResult::kOk);
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_OPTSR_PRG), kFactoryOptsr | HW_ORVIK_OPTSR_SECURITY), DebugResult::kOk);
      ASSERT_EQ(write(board, Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART), DebugResult::kOk);
      // This board runs by itself, so the wait sleeps in real time and does not advance a
      // simulated clock. The loop ends when OPTSTART clears, or when the link drops and the read
      // gives 0.
      for (int i = 0; i < 1000 && (read(board, Reg(0, HW_ORVIK_OPTCR)) & HW_ORVIK_OPTCR_OPTSTART); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The option reload drops the SWD link: connect again, as the engine does.
      bool entered = false;
      for (int i = 0; i < 1000 && !entered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Connecting is not enough: SECURITY must also read back as set, so a connection made
        // before the options are in force, or lost again at once, is tried again.
        entered = board.EnterDebug(false, 4000) == DebugResult::kOk &&
                  (read(board, Reg(0, HW_ORVIK_OPTSR_CUR)) & HW_ORVIK_OPTSR_SECURITY) != 0;
      }
      ASSERT_TRUE(entered) << "SECURITY in force";
    }
    ASSERT_EQ(write(board, 0xE000EDF0, 0xA05F0003), DebugResult::kOk);  // halt
    ASSERT_EQ(write(board, 0x580244F4, 1u << 1), DebugResult::kOk);
    ASSERT_EQ(read(board, HW_ORVIK_SERVICE_FLAGS) & 1u, 0u) << "the service is available";
    ASSERT_EQ(write(board, 0x180244DC, 0x40000000), DebugResult::kOk);
    // The first record is units 0x04 to 0x06 of bank 1 with the erase bit, the second unit 0x01 of
    // bank 2 without it.
    const std::uint32_t records[] = {0x300, kFlash + 0x400, 1, 0x100, kBank2 + 0x100, 0};
    for (std::uint32_t i = 0; i < 6; ++i) ASSERT_EQ(write(board, kRecords + 4 * i, records[i]), DebugResult::kOk);
    ASSERT_EQ(write(board, 0xE000EDFC, 1), DebugResult::kOk);  // DEMCR
    // The low halfword 0xBE00 is a BKPT instruction. The link register below points here with the
    // Thumb bit set, so the service's return halts the core at 0x20005000.
    ASSERT_EQ(write(board, 0x20005000, 0x0000BE00), DebugResult::kOk);
    const std::uint32_t version = read(board, 0x1FF095F0) & 0xFFFF;
    // The core registers of a function call: r0 has the record count, r1 their address, 14 is the
    // link register, 15 the program counter, 16 xPSR with its Thumb bit set, and 17 the main stack
    // pointer.
    const std::pair<int, std::uint32_t> registers[] = {
        {0, 2}, {1, kRecords}, {14, 0x20005001},
        // The engine's odd address, less the Thumb bit, which the core keeps in xPSR.
        {15, version == 0x0900 ? HW_ORVIK_SERVICE_ENTRY_0900 : HW_ORVIK_SERVICE_ENTRY},
        {16, 0x01000000}, {17, 0x20006004}};
    for (const auto &[reg, value] : registers) ASSERT_EQ(board.WriteCoreRegister(0, reg, value), DebugResult::kOk);
    ASSERT_EQ(write(board, 0xE000EDF0, 0xA05F0001), DebugResult::kOk);  // run
    // rfind with position 0 gives 0 only if the text begins with "halted", so this waits for that
    // prefix.
    for (int i = 0; i < 1000 && board.GetStatus().coreStates.rfind("halted", 0) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(board.GetStatus().coreStates.rfind("halted", 0), 0u) << board.GetStatus().coreStates;
    std::uint32_t pc = 0;
    EXPECT_EQ(board.ReadCoreRegister(0, 15, pc), DebugResult::kOk);
    EXPECT_EQ(pc, 0x20005000u) << "returned to the engine's breakpoint";
    EXPECT_EQ(read(board, Reg(0, HW_ORVIK_SCAR_CUR)), security ? Area(0x04, 0x06, true) : HW_ORVIK_NO_AREA);
    EXPECT_EQ(read(board, Reg(0, HW_ORVIK_SCAR_PRG)), security ? Area(0x04, 0x06, true) : HW_ORVIK_NO_AREA);
    EXPECT_EQ(read(board, Reg(1, HW_ORVIK_SCAR_CUR)), security ? Area(0x01, 0x01) : HW_ORVIK_NO_AREA);
  }
}

// The whole board: CM7 boots from BOOT_ADD0 of the loaded BOOT7 option, here the AXI SRAM with a
// vector table and a loop, from the reset that follows the commit on.
TEST(OrvikOptions, TheCoreBootsFromTheLoadedBootAddress) {
  constexpr std::uint32_t kRam = 0x24000000, kStack = kRam + 0x1000, kLoop = kRam + 0x100;
  Board board(TestBoard::Options(0x450));
  ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
  auto write = [&](std::uint32_t address, std::uint32_t value) {
    ASSERT_EQ(debugport::Write(board, address, value), DebugResult::kOk) << std::hex << address;
  };
  auto read = [&](std::uint32_t address) {
    std::uint32_t value = 0;
    debugport::Read(board, address, value);
    return value;
  };
  // A Cortex-M vector table starts with the initial stack pointer, followed by the reset handler's
  // address, whose lowest bit must be set for Thumb. Both have to be in RAM before the commit,
  // because the reset after it already boots from here.
  write(kRam, kStack);
  write(kRam + 4, kLoop | 1);
  // The low halfword runs first: 0xE7FE branches to itself, which keeps the core at kLoop.
  write(kLoop, 0xBF00E7FE);  // b . ; nop
  for (std::uint32_t key : {HW_FLASH_KEY1, HW_FLASH_KEY2}) write(Reg(0, HW_ORVIK_KEYR), key);
  for (std::uint32_t key : {HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2}) write(Reg(0, HW_ORVIK_OPTKEYR), key);
  // The low half of the option is the top half of the boot address: 0x24000000 >> 16 is 0x2400, so
  // the word is 0x1FF02400.
  write(Reg(0, HW_ORVIK_BOOT7_PRG), 0x1FF00000 | kRam >> 16);
  write(Reg(0, HW_ORVIK_OPTCR), HW_ORVIK_OPTCR_OPTSTART);
  // The reset that follows the commit drops the SWD link: wait for it, then connect again.
  std::uint32_t value = 0;
  // Here a failing read is the sign awaited, since it shows that the link has dropped. Connecting
  // earlier could still reach the board before its reset.
  for (int i = 0; i < 1000 && debugport::Read(board, Reg(0, HW_ORVIK_OPTCR), value) == DebugResult::kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool entered = false;
  for (int i = 0; i < 1000 && !entered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    entered = board.EnterDebug(false, 4000) == DebugResult::kOk;
  }
  ASSERT_TRUE(entered);
  EXPECT_EQ(read(Reg(0, HW_ORVIK_BOOT7_CUR)), 0x1FF00000 | kRam >> 16);
  write(0xE000EDF0, 0xA05F0003);  // halt
  std::uint32_t pc = 0, sp = 0;
  EXPECT_EQ(board.ReadCoreRegister(0, 15, pc), DebugResult::kOk);
  EXPECT_EQ(board.ReadCoreRegister(0, 13, sp), DebugResult::kOk);
  // The loop neither moves on nor touches the stack, so both registers still show what the core
  // took from the vector table.
  EXPECT_EQ(pc, kLoop) << board.GetStatus().coreStates;
  EXPECT_EQ(sp, kStack);
}

// The start options can be given by meaning, as rdp and wrp, or as whole register words under raw
// names. Both forms are checked through the registers they produce.
TEST(OrvikOptions, AFreshBoardStartsWithTheConfiguredOptions) {
  using Options = std::map<std::string, std::uint32_t>;
  struct Case {
    const char *name;
    Options options;
    std::uint32_t optsr, wpsn1, wpsn2, prar2;
    int level;
  };
  constexpr std::uint32_t kSwapped = kFactoryOptsr | HW_ORVIK_OPTSR_SWAP_BANK;
  // Bits 0 to 7 of wrp are the sectors of bank 1 and bits 8 to 15 those of bank 2, and a set bit
  // clears the register's bit: bits 0 and 9 give 0xFE and 0xFD. In the second case the raw word
  // 0x0F wins over wrp, which alone would give 0, and its lower-case name is accepted.
  const Case cases[] = {
      {"level 1", {{"rdp", 1}, {"wrp", 1u << 0 | 1u << 9}, {"raw.PRAR2", Area(0x10, 0x20)}},
       WithRdp(kFactoryOptsr, 0x55), 0xFE, 0xFD, Area(0x10, 0x20), 1},
      {"level 2", {{"rdp", 2}, {"wrp", 0xFF}, {"raw.wpsn1", 0x0F}}, WithRdp(kFactoryOptsr, HW_ORVIK_RDP_LEVEL2), 0x0F,
       0xFF, HW_ORVIK_NO_AREA, 2},
      // Bank words name the logical banks, under the swap the options set.
      {"swapped", {{"raw.OPTSR", kSwapped}, {"raw.WPSN1", 0x7F}, {"wrp", 1u << 8}}, kSwapped, 0x7F, 0xFE,
       HW_ORVIK_NO_AREA, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BoardOptions options = TestBoard::Options(0x450);
    options.startOptions = c.options;
    Flash f(options);
    ASSERT_EQ(f.board.hardware.Problem(), "");
    // The first pass looks at the fresh board, the second after an option reload, so the values
    // must also be what a load brings back.
    for (int load = 0; load < 2; ++load) {
      EXPECT_EQ(f.Word(Reg(0, HW_ORVIK_OPTSR_CUR)), c.optsr) << load;
      EXPECT_EQ(f.Word(Reg(0, HW_ORVIK_WPSN_CUR)), c.wpsn1) << load;
      EXPECT_EQ(f.Word(Reg(1, HW_ORVIK_WPSN_CUR)), c.wpsn2) << load;
      EXPECT_EQ(f.Word(Reg(1, HW_ORVIK_PRAR_CUR)), c.prar2) << load;
      EXPECT_EQ(f.Word(Reg(0, HW_ORVIK_OPTSR_PRG)), c.optsr) << load;
      EXPECT_EQ(f.board.hardware.ProtectionLevel(), c.level) << load;
      f.board.hardware.SystemReset(ResetCause::kOptionReload);
    }
  }
  {
    BoardOptions options = TestBoard::Options(0x450);
    // With the swap set from the start, bit 7 must protect the sector 7 seen at bank 1's address,
    // and bank 2's sector 7 must stay erasable.
    options.startOptions = {{"raw.OPTSR", kSwapped}, {"wrp", 1u << 7}};
    Flash f(options);
    f.Unlock(0);
    EXPECT_EQ(f.EraseSector(0, 7), HW_ORVIK_SR_WRPERR) << "logical bank 1's sector 7";
    f.Unlock(1);
    EXPECT_EQ(f.EraseSector(1, 7), HW_ORVIK_SR_EOP);
  }

  // In turn: a level above 2, a sector bit beyond the sixteen, a register that is no option word,
  // a name not accepted here, a value wider than eight bits, and a status bit in the option word.
  // The first entry spells out its type so that the list's element type can be deduced.
  for (const Options &bad : {Options{{"rdp", 3}}, {{"wrp", 1u << 16}}, {{"raw.OPTCR", 0}}, {{"bor", 1}},
                             {{"raw.WPSN1", 0x100}}, {{"raw.OPTSR", kFactoryOptsr | HW_ORVIK_OPTSR_OPT_BUSY}}}) {
    BoardOptions options = TestBoard::Options(0x450);
    options.startOptions = bad;
    TestBoard board(options);
    // A bad option does not stop the board from being built; it is reported as text through
    // Problem.
    EXPECT_NE(board.hardware.Problem(), "") << bad.begin()->first;
  }
}

TEST(OrvikOptions, TheOptionWordsShowTheCurrentRegistersLoadedAndThePrgRegistersPending) {
  Flash f;
  f.UnlockAll();
  // Written but not committed, so this one word must differ between loaded and pending, while
  // OPTSR has the same value in both.
  ASSERT_TRUE(f.board.Write(Reg(1, HW_ORVIK_WPSN_PRG), 0xFE));
  const auto words = f.board.hardware.OptionWords();
  ASSERT_EQ(words.size(), 9u);
  const auto wpsn2 = std::find_if(words.begin(), words.end(), [](const auto &w) { return w.name == "WPSN2"; });
  ASSERT_NE(wpsn2, words.end());
  EXPECT_EQ(wpsn2->loaded, 0xFFu);
  EXPECT_EQ(wpsn2->pending, 0xFEu);
  EXPECT_EQ(words[0].name, "OPTSR");
  EXPECT_EQ(words[0].loaded, kFactoryOptsr);
  EXPECT_EQ(words[0].pending, kFactoryOptsr);
}

}  // namespace
}  // namespace sim
