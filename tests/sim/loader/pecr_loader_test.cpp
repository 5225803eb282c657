// The PECR-group flash loaders on the simulated 0x417 (register set B) and 0x436 (register set A,
// two banks) boards: program memory and data EEPROM, both erased to 0, and what the loader files
// tell the program.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/hw_flash.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

// Exercises loaders for flash whose erased state is 0, on a one-bank and a two-bank board, through
// a fixture that starts a blank board for each test. Program memory must be erased before a word
// is written again, while data EEPROM accepts new data over old, so the tests erase between writes
// to the first but need not for the second. Results are judged by the loader's return value and by
// reading memory back through the debug port. Further tests write the option words and compare
// loader files with expected facts.
constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kEeprom = HW_PECR_EEPROM_BASE;
constexpr std::uint32_t KB = 1024;

// Sizes are in bytes. An eepromBank2 of 0 means data EEPROM ends after its first bank, and the
// tests branch on it as they do on bank2.
struct Device {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  std::uint32_t flashSize, pageSize;
  std::uint32_t bank2;  // program memory's second bank; 0: one bank
  std::uint32_t eepromBank1, eepromBank2;
};

const Device kDevices[] = {
    {"Device417", "device=0x417\npreset=blank", "0x417.qxldr", 0x417, 64 * KB, 128, 0, 2 * KB, 0},
    {"Device436", "device=0x436\npreset=blank", "0x436.qxldr", 0x436, 384 * KB, 256, kFlash + 192 * KB, 6 * KB,
     6 * KB},
};

void PrintTo(const Device &d, std::ostream *out) { *out << d.name; }

bool AllZero(const std::vector<std::uint8_t> &bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

class PecrFlashLoader : public ::testing::TestWithParam<Device> {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Start(GetParam().loader, GetParam().device)); }
  std::uint32_t End() const { return kFlash + GetParam().flashSize; }
  std::uint32_t EepromEnd() const { return kEeprom + GetParam().eepromBank1 + GetParam().eepromBank2; }
  std::uint32_t SectorErase(std::uint32_t first, std::uint32_t last) {
    return board.InitAnd("SectorErase", {first, last, 0, 0});
  }
  bool Zero(std::uint32_t address, std::uint32_t length) { return AllZero(board.Read(address, length)); }

  LoaderBoard board{GetParam().boardKeys};
};

TEST_P(PecrFlashLoader, SectorEraseErasesThePagesHoldingItsAddresses) {
  const std::uint32_t page = GetParam().pageSize;
  // With 128-byte pages the first case names 0x08000188, inside page 3, and must clear 0x08000180
  // up to 0x08000200. The second ends on the first byte of page 1, which takes that whole page
  // with it. The third starts 4 bytes before the last page and so clears the last two.
  const EraseCase cases[] = {
      {kFlash + 3 * page + 8, kFlash + 3 * page + 8, kFlash + 3 * page, kFlash + 4 * page},
      {kFlash, kFlash + page, kFlash, kFlash + 2 * page},
      {End() - page - 4, End() - 1, End() - 2 * page, End()},
  };
  constexpr std::uint32_t kMark = 16;
  for (const EraseCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "SectorErase(0x" << c.first << ", 0x" << c.last << ")");
    const auto marks = ExpectEraseOf(board, {c.begin, c.end, kFlash, End(), kMark, 0x00},
                                     [&] { return SectorErase(c.first, c.last); });
    // Marks outside the erased range are still programmed and would make later writes to the same
    // words fail. Erasing their pages one by one returns the flash to blank; marks inside are
    // already gone.
    for (const auto &[at, inside] : marks) {
      if (!inside) {
        ASSERT_EQ(SectorErase(at, at), 1u);
      }
    }
  }
  EXPECT_EQ(SectorErase(End(), End()), 0u) << "past the flash";
  EXPECT_EQ(SectorErase(kFlash + 0x1000, kFlash), 0u) << "end before start";
  // Each address is valid by itself, but a range may not span the two memories.
  EXPECT_EQ(SectorErase(End() - 4, kEeprom), 0u) << "from program memory into data EEPROM";
}

