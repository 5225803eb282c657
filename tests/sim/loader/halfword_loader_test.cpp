// The half-word-group and flash-page-group flash loaders erasing and programming the simulated
// boards' flash, and what their files tell the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "common/hw_flash.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;

struct Device {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t id;
  std::uint32_t flashSize, pageSize;
  std::uint32_t bank2 = 0;  // where a second bank with registers of its own starts; 0: none
};

// Stands apart from the table because the second-bank suite runs on it alone. The second bank
// starts 512 KB into the 1024 KB flash.
const Device kTwoBanks{"Device430", "device=0x430\npreset=blank", "0x430.qxldr", 0x430, 1024 * KB, 2 * KB,
                       0x08080000};

// The option tests take the first four rows by index, so new devices go after them.
const Device kDevices[] = {
    {"Device410", "device=0x410\npreset=blank", "0x410.qxldr", 0x410, 128 * KB, 1 * KB},
    {"Device422", "device=0x422\npreset=blank", "0x422.qxldr", 0x422, 256 * KB, 2 * KB},
    {"Device440", "device=0x440\npreset=blank", "0x440.qxldr", 0x440, 64 * KB, 1 * KB},
    {"Device9A8", "device=0x9A8\npreset=blank", "0x9A8.qxldr", 0x9A8, 128 * KB, 1 * KB},
    {"Device9B0", "device=0x9B0\npreset=blank", "0x9B0.qxldr", 0x9B0, 256 * KB, 2 * KB},
    kTwoBanks,
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Device &d, std::ostream *out) { *out << d.name; }

// GoogleTest builds a new fixture for every test, so each one has a LoaderBoard of its own, made
// with the device's keys before SetUp starts the loader. A failed start in SetUp skips the test
// body.
class HalfWordFlashLoader : public ::testing::TestWithParam<Device> {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Start(GetParam().loader, GetParam().id)); }
  std::uint32_t End() const { return kFlash + GetParam().flashSize; }
  std::uint32_t Page() const { return GetParam().pageSize; }
  bool Erased(std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = board.Read(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
  }

  LoaderBoard board{GetParam().boardKeys};
};

TEST_P(HalfWordFlashLoader, ProgramsVerifiesAndSumsAcrossAPageBorder) {
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  // Starts 0x100 bytes before page 3, so half of the data falls on each side of the border. With 1
  // KB pages that is 0x08000B00 to 0x08000CFF.
  const std::uint32_t at = kFlash + 3 * Page() - 0x100;
  const std::vector<std::uint8_t> bytes = Pattern(0x200, 1);
  ASSERT_TRUE(board.Program(at, bytes));
  EXPECT_EQ(board.Read(at, 0x200), bytes) << "as the debug port reads it";
  // The eight bytes on either side show that nothing outside the range was programmed.
  EXPECT_TRUE(Erased(at - 8, 8));
  EXPECT_TRUE(Erased(at + 0x200, 8));
  EXPECT_EQ(board.InitAnd("CheckSum", {at, 0x200}), ByteSum(bytes));

  ExpectVerifyOf(board, at, bytes);

  // An odd end is padded with an erased byte; the last page programs up to the end.
  ASSERT_TRUE(board.Program(at + 0x201, {0x11, 0x22}));
  EXPECT_EQ(board.Read(at + 0x200, 4), (std::vector<std::uint8_t>{0xFF, 0x11, 0x22, 0xFF}));
  ASSERT_TRUE(board.Program(End() - 16, Pattern(16, 4)));
  EXPECT_EQ(board.Read(End() - 16, 16), Pattern(16, 4));
  EXPECT_FALSE(board.Program(End() - 8, Pattern(16, 3))) << "runs past the end of the flash";
  EXPECT_FALSE(board.Program(0x20001000, Pattern(8, 3))) << "RAM";
}

