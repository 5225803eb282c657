// The 0x450 flash loader erasing and programming the simulated board's two banks, and what its
// file tells the program.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

// Drives the 0x450 loader on a simulated board with two 1-Mbyte banks of 128-Kbyte sectors and
// compares the returned values with what the debug port then reads. The fixture starts a blank
// board for the ordinary tests; the protection tests build their own, because their options must
// be preset before the loader starts. Programming works in whole 32-byte flash words that take
// data once between erases, which decides the order of erase and write in these tests.
constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kBank2 = 0x08100000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;
constexpr std::uint32_t kEnd = kFlash + 2 * MB;
constexpr std::uint32_t kWord = 32;  // the flash word, the unit of programming

class OrvikFlashLoader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Start("0x450.qxldr", 0x450)); }
  bool Erased(std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = board.Read(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
  }

  LoaderBoard board{"device=0x450\npreset=blank"};
};

TEST_F(OrvikFlashLoader, SectorEraseErasesTheSectorsHoldingItsAddresses) {
  // Both addresses count as inside the range: 0x08020000 to 0x0805FFFF is sectors 1 and 2, while
  // the next row's last address, the first byte of bank 2, adds a whole sector and erases
  // 0x080E0000 up to 0x08120000.
  const EraseCase cases[] = {
      {kFlash + 0x10, kFlash + 0x10, kFlash, kFlash + 128 * KB},
      {kFlash + 0x20000, kFlash + 0x5FFFF, kFlash + 0x20000, kFlash + 0x60000},
      {kBank2 - 0x20, kBank2, kBank2 - 128 * KB, kBank2 + 128 * KB},
      {kEnd - 1, kEnd - 1, kEnd - 128 * KB, kEnd},
  };
  for (const EraseCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "SectorErase(0x" << c.first << ", 0x" << c.last << ")");
    // Programmed marks from the last case would block new ones, so the flash is cleared first.
    ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
    ExpectEraseOf(board, {c.begin, c.end, kFlash, kEnd, kWord},
                  [&] { return board.InitAnd("SectorErase", {c.first, c.last, 0, 0}); });
  }
  EXPECT_EQ(board.InitAnd("SectorErase", {kEnd, kEnd, 0, 0}), 0u) << "past the flash";
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash - 4, kFlash, 0, 0}), 0u) << "before the flash";
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash + 0x40000, kFlash, 0, 0}), 0u) << "end before start";
}

TEST_F(OrvikFlashLoader, ProgramsVerifiesAndSumsAcrossSectorAndBankBorders) {
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  for (const std::uint32_t border : {kFlash + 128 * KB, kBank2}) {
    SCOPED_TRACE(::testing::Message() << std::hex << "border 0x" << border);
    const std::uint32_t at = border - 0x100;
    const std::vector<std::uint8_t> bytes = Pattern(0x200, border);
    ASSERT_TRUE(board.Program(at, bytes));
    EXPECT_EQ(board.Read(at, 0x200), bytes) << "as the debug port reads it";
    EXPECT_TRUE(Erased(at - kWord, kWord));
    EXPECT_TRUE(Erased(at + 0x200, kWord));
    EXPECT_EQ(board.InitAnd("CheckSum", {at, 0x200}), ByteSum(bytes));
    ExpectVerifyOf(board, at, bytes);

    // These 0x40 bytes are the two flash words that meet at the border, one in each sector; a
    // refused write must leave both as they were.
    EXPECT_FALSE(board.Program(at + 0xE0, Pattern(0x40, 2))) << "programmed twice";
    EXPECT_EQ(board.Read(at + 0xE0, 0x40), std::vector<std::uint8_t>(bytes.begin() + 0xE0, bytes.begin() + 0x120));
  }

  // A flash word is padded with erased bytes around a short write.
  ASSERT_TRUE(board.Program(kBank2 + 0x1003, {0x11, 0x22}));
  std::vector<std::uint8_t> word(kWord, 0xFF);
  word[3] = 0x11;
  word[4] = 0x22;
  EXPECT_EQ(board.Read(kBank2 + 0x1000, kWord), word);
  EXPECT_FALSE(board.Program(kEnd - kWord, Pattern(2 * kWord, 3))) << "runs past the end of the flash";
  EXPECT_FALSE(board.Program(0x24001000, Pattern(kWord, 3))) << "RAM";
}