TEST_P(PecrFlashLoader, ProgramsVerifiesAndSumsAcrossAPageBorder) {
  // The border is the start of page 8. With 256-byte pages the write runs from 0x08000700 up to
  // 0x08000900 over two pages; with 128-byte pages the same length covers four.
  const std::uint32_t at = kFlash + 8 * GetParam().pageSize - 0x100;
  const std::vector<std::uint8_t> bytes = Pattern(0x200, 1);
  ASSERT_TRUE(board.Program(at, bytes));
  EXPECT_EQ(board.Read(at, 0x200), bytes) << "as the debug port reads it";
  EXPECT_TRUE(Zero(at - 8, 8));
  EXPECT_TRUE(Zero(at + 0x200, 8));
  EXPECT_EQ(board.InitAnd("CheckSum", {at, 0x200}), ByteSum(bytes));

  ExpectVerifyOf(board, at, bytes);

  // A word holds its data until its page is erased; an unaligned end is padded with zeros.
  EXPECT_FALSE(board.Program(at, Pattern(8, 2))) << "programmed twice";
  EXPECT_EQ(board.Read(at, 8), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));
  ASSERT_TRUE(board.Program(at + 0x203, {0x11, 0x22}));
  EXPECT_EQ(board.Read(at + 0x200, 8), (std::vector<std::uint8_t>{0, 0, 0, 0x11, 0x22, 0, 0, 0}));
  EXPECT_FALSE(board.Program(End() - 8, Pattern(16, 3))) << "runs past the end of the flash";
  EXPECT_FALSE(board.Program(0x20001000, Pattern(8, 3))) << "RAM";
}

TEST_P(PecrFlashLoader, MassEraseAndBankEraseClearProgramMemoryOnly) {
  const Device &d = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(256, 7);
  const std::uint32_t last = End() - 256;
  // Program memory has to be blank for this, but data EEPROM does not, so a second call works
  // although data EEPROM was not erased in between.
  auto programAll = [&] {
    ASSERT_TRUE(board.Program(kFlash, bytes));
    ASSERT_TRUE(board.Program(last, bytes));
    ASSERT_TRUE(board.Program(kEeprom, bytes));
  };
  programAll();
  EXPECT_EQ(board.Image().Function("EraseBank2").has_value(), d.bank2 != 0);
  if (d.bank2) {
    const std::vector<std::uint8_t> border = Pattern(8, 8);
    // The 8 bytes straddle the bank border, 0x0802FFFC up to 0x08030004 on 0x436. EraseBank2 must
    // clear the upper four and keep the lower four, which shows the border to be exact to the
    // word.
    ASSERT_TRUE(board.Program(d.bank2 - 4, border));
    ASSERT_EQ(board.InitAnd("EraseBank2", {0}), 1u);
    EXPECT_EQ(board.Read(kFlash, 256), bytes);
    EXPECT_EQ(board.Read(d.bank2 - 4, 4), std::vector<std::uint8_t>(border.begin(), border.begin() + 4));
    EXPECT_TRUE(Zero(d.bank2, 4));
    EXPECT_TRUE(Zero(last, 256));
    ASSERT_EQ(board.InitAnd("EraseBank1", {0}), 1u);
    EXPECT_TRUE(Zero(kFlash, d.flashSize));
    programAll();
  }
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_TRUE(Zero(kFlash, d.flashSize));
  EXPECT_EQ(board.Read(kEeprom, 256), bytes) << "data EEPROM keeps its contents";
}