// This flash takes a new value only in a half-word that reads 0xFFFF, or the value zero in any
// half-word. Clearing a few more bits, which many other flashes allow, is refused.
TEST_P(HalfWordFlashLoader, AProgrammedHalfWordTakesOnlyZeroUntilErased) {
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  const std::uint32_t at = kFlash + Page();
  // As little-endian half-words: 0x1234, 0xFFF0, 0x8000 and 0xFFFF.
  const std::vector<std::uint8_t> first = {0x34, 0x12, 0xF0, 0xFF, 0x00, 0x80, 0xFF, 0xFF};
  ASSERT_TRUE(board.Program(at, first));
  // 0x1030 only clears bits of 0x1234, and below 0x0FF0 only clears bits of 0xFFF0; neither is
  // zero, so both must fail.
  EXPECT_FALSE(board.Program(at, {0x30, 0x10})) << "clearing bits of a programmed half-word";
  EXPECT_FALSE(board.Program(at + 2, {0xF0, 0x0F}));
  EXPECT_EQ(board.Read(at, 8), first) << "a refused half-word keeps what it held";
  ASSERT_TRUE(board.Program(at, {0x00, 0x00, 0x00, 0x00})) << "zero programs over anything";
  // This half-word was given as 0xFFFF before, which left it erased and still open to any value.
  ASSERT_TRUE(board.Program(at + 6, {0xA5, 0x5A})) << "the half-word left erased";
  EXPECT_EQ(board.Read(at, 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0x00, 0x80, 0xA5, 0x5A}));

  // The address is that of the last half-word, yet the whole page goes, including the start that
  // is checked next.
  ASSERT_EQ(board.InitAnd("SectorErase", {at + 6, at + 6, 0, 0}), 1u);
  EXPECT_TRUE(Erased(at, 8));
  ASSERT_TRUE(board.Program(at, first)) << "programmable again after the erase";
}

TEST_P(HalfWordFlashLoader, SectorEraseErasesThePagesHoldingItsAddressesAndMassEraseAll) {
  constexpr std::uint32_t kMark = 16;
  const std::uint32_t p = Page();
  // Each row holds the two addresses given to SectorErase and the range expected to be erased,
  // whose end is exclusive. The last address counts as inside: with 1 KB pages the second row
  // passes 0x080007FE and 0x08001000 and must erase pages 1 to 4, 0x08000400 to 0x080013FF.
  const EraseCase cases[] = {
      {kFlash + p + 0x10, kFlash + p + 0x10, kFlash + p, kFlash + 2 * p},
      {kFlash + 2 * p - 2, kFlash + 4 * p, kFlash + p, kFlash + 5 * p},
      {End() - 2, End() - 2, End() - p, End()},
      {kFlash, kFlash, kFlash, kFlash + p},
  };
  for (const EraseCase &e : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "SectorErase(0x" << e.first << ", 0x" << e.last << ")");
    // Every case starts from blank flash, since a half-word still programmed from the case before
    // would take nothing but zero.
    ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
    // The erase is handed over as a callable so that the helper decides when it runs.
    ExpectEraseOf(board, {e.begin, e.end, kFlash, End(), kMark},
                  [&] { return board.InitAnd("SectorErase", {e.first, e.last, 0, 0}); });
  }
  EXPECT_EQ(board.InitAnd("SectorErase", {End(), End(), 0, 0}), 0u) << "past the flash";
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash + 0x1000, kFlash, 0, 0}), 0u) << "end before start";

  // Data at both ends makes the mass erase prove itself on the first and the last page, which on
  // the two-bank device lie in different banks.
  ASSERT_TRUE(board.Program(kFlash, Pattern(256, 7)));
  ASSERT_TRUE(board.Program(End() - 256, Pattern(256, 8)));
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_TRUE(Erased(kFlash, GetParam().flashSize));
}

// 0x430: each bank through its own registers, a write and an erase across the border, and the bank
// erases.
class HalfWordSecondBank : public HalfWordFlashLoader {};

