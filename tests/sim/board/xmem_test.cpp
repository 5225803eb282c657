/*
 * Drives the simulated external memory controller through its registers. Address and length are
 * written first, the command write starts the work, and the status is polled while the fake clock
 * moves. Program data and read results pass through one shared data window, so it is filled before
 * a program command and emptied after a read. ERR stays set until it is cleared, which is why
 * tests clear it before they expect a status of 0 again. The last tests save the state and build a
 * second board over the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/hw_xmem.h"
#include "sim/board/hw_memories.h"
#include "sim/board/hw_state_file.h"
#include "tests/sim/board/fake_board_services.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

// A window answers when both EN and its own bit are set, so this value opens them all at once.
constexpr std::uint32_t kAllWindows = HW_XMEM_CR_EN | HW_XMEM_CR_MMAP_SPI | HW_XMEM_CR_SDRAM_EN | HW_XMEM_CR_NOR_EN;
constexpr std::uint64_t kMs = 1'000'000;

// The memory's number sits above the command code in one word, so a single write both selects the
// memory and starts the command.
std::uint32_t Command(unsigned device, unsigned command) { return device << HW_XMEM_CMD_DEVICE_SHIFT | command; }

// A board with its external memory controller, driven as a loader drives it through the debug port.
struct Xmem {
  explicit Xmem(const BoardOptions &options = TestBoard::Options(0x413)) : board(options) {
    // Commands are ignored and windows fault while the controller is off. A reset turns it off
    // again, so a test that resets the board has to repeat this write.
    board.Write(HW_XMEM_CR, kAllWindows);
  }

  std::uint32_t Sr() { return board.Read(HW_XMEM_SR); }
  // Starts a command without waiting.
  void Start(unsigned device, unsigned command, std::uint32_t address, std::uint32_t length = 0) {
    board.Write(HW_XMEM_ADDR, address);
    board.Write(HW_XMEM_LEN, length);
    // This write starts the command, so address and length must already be in place.
    board.Write(HW_XMEM_CMD, Command(device, command));
  }
  // Runs a command to its end on the fake clock; the status it ended with.
  std::uint32_t Run(unsigned device, unsigned command, std::uint32_t address, std::uint32_t length = 0) {
    Start(device, command, address, length);
    std::uint32_t sr = Sr();
    // At most 1000 steps of 1 ms, one second of board time. If BUSY never clears, the loop still
    // ends and the returned status has BUSY set, which the stuck-busy test relies on.
    for (int i = 0; i < 1000 && (sr & HW_XMEM_SR_BUSY); ++i) {
      board.services.Advance(kMs);
      sr = Sr();
    }
    return sr;
  }
  std::uint32_t Program(unsigned device, std::uint32_t address, const std::vector<std::uint8_t> &bytes) {
    // The bytes go in one at a time from the start of the data window, so there may be no more
    // than HW_XMEM_DATA_SIZE of them.
    for (std::uint32_t i = 0; i < bytes.size(); ++i) board.Write(HW_XMEM_DATA + i, bytes[i], 0, 1);
    return Run(device, HW_XMEM_CMD_PROGRAM, address, std::uint32_t(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBack(unsigned device, std::uint32_t address, std::uint32_t length) {
    // The status is dropped here, so a failed read shows up merely as unexpected bytes. A test
    // that wants the status calls Run() with the read command itself.
    Run(device, HW_XMEM_CMD_READ, address, length);
    std::vector<std::uint8_t> bytes;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      board.Read(HW_XMEM_DATA + i, value, 0, 1);
      bytes.push_back(std::uint8_t(value));
    }
    return bytes;
  }
  // ERR is cleared by writing a one to it; writing 0 leaves it set.
  void ClearErr() { board.Write(HW_XMEM_SR, HW_XMEM_SR_ERR); }

  TestBoard board;
};

struct MemoryCase {
  const char *name;
  unsigned device;
  std::uint32_t sector;  // 0: the memory has no erase
  std::uint32_t window;  // 0: none
  bool andRule;
};

class XmemMemories : public ::testing::TestWithParam<MemoryCase> {};

// Erase around a sector border, program across it, read it back by command and through the window,
// then erase the upper sector alone; memories without erase are written over in place instead.
TEST_P(XmemMemories, ProgramAcrossASectorBorderReadsBackAndErasesBySector) {
  const MemoryCase &c = GetParam();
  Xmem x;
  // With sectors, this is the first address of sector 3. Eight bytes from border - 4 then put four
  // in sector 2 and four in sector 3.
  const std::uint32_t border = c.sector ? c.sector * 3 : 0x1000;
  const std::vector<std::uint8_t> pattern = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  if (c.sector) {
    // The address need not be aligned: border - 1 is the last byte of the lower sector and erases
    // the whole of it.
    EXPECT_EQ(x.Run(c.device, HW_XMEM_CMD_ERASE_SECTOR, border - 1), 0u);
    EXPECT_EQ(x.Run(c.device, HW_XMEM_CMD_ERASE_SECTOR, border), 0u);
  }
  EXPECT_EQ(x.Program(c.device, border - 4, pattern), 0u);
  EXPECT_EQ(x.ReadBack(c.device, border - 4, 8), pattern);
  if (c.window) {
    // The window gives little-endian words, so the bytes 12 34 56 78 read as 0x78563412.
    EXPECT_EQ(x.board.Read(c.window + border - 4), 0x78563412u);
    EXPECT_EQ(x.board.Read(c.window + border), 0xF0DEBC9Au);
  }
  if (c.sector) {
    // Any address of the upper sector selects it, here its last one. The four bytes below the
    // border must survive.
    EXPECT_EQ(x.Run(c.device, HW_XMEM_CMD_ERASE_SECTOR, border + c.sector - 1), 0u);
    EXPECT_EQ(x.ReadBack(c.device, border - 4, 8),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF}));
  } else {
    EXPECT_EQ(x.Run(c.device, HW_XMEM_CMD_ERASE_SECTOR, border), HW_XMEM_SR_ERR) << "no erase";
    // ERR would otherwise still be set in the next status, and a later command could not be told
    // from a failed one.
    x.ClearErr();
    EXPECT_EQ(x.Run(c.device, HW_XMEM_CMD_ERASE_CHIP, 0), HW_XMEM_SR_ERR);
    x.ClearErr();
    const std::vector<std::uint8_t> over = {0xFF, 0x00, 0xA5, 0x5A};
    // Starting at border - 2, the four bytes replace 56 78 9A BC in the middle of the pattern, and
    // the two bytes at each end stay.
    EXPECT_EQ(x.Program(c.device, border - 2, over), 0u) << "written in place, bits may rise";
    EXPECT_EQ(x.ReadBack(c.device, border - 4, 8),
              (std::vector<std::uint8_t>{0x12, 0x34, 0xFF, 0x00, 0xA5, 0x5A, 0xDE, 0xF0}));
  }
  x.Run(c.device, HW_XMEM_CMD_READ_ID, 0);
  EXPECT_NE(x.board.Read(HW_XMEM_DATA), 0u) << "an ID in the data window's first word";
}

// The name function gives each case a readable suffix in the test name, such as Nor, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(
    Table, XmemMemories,
    ::testing::Values(MemoryCase{"Nor", HW_XMEM_NOR, HW_XMEM_NOR_SECTOR, HW_XMEM_NOR_WINDOW, true},
                      MemoryCase{"SerialNor", HW_XMEM_SERIAL_NOR, HW_XMEM_SERIAL_NOR_SECTOR,
                                 HW_XMEM_SERIAL_NOR_WINDOW, true},
                      MemoryCase{"SerialFlash", HW_XMEM_SERIAL_FLASH, HW_XMEM_SERIAL_FLASH_SECTOR, 0, true},
                      MemoryCase{"Sdram", HW_XMEM_SDRAM, 0, HW_XMEM_SDRAM_WINDOW, false},
                      MemoryCase{"Eeprom", HW_XMEM_EEPROM, 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Xmem, FlashProgramsTheAndOfOldAndNewAndARaisedBitSetsErrUntilCleared) {
  for (unsigned device : {HW_XMEM_NOR, HW_XMEM_SERIAL_NOR, HW_XMEM_SERIAL_FLASH}) {
    SCOPED_TRACE(device);
    Xmem x;
    EXPECT_EQ(x.Program(device, 0x10, {0xF0, 0xFF}), 0u);
    // 0xF0 & 0x0F is 0x00 and 0xFF & 0xF0 is 0xF0. The first byte asks for bits to rise from 0 to
    // 1, which sets ERR, yet the AND of both bytes is stored all the same.
    EXPECT_EQ(x.Program(device, 0x10, {0x0F, 0xF0}), HW_XMEM_SR_ERR);
    EXPECT_EQ(x.ReadBack(device, 0x10, 2), (std::vector<std::uint8_t>{0x00, 0xF0}));
    x.board.Write(HW_XMEM_SR, 0);
    EXPECT_EQ(x.Sr(), HW_XMEM_SR_ERR) << "writing 0 keeps ERR";
    x.ClearErr();
    EXPECT_EQ(x.Sr(), 0u);
    // Address 0x11 holds 0xF0 by now, and going to 0x30 merely clears bits.
    EXPECT_EQ(x.Program(device, 0x11, {0x30}), 0u) << "clearing more bits is no error";
    EXPECT_EQ(x.Run(device, HW_XMEM_CMD_ERASE_CHIP, 0), 0u);
    EXPECT_EQ(x.ReadBack(device, 0x10, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  }
}

TEST(Xmem, OutOfRangeSetsErrAndChangesNothing) {
  struct Case {
    std::uint32_t address, length;
  };
  // The cases start just past the end, run four bytes over the end, exceed the data window by one
  // byte, and wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a check that adds in 32 bits would
  // let it through.
  for (const Case c : {Case{HW_XMEM_NOR_SIZE, 1}, Case{HW_XMEM_NOR_SIZE - 4, 8}, Case{0, HW_XMEM_DATA_SIZE + 1},
                       Case{0xFFFFFFF0u, 0x20}}) {
    SCOPED_TRACE(c.address);
    Xmem x;
    x.board.Write(HW_XMEM_DATA, 0);
    EXPECT_EQ(x.Run(HW_XMEM_NOR, HW_XMEM_CMD_PROGRAM, c.address, c.length), HW_XMEM_SR_ERR);
    x.ClearErr();
    // A range cut off at the end would leave zeros in the last word, and a wrapped or oversized
    // one in the first. Both read as ones because a new board's NOR starts erased.
    EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW + HW_XMEM_NOR_SIZE - 4), 0xFFFFFFFFu);
    EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW), 0xFFFFFFFFu);
  }
  Xmem x;
  EXPECT_EQ(x.Run(HW_XMEM_SERIAL_NOR, HW_XMEM_CMD_ERASE_SECTOR, HW_XMEM_SERIAL_NOR_SIZE), HW_XMEM_SR_ERR);
  x.ClearErr();
  // The last byte exists but the second one does not, so the whole read is refused.
  EXPECT_EQ(x.Run(HW_XMEM_EEPROM, HW_XMEM_CMD_READ, HW_XMEM_EEPROM_SIZE - 1, 2), HW_XMEM_SR_ERR);
}

TEST(Xmem, BusyLastsTheProfilesTimeOnBoardTimeAndIgnoresCommandsMeanwhile) {
  BoardOptions options = TestBoard::Options(0x413);
  options.flashDurations.extSectorEraseNs = 5 * kMs;
  options.flashDurations.extPageProgramNs = 0;
  Xmem x(options);
  // Puts a zero there for the erase to remove. Program() polls to the end, so the memory is idle
  // when the erase starts.
  x.Program(HW_XMEM_NOR, 0, {0x00});
  x.Start(HW_XMEM_NOR, HW_XMEM_CMD_ERASE_SECTOR, 0);
  EXPECT_EQ(x.Sr(), HW_XMEM_SR_BUSY);
  // One nanosecond short of the 5 ms set above, so BUSY must still show; the single nanosecond
  // added further down ends it.
  x.board.services.Advance(5 * kMs - 1);
  EXPECT_EQ(x.Sr(), HW_XMEM_SR_BUSY);
  x.board.Write(HW_XMEM_DATA, 0);
  x.Start(HW_XMEM_NOR, HW_XMEM_CMD_PROGRAM, 0x100, 4);  // while busy: ignored
  x.board.services.Advance(1);
  EXPECT_EQ(x.Sr(), 0u);
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW), 0xFFFFFFFFu);
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW + 0x100), 0xFFFFFFFFu);

  // A zero time still shows BUSY on one status read, and a command before that read is ignored.
  x.Start(HW_XMEM_NOR, HW_XMEM_CMD_PROGRAM, 0x100, 4);
  // The data window still holds zeros from before. Had this erase been taken, 0x100 would read as
  // ones at the end instead of 0.
  x.Start(HW_XMEM_NOR, HW_XMEM_CMD_ERASE_SECTOR, 0x100);
  EXPECT_EQ(x.Sr(), HW_XMEM_SR_BUSY);
  EXPECT_EQ(x.Sr(), 0u);
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW + 0x100), 0u);
}

TEST(Xmem, CommandsNeedTheControllerEnabled) {
  Xmem x;
  // The window bits stay set and EN alone is cleared, which is enough to have commands ignored.
  x.board.Write(HW_XMEM_CR, kAllWindows & ~HW_XMEM_CR_EN);
  x.board.Write(HW_XMEM_DATA, 0);
  x.Start(HW_XMEM_SERIAL_FLASH, HW_XMEM_CMD_PROGRAM, 0, 4);
  EXPECT_EQ(x.Sr(), 0u) << "ignored: never busy";
  x.board.Write(HW_XMEM_CR, kAllWindows);
  // Serial flash has no window, so its content is checked with a read command once the controller
  // is on again.
  EXPECT_EQ(x.ReadBack(HW_XMEM_SERIAL_FLASH, 0, 4), (std::vector<std::uint8_t>(4, 0xFF)));
}

TEST(Xmem, WindowsAnswerOnlyWhileTheirEnableBitsAreSet) {
  struct Case {
    std::uint32_t window, enable;
    bool writable;
  };
  for (const Case c : {Case{HW_XMEM_NOR_WINDOW, HW_XMEM_CR_NOR_EN, false},
                       Case{HW_XMEM_SERIAL_NOR_WINDOW, HW_XMEM_CR_MMAP_SPI, false},
                       Case{HW_XMEM_SDRAM_WINDOW, HW_XMEM_CR_SDRAM_EN, true}}) {
    SCOPED_TRACE(c.window);
    Xmem x;
    std::uint32_t value = 0;
    // Four settings that must keep the window shut: everything off, EN alone, the window's bit
    // without EN, and EN with every bit but this one.
    for (std::uint32_t cr : {0u, HW_XMEM_CR_EN, c.enable, kAllWindows & ~c.enable}) {
      x.board.Write(HW_XMEM_CR, cr);
      EXPECT_FALSE(x.board.Read(c.window, value)) << cr;
      EXPECT_FALSE(x.board.Write(c.window, 0x11223344)) << cr;
    }
    x.board.Write(HW_XMEM_CR, HW_XMEM_CR_EN | c.enable);
    // Unaligned on purpose. The write is accepted on flash windows too but changes nothing there,
    // since flash is programmed through commands; SDRAM takes the value.
    EXPECT_TRUE(x.board.Write(c.window + 2, 0x11223344));
    EXPECT_EQ(x.board.Read(c.window + 2), c.writable ? 0x11223344u : 0xFFFFFFFFu);
    EXPECT_TRUE(x.board.Write(c.window + 9, 0x5A, 0, 1));
    EXPECT_TRUE(x.board.Read(c.window + 9, value, 0, 1));
    EXPECT_EQ(value, c.writable ? 0x5Au : 0xFFu);
  }
}

TEST(Xmem, ExternalSpaceWhereNoMemoryAnswersIsABusError) {
  Xmem x;
  std::uint32_t value = 0;
  // These are addresses just past each windowed memory and others in external space that no memory
  // covers. The EEPROM's start is among them because it is reached through commands and has no
  // window.
  for (std::uint32_t address : {HW_XMEM_NOR_WINDOW + HW_XMEM_NOR_SIZE, 0x70000000u, 0x8FFFFFFCu,
                                HW_XMEM_SERIAL_NOR_WINDOW + HW_XMEM_SERIAL_NOR_SIZE, 0x9FFFFFFCu,
                                HW_XMEM_SDRAM_WINDOW + HW_XMEM_SDRAM_SIZE, HW_XMEM_EEPROM_START, 0xDFFFFFFCu}) {
    EXPECT_FALSE(x.board.Read(address, value)) << std::hex << address;
    EXPECT_FALSE(x.board.Write(address, 0)) << std::hex << address;
  }
  // A board without the memory: its window faults even when enabled; without any, no controller.
  BoardOptions options = TestBoard::Options(0x413);
  // One bit per memory number, so this board has the serial flash and nothing else.
  options.externalMemories = 1u << HW_XMEM_SERIAL_FLASH;
  Xmem some(options);
  EXPECT_FALSE(some.board.Read(HW_XMEM_NOR_WINDOW, value));
  EXPECT_EQ(some.Run(HW_XMEM_NOR, HW_XMEM_CMD_ERASE_CHIP, 0), 0u) << "a command to an absent memory does nothing";
  options.externalMemories = 0;
  TestBoard none(options);
  EXPECT_FALSE(none.Read(HW_XMEM_SR, value));
}

TEST(Xmem, SdramFaultsUntilEnabledAndPowerOnClearsIt) {
  Xmem x;
  x.board.Write(HW_XMEM_CR, 0);
  std::uint32_t value = 0;
  EXPECT_FALSE(x.board.Read(HW_XMEM_SDRAM_WINDOW + 0x100, value));
  x.board.Write(HW_XMEM_CR, HW_XMEM_CR_EN | HW_XMEM_CR_SDRAM_EN);
  EXPECT_EQ(x.board.Read(HW_XMEM_SDRAM_WINDOW + 0x100), 0xA5A5A5A5u) << "the power-on pattern";
  x.board.Write(HW_XMEM_SDRAM_WINDOW + 0x100, 0xCAFE0001);
  // Shows that the read command and the window see the same storage: the low two bytes of
  // 0xCAFE0001 are 01 00.
  EXPECT_EQ(x.ReadBack(HW_XMEM_SDRAM, 0x100, 2), (std::vector<std::uint8_t>{0x01, 0x00}));
  x.board.hardware.SystemReset();
  EXPECT_FALSE(x.board.Read(HW_XMEM_SDRAM_WINDOW + 0x100, value)) << "a reset disables the controller";
  // The reset cleared the enable bits but not the memory, so the controller is turned on again
  // before the content can be checked.
  x.board.Write(HW_XMEM_CR, HW_XMEM_CR_EN | HW_XMEM_CR_SDRAM_EN);
  EXPECT_EQ(x.board.Read(HW_XMEM_SDRAM_WINDOW + 0x100), 0xCAFE0001u) << "kept over a system reset";
  x.board.hardware.PowerOnReset();
  x.board.Write(HW_XMEM_CR, HW_XMEM_CR_EN | HW_XMEM_CR_SDRAM_EN);
  EXPECT_EQ(x.board.Read(HW_XMEM_SDRAM_WINDOW + 0x100), 0xA5A5A5A5u);
}

TEST(Xmem, FaultsFailProgramAndEraseKeepBusyAndSilenceAMemory) {
  Xmem x;
  // The last argument names the memory the fault applies to. Further down, -1 names none, and the
  // fault reaches NOR.
  x.board.hardware.SetExternalFault(XmemFault::kProgramError, true, HW_XMEM_SERIAL_NOR);
  EXPECT_EQ(x.Program(HW_XMEM_SERIAL_NOR, 0, {0x00}), HW_XMEM_SR_ERR);
  EXPECT_EQ(x.ReadBack(HW_XMEM_SERIAL_NOR, 0, 1), (std::vector<std::uint8_t>{0xFF}));
  x.ClearErr();
  EXPECT_EQ(x.Program(HW_XMEM_NOR, 0, {0x00}), 0u) << "only the memory named";

  x.board.hardware.SetExternalFault(XmemFault::kEraseError, true, -1);
  EXPECT_EQ(x.Run(HW_XMEM_NOR, HW_XMEM_CMD_ERASE_SECTOR, 0), HW_XMEM_SR_ERR);
  // The zero programmed above is still there: a failed erase reports ERR and leaves the content
  // alone.
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW) & 0xFF, 0u);
  // A fault stays in force until it is switched off, and that does not clear the ERR it caused, so
  // both steps are needed.
  x.board.hardware.SetExternalFault(XmemFault::kEraseError, false, -1);
  x.ClearErr();

  x.board.hardware.SetExternalFault(XmemFault::kBusyStuck, true, HW_XMEM_NOR);
  // Run() gives up after its 1000 polls and returns BUSY. Once the fault is lifted the erase time
  // has long passed, so the next status reads 0 and the sector is erased.
  EXPECT_EQ(x.Run(HW_XMEM_NOR, HW_XMEM_CMD_ERASE_SECTOR, 0), HW_XMEM_SR_BUSY);
  x.board.hardware.SetExternalFault(XmemFault::kBusyStuck, false, HW_XMEM_NOR);
  EXPECT_EQ(x.Sr(), 0u);
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW), 0xFFFFFFFFu);

  x.board.hardware.SetExternalFault(XmemFault::kNoAnswer, true, HW_XMEM_NOR);
  std::uint32_t value = 0;
  EXPECT_FALSE(x.board.Read(HW_XMEM_NOR_WINDOW, value));
  // Clears the data window so that a 0 after the ID command shows that nothing was delivered. The
  // same zeros serve as data for the program command below, which must leave no trace.
  x.board.Write(HW_XMEM_DATA, 0);
  EXPECT_EQ(x.Run(HW_XMEM_NOR, HW_XMEM_CMD_READ_ID, 0), 0u);
  EXPECT_EQ(x.board.Read(HW_XMEM_DATA), 0u) << "no ID";
  // A silent memory gives no ERR, unlike one with a program fault, so the status alone does not
  // reveal that nothing was written.
  EXPECT_EQ(x.Run(HW_XMEM_NOR, HW_XMEM_CMD_PROGRAM, 0x10, 4), 0u);
  x.board.hardware.SetExternalFault(XmemFault::kNoAnswer, false, HW_XMEM_NOR);
  EXPECT_EQ(x.board.Read(HW_XMEM_NOR_WINDOW + 0x10), 0xFFFFFFFFu);
}

BoardOptions Kept(const TempFolder &folder) {
  BoardOptions options = TestBoard::Options(0x413);
  options.stateFolder = folder.Path();
  return options;
}

TEST(XmemState, OneWrittenSectorKeepsAFileOfAboutThatSizeAndComesBack) {
  TempFolder folder;
  const auto path = StateFilePath(folder.Path(), "Board1", 0x413, "external-SNOR");
  constexpr std::uint32_t kSector = 0x2000000;  // in the middle of the 64-Mbyte memory
  {
    Xmem x(Kept(folder));
    std::vector<std::uint8_t> bytes(HW_XMEM_DATA_SIZE);
    // One command takes no more than the data window holds, so the sector is filled block by
    // block. Each byte is block number plus index, modulo 256, which makes the blocks differ.
    for (std::uint32_t at = 0; at < HW_XMEM_SERIAL_NOR_SECTOR; at += HW_XMEM_DATA_SIZE) {
      for (std::uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(at / HW_XMEM_DATA_SIZE + i);
      ASSERT_EQ(x.Program(HW_XMEM_SERIAL_NOR, kSector + at, bytes), 0u);
    }
    // SDRAM is written as well, so the missing file checked below is not due to an untouched
    // memory.
    x.Program(HW_XMEM_SDRAM, 0, {0x01});
    x.board.hardware.SaveState();
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  const auto size = std::filesystem::file_size(path);
  // The file holds the one written sector with less than 64 bytes around it, not the whole memory.
  EXPECT_GT(size, HW_XMEM_SERIAL_NOR_SECTOR);
  EXPECT_LT(size, HW_XMEM_SERIAL_NOR_SECTOR + 64);
  EXPECT_FALSE(std::filesystem::exists(StateFilePath(folder.Path(), "Board1", 0x413, "external-SDRAM")));

  Xmem again(Kept(folder));
  // With blocks of 256 bytes, 0x100 starts block 1, so its bytes are 1 + 0, 1 + 1 and so on. 0xFFC
  // is index 252 of block 15: 15 + 252 = 267, which is 0x0B modulo 256.
  EXPECT_EQ(again.board.Read(HW_XMEM_SERIAL_NOR_WINDOW + kSector + 0x100), 0x04030201u);
  EXPECT_EQ(again.board.Read(HW_XMEM_SERIAL_NOR_WINDOW + kSector + 0xFFC), 0x0E0D0C0Bu);
  EXPECT_EQ(again.board.Read(HW_XMEM_SERIAL_NOR_WINDOW + kSector + 0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(again.board.Read(HW_XMEM_SDRAM_WINDOW), 0xA5A5A5A5u);
}

TEST(XmemState, ADamagedFileIsReportedAndTheMemoryStartsErased) {
  TempFolder folder;
  const auto path = StateFilePath(folder.Path(), "Board1", 0x413, "external-NOR");
  {
    Xmem x(Kept(folder));
    x.Program(HW_XMEM_NOR, 0x40, {0x00});
    x.board.hardware.SaveState();
  }
  {
    // Opened for both reading and writing, the file is not truncated. One byte changes and the
    // length stays right, so it is left to the checksum to object.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(40);
    file.put('\x5A');
  }
  ::testing::internal::CaptureStderr();
  Xmem again(Kept(folder));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fails its checksum"), std::string::npos) << err;
  EXPECT_NE(err.find("the memory starts fresh"), std::string::npos) << err;
  // The byte stored as 0x00 is back to 0xFF, because a file that fails its check is dropped as a
  // whole.
  EXPECT_EQ(again.board.Read(HW_XMEM_NOR_WINDOW + 0x40), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sim