TEST_P(PecrFlashLoader, DataEepromWritesOverItselfAndErasesByBank) {
  const Device &d = GetParam();
  const std::uint32_t bank2 = kEeprom + d.eepromBank1;
  const std::vector<std::uint8_t> bytes = Pattern(0x100, 4);
  // With one bank this is the last 0x100 bytes of data EEPROM; with two, 0x80 bytes go to each
  // bank.
  const std::uint32_t at = bank2 - (d.eepromBank2 ? 0x80 : 0x100);  // crosses into bank 2 where there is one
  ASSERT_TRUE(board.Program(at, bytes));
  EXPECT_EQ(board.Read(at, 0x100), bytes);
  ASSERT_TRUE(board.Program(at + 0x11, Pattern(0x21, 5))) << "no erase needed: data EEPROM erases itself";
  // The patch covers offsets 0x11 to 0x31. Data is written in whole words, 0x10 to 0x33, so bytes
  // 0x10, 0x32 and 0x33 lose their old data and become 0.
  std::vector<std::uint8_t> expected = bytes;
  const std::vector<std::uint8_t> patch = Pattern(0x21, 5);
  std::copy(patch.begin(), patch.end(), expected.begin() + 0x11);
  expected[0x10] = 0;  // the padding of the unaligned start and end
  std::fill(expected.begin() + 0x32, expected.begin() + 0x34, 0);
  EXPECT_EQ(board.Read(at, 0x100), expected);
  EXPECT_EQ(board.InitAnd("CheckSum", {at, 0x100}), ByteSum(expected));
  EXPECT_FALSE(board.Program(EepromEnd() - 4, Pattern(8, 6))) << "runs past data EEPROM";

  ASSERT_TRUE(board.Program(kEeprom, Pattern(16, 9)));
  ASSERT_TRUE(board.Program(EepromEnd() - 16, Pattern(16, 9)));
  // An erase in data EEPROM works on a bank, not a page: an address 0x20 bytes in clears the bank
  // from its start.
  ASSERT_EQ(SectorErase(kEeprom + 0x20, kEeprom + 0x20), 1u);
  EXPECT_TRUE(Zero(kEeprom, d.eepromBank1)) << "the whole bank holding the address";
  if (d.eepromBank2) {
    EXPECT_EQ(board.Read(EepromEnd() - 16, 16), Pattern(16, 9)) << "bank 2 stays";
    ASSERT_TRUE(board.Program(kEeprom, Pattern(16, 9)));
    ASSERT_EQ(SectorErase(kEeprom, bank2), 1u);
    EXPECT_TRUE(Zero(kEeprom, d.eepromBank1 + d.eepromBank2)) << "both banks";
  }
  EXPECT_EQ(SectorErase(EepromEnd(), EepromEnd()), 0u) << "past data EEPROM";
}