// The derived fixture adds nothing but a suite name, which lets these tests be instantiated only
// for a device whose bank2 is not 0.
TEST_P(HalfWordSecondBank, TheSecondBankHasItsOwnRegisters) {
  const std::uint32_t bank2 = GetParam().bank2;
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  const std::vector<std::uint8_t> bytes = Pattern(0x200, 9);
  // One write from 0x0807FF00 to 0x080800FF, so its two halves need different registers.
  ASSERT_TRUE(board.Program(bank2 - 0x100, bytes));
  EXPECT_EQ(board.Read(bank2 - 0x100, 0x200), bytes);
  ExpectVerifyOf(board, bank2 - 0x100, bytes);

  // Two bytes before the border up to the border itself: the last page of bank 1 and the first of
  // bank 2 must go, 0x0807F800 to 0x080807FF.
  ASSERT_EQ(board.InitAnd("SectorErase", {bank2 - 2, bank2, 0, 0}), 1u);
  EXPECT_TRUE(Erased(bank2 - Page(), 2 * Page()));

  const std::vector<std::uint8_t> mark = Pattern(64, 10);
  // One mark in each bank, so that each bank erase shows both what it removes and what it leaves
  // alone.
  ASSERT_TRUE(board.Program(kFlash, mark));
  ASSERT_TRUE(board.Program(End() - 64, mark));
  ASSERT_EQ(board.InitAnd("EraseBank2", {0}), 1u);
  EXPECT_EQ(board.Read(kFlash, 64), mark);
  EXPECT_TRUE(Erased(bank2, End() - bank2));
  // EraseBank2 took this mark, and it has to be back before EraseBank1 can be shown to spare it.
  ASSERT_TRUE(board.Program(End() - 64, mark));
  ASSERT_EQ(board.InitAnd("EraseBank1", {0}), 1u);
  EXPECT_TRUE(Erased(kFlash, bank2 - kFlash));
  EXPECT_EQ(board.Read(End() - 64, 64), mark);
}

INSTANTIATE_TEST_SUITE_P(Devices, HalfWordFlashLoader, ::testing::ValuesIn(kDevices),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TwoBanks, HalfWordSecondBank, ::testing::Values(kTwoBanks),
                         [](const auto &info) { return std::string(info.param.name); });

// WriteOB on each option layout: subgroup 1, 3 and 0 at 0x1FFFF800 and the flash-page group's
// option page.
struct OptionDevice {
  // A copy of the kDevices row, which therefore has to be defined earlier in the file.
  Device device;
  std::uint32_t registers, options;
  // The read protection byte that means no protection; it differs between the controllers.
  std::uint8_t level0;
  bool loadsAtReset;  // else at OBL_LAUNCH (subgroups 0 and 3)
  bool userAndData;   // else the half-words after RDP are reserved
};

const OptionDevice kOptionDevices[] = {
    {kDevices[0], HW_HALFWORD_FLASH_BASE, HW_HALFWORD_OPTION_BASE, 0xA5, true, true},     // 0x410
    {kDevices[1], HW_HALFWORD_FLASH_BASE, HW_HALFWORD_OPTION_BASE, 0xAA, false, true},    // 0x422
    {kDevices[2], HW_HALFWORD_FLASH_BASE, HW_HALFWORD_OPTION_BASE, 0xAA, false, true},    // 0x440
    {kDevices[3], HW_FLASHPAGE_FLASH_BASE, HW_FLASHPAGE_OPTION_BASE, 0xA5, true, false},  // 0x9A8
};

void PrintTo(const OptionDevice &d, std::ostream *out) { *out << d.device.name; }

// Option bytes are stored as a value followed by its complement, so 0xA5 becomes A5 5A. The cast
// drops the upper bits that ~ yields after promotion to int.
std::vector<std::uint8_t> Paired(std::initializer_list<std::uint8_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint8_t v : values) {
    bytes.push_back(v);
    bytes.push_back(static_cast<std::uint8_t>(~v));
  }
  return bytes;
}

