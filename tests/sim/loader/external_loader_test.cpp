// The external loaders driving the simulated boards' memories through the loader harness, on the
// default board and on 0x450 (whose RAM starts at 0x24000000): erase, program across a sector
// border, verify, sum and mass-erase where a loader can, the memory then read back over the debug
// port or through the loader's Read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/hw_xmem.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

struct Board {
  const char *name;
  const char *keys;
  std::uint16_t device;
  const char *suffix;  // of the loader file built for the board's RAM
};

const Board kBoards[] = {{"Default", "device=0x413\npreset=blank", 0x413, ""},
                         {"Device450", "device=0x450\npreset=blank", 0x450, "_0x450"}};

struct Memory {
  const char *name;
  const char *file;
  std::uint32_t start, sector;
  bool mapped;  // read back over the debug port; else through the loader's Read
};

const Memory kFlashes[] = {
    {"Nor", "SimBoard_NOR", HW_XMEM_NOR_WINDOW, HW_XMEM_NOR_SECTOR, true},
    {"SerialNor", "SimBoard_SerialNOR", HW_XMEM_SERIAL_NOR_WINDOW, HW_XMEM_SERIAL_NOR_SECTOR, true},
    {"SerialFlash", "SimBoard_SerialFlash", 0, HW_XMEM_SERIAL_FLASH_SECTOR, false},
};

struct Case {
  Board board;
  Memory memory;
};

void PrintTo(const Board &b, std::ostream *out) { *out << b.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.board.name << c.memory.name; }

std::string NameOf(const ::testing::TestParamInfo<Case> &info) {
  return std::string(info.param.board.name) + info.param.memory.name;
}

class ExternalFlash : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case &c = GetParam();
    ASSERT_TRUE(board.StartFile(ExternalLoaderFile(std::string(c.memory.file) + c.board.suffix + ".qxldr"),
                                c.board.device));
    ASSERT_EQ(board.Call("Init", {1}).r0, 1u);
  }
  // The memory's bytes: over the debug port where it is mapped, else through Read and the buffer.
  std::vector<std::uint8_t> Back(std::uint32_t address, std::uint32_t length) {
    if (GetParam().memory.mapped) return board.Read(address, length);
    const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
    EXPECT_EQ(board.Call("Read", {address, length, buffer}).r0, 1u);
    return board.Read(buffer, length);
  }
  LoaderBoard board{GetParam().board.keys};
};

TEST_P(ExternalFlash, ErasesProgramsAcrossASectorBorderVerifiesSumsAndMassErases) {
  const Memory &m = GetParam().memory;
  const std::uint32_t border = m.start + m.sector;
  const std::vector<std::uint8_t> bytes = Pattern(0x300, 3);
  const std::uint32_t at = border - 0x101;
  ASSERT_TRUE(board.Program(at, bytes));
  EXPECT_EQ(Back(at, 0x300), bytes);

  if (m.mapped) {
    EXPECT_EQ(board.Call("CheckSum", {at, 0x300}).r0, ByteSum(bytes));
    std::vector<std::uint8_t> words(bytes.begin() + 1, bytes.begin() + 1 + 0x200);
    ASSERT_EQ(board.Runner().WriteBuffer(words), status::kOk);
    EXPECT_EQ(board.Call("Verify", {at + 1, board.Runner().Layout().bufferAddress, 0x80, 0}).r0, 0u);
  }
  // Programming only clears bits: a second pattern over the first is refused.
  EXPECT_FALSE(board.Program(at, Pattern(0x10, 4)));

  // The sector before the border goes, the one after it stays.
  ASSERT_EQ(board.Call("Init", {1}).r0, 1u);
  ASSERT_EQ(board.Call("SectorErase", {at, at}).r0, 1u);
  std::vector<std::uint8_t> expected(0x300, 0xFF);
  std::copy(bytes.begin() + 0x101, bytes.end(), expected.begin() + 0x101);
  EXPECT_EQ(Back(at, 0x300), expected);

  ASSERT_EQ(board.Call("MassErase", {}).r0, 1u);
  EXPECT_EQ(Back(at, 0x300), std::vector<std::uint8_t>(0x300, 0xFF));
}

std::vector<Case> FlashCases() {
  std::vector<Case> cases;
  for (const Board &b : kBoards)
    for (const Memory &m : kFlashes) cases.push_back({b, m});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Memories, ExternalFlash, ::testing::ValuesIn(FlashCases()), NameOf);

class ExternalMemory : public ::testing::TestWithParam<Board> {};

// The SDRAM faults until its loader's Init, then is plain memory the program writes directly.
TEST_P(ExternalMemory, TheSdramAnswersAfterInit) {
  const Board &b = GetParam();
  LoaderBoard board{b.keys};
  ASSERT_TRUE(board.StartFile(ExternalLoaderFile(std::string("SimBoard_SDRAM") + b.suffix + ".qxldr"), b.device));
  std::vector<std::uint8_t> bytes;
  EXPECT_NE(board.Runner().Read(HW_XMEM_SDRAM_WINDOW, 16, bytes), status::kOk) << "before Init";
  ASSERT_EQ(board.Call("Init", {0}).r0, 1u);
  const std::vector<std::uint8_t> pattern = Pattern(64, 9);
  std::vector<std::uint8_t> written = pattern;
  ASSERT_EQ(board.Link().WriteMemory32(HW_XMEM_SDRAM_WINDOW + HW_XMEM_SDRAM_SIZE - 64, written.data(), 64),
            status::kOk);
  EXPECT_EQ(board.Read(HW_XMEM_SDRAM_WINDOW + HW_XMEM_SDRAM_SIZE - 64, 64), pattern);
}

// The EEPROM takes every byte in place, without an erase, and is read back through the loader.
TEST_P(ExternalMemory, TheEepromIsWrittenInPlace) {
  const Board &b = GetParam();
  LoaderBoard board{b.keys};
  ASSERT_TRUE(board.StartFile(ExternalLoaderFile(std::string("SimBoard_EEPROM") + b.suffix + ".qxldr"), b.device));
  const std::uint32_t at = HW_XMEM_EEPROM_START + HW_XMEM_EEPROM_SIZE - 0x20;
  ASSERT_TRUE(board.Program(at, Pattern(0x20, 1)));
  const std::vector<std::uint8_t> second = Pattern(0x20, 2);
  ASSERT_TRUE(board.Program(at, second));
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  ASSERT_EQ(board.Call("Read", {at, 0x20, buffer}).r0, 1u);
  EXPECT_EQ(board.Read(buffer, 0x20), second);
  EXPECT_FALSE(board.Program(at + 0x10, Pattern(0x20, 3))) << "past the memory's end";
}

INSTANTIATE_TEST_SUITE_P(Boards, ExternalMemory, ::testing::ValuesIn(kBoards),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