// WriteOB as the program calls it with the option area of a file: each word's lower half with its
// complement above it, whatever the file's upper half holds; the factory words in between stay.
TEST_P(PecrFlashLoader, WriteObProgramsTheOptionWordsWithTheirComplements) {
  const Device &d = GetParam();
  const std::uint32_t end = d.bank2 ? HW_PECR_OPTION_END : HW_PECR_OPTION_LOW_END;
  const std::vector<std::uint8_t> factory = board.Read(0x1FF8004C, 4);
  // The 0xEE left in the upper halves is not the complement of any lower half set here, so a
  // loader that copied the file's upper half would fail the checks below.
  std::vector<std::uint8_t> file(end - HW_PECR_OPTION_BASE, 0xEE);
  auto set = [&](std::uint32_t address, std::uint16_t low) {
    file[address - HW_PECR_OPTION_BASE] = std::uint8_t(low);
    file[address - HW_PECR_OPTION_BASE + 1] = std::uint8_t(low >> 8);
  };
  // Words not set below keep a lower half of 0, hence the 0xFFFF0000 expected for the word after
  // WRP1.
  for (std::uint32_t at = HW_PECR_OPTION_BASE; at < end; at += 4) set(at, 0);
  set(HW_PECR_OPTION_RDP, 0x00AA);
  set(HW_PECR_OPTION_USER, 0x0071);
  set(HW_PECR_OPTION_WRP1, 0x0003);
  if (d.bank2) set(HW_PECR_OPTION_WRP4, 0x8001);
  ASSERT_EQ(board.Runner().WriteBuffer(file), status::kOk);
  ASSERT_EQ(board.Call("Init", {0}).r0, 1u);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  ASSERT_EQ(board.Call("WriteOB", {HW_PECR_OPTION_BASE, std::uint32_t(file.size()), buffer}).r0, 1u);
  auto word = [&](std::uint32_t address) {
    const std::vector<std::uint8_t> bytes = board.Read(address, 4);
    // The top byte is widened before the shift because a value of 0x80 or more would not fit a
    // signed int.
    return std::uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24);
  };
  // The upper half is the inverted lower half: 0x00AA gives 0xFF55, and 0x8001 in WRP4 gives
  // 0x7FFE.
  EXPECT_EQ(word(HW_PECR_OPTION_RDP), 0xFF5500AAu);
  EXPECT_EQ(word(HW_PECR_OPTION_USER), 0xFF8E0071u);
  EXPECT_EQ(word(HW_PECR_OPTION_WRP1), 0xFFFC0003u);
  EXPECT_EQ(word(HW_PECR_OPTION_WRP1 + 4), 0xFFFF0000u);
  if (d.bank2) {
    EXPECT_EQ(word(HW_PECR_OPTION_WRP4), 0x7FFE8001u);
  }
  EXPECT_EQ(board.Read(0x1FF8004C, 4), factory);
  const std::uint32_t registers = d.bank2 ? HW_PECR_SET_A_BASE : HW_PECR_SET_B_BASE;
  EXPECT_NE(word(registers + HW_PECR_PECR) & HW_PECR_PECR_OPTLOCK, 0u) << "the option lock closed again";

  EXPECT_EQ(board.Call("WriteOB", {HW_PECR_OPTION_BASE + 2, 4, buffer}).r0, 0u) << "not a word";
  EXPECT_EQ(board.Call("WriteOB", {HW_PECR_OPTION_END, 4, buffer}).r0, 0u) << "past the option words";
  EXPECT_EQ(board.Call("WriteOB", {kFlash, 4, buffer}).r0, 0u) << "program memory";
}

INSTANTIATE_TEST_SUITE_P(Devices, PecrFlashLoader, ::testing::ValuesIn(kDevices),
                         [](const auto &info) { return std::string(info.param.name); });

// Every loader file of these controllers: the record the program reads, the functions it calls,
// and room in the device's RAM for the loader, its stack and the engine's spare (8 Kbytes on
// 0x417 and 0x447).
TEST(PecrFlashLoaderFiles, DescribeTheirFlashAndFitTheDevicesRam) {
  // The third and fourth values multiply to the flash size: 512 x 128 bytes is 64 Kbytes for
  // 0x417, and 1536 x 256 bytes is 384 Kbytes for 0x436.
  for (const LoaderFileFacts &f : {LoaderFileFacts{"0x417.qxldr", 0x417, 512, 128, 0x00, false, true},
                                   LoaderFileFacts{"0x436.qxldr", 0x436, 1536, 256, 0x00, true, true},
                                   LoaderFileFacts{"0x416.qxldr", 0x416, 512, 256, 0x00, false, true},
                                   LoaderFileFacts{"0x427.qxldr", 0x427, 1024, 256, 0x00, false, true},
                                   LoaderFileFacts{"0x447.qxldr", 0x447, 1536, 128, 0x00, false, true},
                                   LoaderFileFacts{"0x429.qxldr", 0x429, 512, 256, 0x00, false, true},
                                   LoaderFileFacts{"0x437.qxldr", 0x437, 2048, 256, 0x00, false, true},
                                   LoaderFileFacts{"0x425.qxldr", 0x425, 256, 128, 0x00, false, true},
                                   LoaderFileFacts{"0x457.qxldr", 0x457, 128, 128, 0x00, false, false}}) {
    ExpectLoaderFile(f);
  }
}

}  // namespace