class HalfWordOptionLoader : public ::testing::TestWithParam<OptionDevice> {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Start(GetParam().device.loader, GetParam().device.id)); }
  // Gives the loader the bytes as they are, odd lengths included. A result of 0 means that either
  // Init or WriteOB itself failed.
  std::uint32_t WriteOB(std::uint32_t address, const std::vector<std::uint8_t> &bytes) {
    if (board.Call("Init", {0}).r0 != 1) return 0;
    EXPECT_EQ(board.Runner().WriteBuffer(bytes), status::kOk);
    return board.Call("WriteOB", {address, static_cast<std::uint32_t>(bytes.size()),
                                  board.Runner().Layout().bufferAddress})
        .r0;
  }
  // The group's option load and the loader again: the system reset of loading the loader, after
  // OBL_LAUNCH and connecting again on subgroups 0 and 3, whose option-reload reset drops the
  // SWD link. Init enables the flash-page controller, which the reset disabled.
  void Reload() {
    const std::uint32_t regs = GetParam().registers;
    if (!GetParam().loadsAtReset) {
      ASSERT_EQ(board.Call("Init", {0}).r0, 1u);
      board.Link().WriteDebug(regs + HW_HALFWORD_CR, HW_HALFWORD_CR_OBL_LAUNCH);
      std::uint32_t value = 0;
      // Waits for a read to fail, the sign that the reset has dropped the link; connecting sooner
      // could reach the device before its reset. The count bounds the wait if the reset never
      // comes.
      for (int i = 0; i < 1000 && board.Link().ReadDebug(regs + HW_HALFWORD_OBR, value) == status::kOk; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(board.Link().EnterDebug(), status::kOk);
      // The system bus answers once the reset phase is over.
      for (int i = 0; i < 1000 && board.Link().ReadDebug(regs + HW_HALFWORD_OBR, value) != status::kOk; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Where options load at reset, this step alone brings them in; on the others it puts the
    // loader back after the reset.
    ASSERT_EQ(board.Runner().Load(board.Image()), 0);
    ASSERT_EQ(board.Call("Init", {0}).r0, 1u);
  }
  std::uint32_t Obr() { return board.Link().ReadDebug(GetParam().registers + HW_HALFWORD_OBR); }

  LoaderBoard board{GetParam().device.boardKeys};
};

// Works through a full write, a partial write, a repeat, an odd length and three refused ranges.
// Each step relies on the values the one before it left.
TEST_P(HalfWordOptionLoader, WriteOBWritesTheHalfWordsItIsGivenAndKeepsTheOthers) {
  const OptionDevice &d = GetParam();
  // Where these half-words are reserved they are given as 0xFF, which Paired turns into FF 00.
  const std::uint8_t user = d.userAndData ? 0x07 : 0xFF, data0 = d.userAndData ? 0x12 : 0xFF,
                     data1 = d.userAndData ? 0x34 : 0xFF;
  const std::vector<std::uint8_t> image = Paired({d.level0, user, data0, data1, 0xFE, 0xFF, 0x7F, 0xFF});
  ASSERT_EQ(WriteOB(d.options, image), 1u) << "over the factory values, which need an erase first";
  EXPECT_EQ(board.Read(d.options, 16), image);

  // Only the write protection, back to none: the half-words before it keep their values.
  const std::vector<std::uint8_t> none = Paired({0xFF, 0xFF, 0xFF, 0xFF});
  // Going from 0xFE back to 0xFF sets a bit, which only an erase can do, so the first eight bytes
  // have to survive that erase.
  ASSERT_EQ(WriteOB(d.options + 8, none), 1u);
  std::vector<std::uint8_t> expected(image.begin(), image.begin() + 8);
  expected.insert(expected.end(), none.begin(), none.end());
  EXPECT_EQ(board.Read(d.options, 16), expected);
  ASSERT_EQ(WriteOB(d.options + 8, none), 1u) << "the same values again";
  EXPECT_EQ(board.Read(d.options, 16), expected);

  // A half-word given as 0xFFFF stays erased; a lone value byte gets its complement.
  ASSERT_EQ(WriteOB(d.options + 12, {0xFF, 0xFF, 0x5A}), 1u);
  EXPECT_EQ(board.Read(d.options + 12, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x5A, 0xA5}));

  EXPECT_EQ(WriteOB(d.options + 16, {0xFF, 0x00}), 0u) << "past the option half-words";
  EXPECT_EQ(WriteOB(d.options - 2, {0xFF, 0x00, 0xFF, 0x00}), 0u) << "starting before them";
  // Four bytes from +14 would end at +18, past the 16 option bytes. The read below shows that the
  // part which would have fitted was not written either.
  EXPECT_EQ(WriteOB(d.options + 14, {0xFF, 0x00, 0xFF, 0x00}), 0u) << "running past them";
  EXPECT_EQ(board.Read(d.options + 12, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x5A, 0xA5}));
  // WRPR shows the options as last loaded, not as they stand in flash, so the load must come
  // first.
  Reload();
  // One byte for each write protection value, the last one on top: 0x5A over three of 0xFF, the
  // erased pair among them.
  EXPECT_EQ(board.Link().ReadDebug(d.registers + HW_HALFWORD_WRPR), 0x5AFFFFFFu);
}