TEST_F(OrvikFlashLoader, MassEraseAndBankEraseClearWhatTheySay) {
  const std::vector<std::uint8_t> bytes = Pattern(256, 7);
  const std::uint32_t last = kEnd - 256;
  auto programBoth = [&] {
    ASSERT_TRUE(board.Program(kFlash, bytes));
    ASSERT_TRUE(board.Program(last, bytes));
  };
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  programBoth();
  ASSERT_EQ(board.InitAnd("EraseBank2", {0}), 1u);
  EXPECT_EQ(board.Read(kFlash, 256), bytes);
  EXPECT_TRUE(Erased(last, 256));
  // Bank 2 is refilled so that EraseBank1 can be seen to leave it alone.
  ASSERT_TRUE(board.Program(last, bytes));
  ASSERT_EQ(board.InitAnd("EraseBank1", {0}), 1u);
  EXPECT_TRUE(Erased(kFlash, 256));
  EXPECT_EQ(board.Read(last, 256), bytes);
  ASSERT_TRUE(board.Program(kFlash, bytes));
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_TRUE(Erased(kFlash, 2 * MB));
}

TEST_F(OrvikFlashLoader, VerifyCatchesAWeakCell) {
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  const std::uint32_t at = kBank2 + 0x200;
  // The cell is byte 0x105 of the block at 0x08100200. Calling rfind with position 0 checks that
  // the reply begins with OK.
  ASSERT_EQ(board.Link().Control("fault.add => weak_cell:0x08100305 0").rfind("OK", 0), 0u);
  const std::vector<std::uint8_t> bytes = Pattern(0x200, 9);
  // The loader's own read-back finds the cell.
  EXPECT_FALSE(board.Program(at, bytes));
  // The bad byte lies in the flash word at offsets 0x100 to 0x11F. Writing resumes at 0x120, which
  // can succeed since the failed call stopped before that word; a word already programmed would be
  // refused.
  ASSERT_TRUE(board.Program(at + 0x120, std::vector<std::uint8_t>(bytes.begin() + 0x120, bytes.end())));
  ASSERT_EQ(board.Runner().WriteBuffer(bytes), status::kOk);
  // Verify counts in 4-byte words, so 0x200 bytes are 128, and returns the address of the mismatch
  // in r0.
  const CallResult r = board.Call("Verify", {at, board.Runner().Layout().bufferAddress, 0x200 / 4, 0});
  EXPECT_EQ(r.r0, at + 0x105);
}

// The options are preset through the factory values of the option images (bank 2's WPSN word,
// OPTSR): the loader's functions fail on what they protect and leave the rest working.
TEST(OrvikFlashLoaderProtection, AWriteProtectedSectorFailsWriteAndTheErasesThatTouchIt) {
  const std::vector<std::uint8_t> bytes = Pattern(0x100, 5);
  const std::uint32_t protectedSector = kBank2 + 2 * 128 * KB;
  // 0xFB has bit 2 clear, and a clear bit protects its sector: here 0x08140000 up to 0x08160000.
  LoaderBoard board{"device=0x450\npreset=blank\nsysword.0x1FF20020=0xFB"};  // bank 2, sector 2
  ASSERT_TRUE(board.Start("0x450.qxldr", 0x450));
  EXPECT_FALSE(board.Program(protectedSector, bytes));
  ASSERT_TRUE(board.Program(protectedSector + 128 * KB, bytes));
  // The range also holds sector 3, which is writable and programmed; the read below shows that it
  // is not erased when the call fails.
  EXPECT_EQ(board.InitAnd("SectorErase", {protectedSector, protectedSector + 128 * KB}), 0u);
  EXPECT_EQ(board.InitAnd("EraseBank2", {0}), 0u);
  EXPECT_EQ(board.InitAnd("MassErase", {0}), 0u);
  EXPECT_EQ(board.Read(protectedSector + 128 * KB, 0x100), bytes) << "nothing erased";
  EXPECT_EQ(board.Read(protectedSector, 0x100), std::vector<std::uint8_t>(0x100, 0xFF)) << "nothing programmed";
  ASSERT_TRUE(board.Program(kFlash, bytes));
  EXPECT_EQ(board.InitAnd("EraseBank1", {0}), 1u);
}

TEST(OrvikFlashLoaderProtection, LevelOneFailsWriteAndErase) {
  LoaderBoard board{"device=0x450\npreset=blank\nsysword.0x1FF20000=0x000600F0"};  // RDP 0x00
  // The loader still starts at this level, so the failures below come from the flash operations.
  ASSERT_TRUE(board.Start("0x450.qxldr", 0x450));
  EXPECT_FALSE(board.Program(kFlash, Pattern(0x100, 5)));
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash, kFlash}), 0u);
  EXPECT_EQ(board.InitAnd("MassErase", {0}), 0u);
}

TEST(OrvikFlashLoaderFiles, DescribeTheFlashAndFitTheDevicesRam) {
  // 16 sectors of 128 Kbytes make the 2 Mbytes.
  ExpectLoaderFile({"0x450.qxldr", 0x450, 16, 128 * KB, 0xFF, true});
  const DeviceRow *row = FindDeviceRow(0x450);
  ASSERT_NE(row, nullptr);
  // A row without a RAM base turns into 0 and fails the comparison.
  EXPECT_EQ(row->ram_base.value_or(0), 0x24000000u);
}

}  // namespace