TEST_P(HalfWordOptionLoader, LevelOneRefusesEraseAndWriteOBsLevelZeroErasesTheFlash) {
  const OptionDevice &d = GetParam();
  const std::uint32_t mark = kFlash + 0x800;
  ASSERT_TRUE(board.Program(mark, Pattern(16, 1)));
  // 0x00 is not the level 0 value of any row, so the next option load brings level 1. Until Reload
  // the flash stays as open as before.
  ASSERT_EQ(WriteOB(d.options, Paired({0x00})), 1u);
  Reload();
  EXPECT_NE(Obr() & 2u, 0u) << "level 1";
  std::vector<std::uint8_t> bytes;
  // Uses the runner's Read because the status is what matters here, not the bytes.
  EXPECT_NE(board.Runner().Read(mark, 16, bytes), status::kOk) << "the flash is closed to the debugger";
  EXPECT_EQ(board.InitAnd("MassErase", {0}), 0u);
  EXPECT_EQ(board.InitAnd("SectorErase", {mark, mark, 0, 0}), 0u);

  // Back to level 0 through the option bytes, which still take a write although both flash erases
  // were just refused.
  ASSERT_EQ(WriteOB(d.options, Paired({d.level0})), 1u) << "the regression reports no error";
  Reload();
  EXPECT_EQ(Obr() & 2u, 0u);
  // The loader's own MassErase failed above, so the mark can only have gone through the change of
  // level.
  EXPECT_EQ(board.Read(mark, 16), std::vector<std::uint8_t>(16, 0xFF)) << "the flash was mass-erased";
}

INSTANTIATE_TEST_SUITE_P(Options, HalfWordOptionLoader, ::testing::ValuesIn(kOptionDevices),
                         [](const auto &info) { return std::string(info.param.device.name); });

// Every loader file of these controllers: the record the program reads, the functions it calls,
// and room in the device's RAM for the loader, its stack and the engine's spare.
TEST(HalfWordFlashLoaderFiles, DescribeTheirFlashAndFitTheDevicesRam) {
  for (std::uint16_t device : {0x410, 0x412, 0x414, 0x418, 0x420, 0x428, 0x430, 0x422, 0x432, 0x438, 0x439,
                               0x446, 0x440, 0x442, 0x444, 0x445, 0x448, 0x9A8, 0x9B0}) {
    // The expected page count and size come from the device table, so a loader record that
    // disagrees with its row fails. A device without a row ends the loop, as there is nothing to
    // compare with.
    const DeviceRow *row = FindDeviceRow(device);
    ASSERT_NE(row, nullptr) << device;
    ExpectLoaderFile({row->loader_file, device, row->page_count, row->page_size, 0xFF, device == 0x430, true});
  }
}

}  // namespace
