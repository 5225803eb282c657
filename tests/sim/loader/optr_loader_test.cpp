// The OPTR-group, 0x460 and 0x495 flash loaders erasing and programming the simulated boards' flash
// in every organisation a board can run, on either core of 0x495, and what their files tell the
// program.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/hw_flash.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

// Runs flash loaders on simulated boards and checks both the value a loader function returns and
// the flash as the debug port then reads it. A table of organisations feeds one parameterised
// fixture, which starts the board and confirms its OPTR bits before the test body runs. A
// programmed unit refuses a second write, so the order of erases and writes in the bodies matters.
// Two further suites stand apart from the table: one checks loader files, the other writes option
// bytes.
constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;

// One row of the test table. An erase case holds the first and last address passed to SectorErase,
// then the start and exclusive end of the range that must come out erased.
struct Organisation {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  std::uint32_t flashSize;
  std::uint32_t optrMask, optr;  // the loaded OPTR bits that select the organisation
  std::uint32_t bank2;           // second bank's start; 0 with one bank
  std::uint32_t border;          // a border of two pages that a write crosses
  std::vector<EraseCase> erases;
  // SectorErase's r2 and r3 as the program passes them on 0x415: the size code and DUALBANK.
  std::uint32_t r2, r3;
  std::uint8_t ap = 0;  // the core that runs the loader
};

// In Device415OneMbyte the call from 0x0807F800 to 0x08080000 names the last 2-Kbyte page of bank
// 1 and the first of bank 2. The last address counts as inside the range, so its whole page goes
// too and the erased range ends at 0x08080800.
const Organisation kOrganisations[] = {
    {"Device415OneMbyte", "device=0x415\npreset=blank", "0x415.qxldr", 0x415, 1 * MB, HW_OPTR_OPTR_DUALBANK,
     HW_OPTR_OPTR_DUALBANK, 0x08080000, 0x08080000,
     {{0x08000810, 0x08000810, 0x08000800, 0x08001000}, {0x0807F800, 0x08080000, 0x0807F800, 0x08080800}}, 0, 1},
    {"Device415HalfMbyteOneBank", "device=0x415\nflash_kb=512\npreset=blank\nsysword.0x1FFF7800=0xFFCFF8AA\nsysword.0x1FFF7804=0x00300755",
     "0x415.qxldr", 0x415, 512 * KB, HW_OPTR_OPTR_DUALBANK, 0, 0, 0x08040000,
     {{0x0803F800, 0x08040000, 0x0803F800, 0x08040800}, {0x0807F808, 0x0807FFF8, 0x0807F800, 0x08080000}}, 1, 0},
    {"Device415HalfMbyteTwoBanks", "device=0x415\nflash_kb=512\npreset=blank", "0x415.qxldr", 0x415, 512 * KB,
     HW_OPTR_OPTR_DUALBANK, HW_OPTR_OPTR_DUALBANK, 0x08040000, 0x08040000,
     {{0x0803F800, 0x08040000, 0x0803F800, 0x08040800}}, 1, 1},
    {"Device470TwoBanks", "device=0x470\npreset=blank", "0x470.qxldr", 0x470, 2 * MB, HW_OPTR_OPTR_DBANK,
     HW_OPTR_OPTR_DBANK, 0x08100000, 0x08100000,
     {{0x08003010, 0x08003010, 0x08003000, 0x08004000}, {0x080FF000, 0x08100000, 0x080FF000, 0x08101000}}, 0, 0},
    // With one bank the program names 8-Kbyte page n by its sector n of 4 Kbytes plus n x 4 Kbytes.
    {"Device470OneBank", "device=0x470\npreset=blank\nsysword.0x40022020=0x3FAFF8AA", "0x470.qxldr", 0x470, 2 * MB,
     HW_OPTR_OPTR_DBANK, 0, 0, 0x08100000,
     {{3 * 4 * KB + 3 * 4 * KB + kFlash, 3 * 4 * KB + 3 * 4 * KB + kFlash, 0x08006000, 0x08008000},
      {0x080FE000, 0x08100000, 0x080FE000, 0x08102000}},
     0, 0},
    {"Device460", "device=0x460\npreset=blank", "0x460.qxldr", 0x460, 64 * KB, 0, 0, 0, 0x08008000,
     {{0x08000000, 0x08000000, 0x08000000, 0x08000800}, {0x08007FF8, 0x08008008, 0x08007800, 0x08008800}}, 0, 0},
    {"Device495", "device=0x495\npreset=blank", "0x495.qxldr", 0x495, 1 * MB, 0, 0, 0, 0x08080000,
     {{0x08000010, 0x08000010, 0x08000000, 0x08001000}, {0x080FEFF8, 0x080FF000, 0x080FE000, 0x08100000}}, 0, 0},
    {"Device495SecondCore", "device=0x495\npreset=blank", "0x495.qxldr", 0x495, 1 * MB, 0, 0, 0, 0x08001000,
     {{0x08080000, 0x08081FFF, 0x08080000, 0x08082000}}, 0, 0, 1},
};

// GoogleTest finds this overload through the namespace of Organisation and prints the row's name
// in a failure; without it the row would be dumped as raw bytes.
void PrintTo(const Organisation &o, std::ostream *out) { *out << o.name; }

class OptrFlashLoader : public ::testing::TestWithParam<Organisation> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board.Start(GetParam().loader, GetParam().device, GetParam().ap));
    const std::uint32_t optr = board.Link().ReadDebug(HW_OPTR_OPTR);
    ASSERT_EQ(optr & GetParam().optrMask, GetParam().optr)
        << "the board does not run the organisation it was configured for: OPTR 0x" << std::hex << optr;
  }
  std::uint32_t End() const { return kFlash + GetParam().flashSize; }
  bool Erased(std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = board.Read(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
  }
  std::uint32_t SectorErase(std::uint32_t first, std::uint32_t last) {
    return board.InitAnd("SectorErase", {first, last, GetParam().r2, GetParam().r3});
  }

  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is valid here. A
  // fixture object serves one test, so boards are not shared between tests.
  LoaderBoard board{GetParam().boardKeys};
};

TEST_P(OptrFlashLoader, SectorEraseErasesThePagesHoldingItsAddresses) {
  constexpr std::uint32_t kMark = 16;
  for (const EraseCase &e : GetParam().erases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "SectorErase(0x" << e.first << ", 0x" << e.last << ")");
    // Marks outside the previous case's range are still programmed, and a unit takes data once
    // between erases, so the whole flash is cleared before the next case.
    ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
    ExpectEraseOf(board, {e.begin, e.end, kFlash, End(), kMark}, [&] { return SectorErase(e.first, e.last); });
  }
  EXPECT_EQ(SectorErase(End(), End()), 0u) << "past the flash";
  EXPECT_EQ(SectorErase(kFlash + 0x1000, kFlash), 0u) << "end before start";
}

TEST_P(OptrFlashLoader, ProgramsVerifiesAndSumsAcrossAPageBorder) {
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  // Half of the 0x200 bytes fall on each side of the border: with 0x08080000 the write runs from
  // 0x0807FF00 up to 0x08080100.
  const std::uint32_t at = GetParam().border - 0x100;
  const std::vector<std::uint8_t> bytes = Pattern(0x200, 1);
  ASSERT_TRUE(board.Program(at, bytes));
  EXPECT_EQ(board.Read(at, 0x200), bytes) << "as the debug port reads it";
  EXPECT_TRUE(Erased(at - 8, 8));
  EXPECT_TRUE(Erased(at + 0x200, 8));
  EXPECT_EQ(board.InitAnd("CheckSum", {at, 0x200}), ByteSum(bytes));

  ExpectVerifyOf(board, at, bytes);

  // A unit holds its data until erased; an unaligned end is padded with erased bytes.
  EXPECT_FALSE(board.Program(at, Pattern(8, 2))) << "programmed twice";
  EXPECT_EQ(board.Read(at, 8), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));
  // The two bytes land at offsets 3 and 4 of the still erased 8 bytes after the block, so three
  // 0xFF come before them and three after.
  ASSERT_TRUE(board.Program(at + 0x203, {0x11, 0x22}));
  EXPECT_EQ(board.Read(at + 0x200, 8), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x11, 0x22, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(board.Program(End() - 8, Pattern(16, 3))) << "runs past the end of the flash";
  EXPECT_FALSE(board.Program(0x20001000, Pattern(8, 3))) << "RAM";
}

TEST_P(OptrFlashLoader, MassEraseAndBankEraseClearWhatTheySay) {
  const Organisation &o = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(256, 7);
  const std::uint32_t last = End() - 256;
  // ASSERT_TRUE needs a function returning void, which this lambda is. The blocks sit at both ends
  // of the flash, so two banks get one each.
  auto programBoth = [&] {
    ASSERT_TRUE(board.Program(kFlash, bytes));
    ASSERT_TRUE(board.Program(last, bytes));
  };
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_EQ(board.Image().Function("EraseBank2").has_value(), o.device != 0x460 && o.device != 0x495);
  // With a second bank both bank erases are exercised. Device470OneBank has the function but a
  // bank2 of 0, so there the call must return 0. A loader without the function goes straight to
  // MassErase.
  if (board.Image().Function("EraseBank2") && o.bank2) {
    programBoth();
    ASSERT_EQ(board.InitAnd("EraseBank2", {0}), 1u);
    EXPECT_EQ(board.Read(kFlash, 256), bytes);
    EXPECT_TRUE(Erased(last, 256));
    // Erasing bank 1 as well leaves both blocks blank, which the second programBoth() needs.
    ASSERT_EQ(board.InitAnd("EraseBank1", {0}), 1u);
    EXPECT_TRUE(Erased(kFlash, 256));
  } else if (board.Image().Function("EraseBank2")) {
    EXPECT_EQ(board.InitAnd("EraseBank2", {0}), 0u) << "there is no second bank";
  }
  programBoth();
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_TRUE(Erased(kFlash, o.flashSize));
}

TEST_P(OptrFlashLoader, WriteProgramsTheOtpAreaOnce) {
  const std::vector<std::uint8_t> bytes = Pattern(32, 5);
  const std::uint32_t last = HW_OPTR_OTP_BASE + HW_OPTR_OTP_SIZE - 32;
  ASSERT_TRUE(board.Program(HW_OPTR_OTP_BASE, bytes));
  ASSERT_TRUE(board.Program(last, bytes));
  EXPECT_EQ(board.Read(HW_OPTR_OTP_BASE, 32), bytes);
  EXPECT_EQ(board.Read(last, 32), bytes);
  EXPECT_FALSE(board.Program(HW_OPTR_OTP_BASE, bytes)) << "never erased, so programmed once";
  EXPECT_FALSE(board.Program(last + 8, Pattern(32, 6))) << "runs past the area";
  ASSERT_EQ(board.InitAnd("MassErase", {0}), 1u);
  EXPECT_EQ(board.Read(HW_OPTR_OTP_BASE, 32), bytes);
}

// The row's name becomes part of the test name, so it must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Organisations, OptrFlashLoader, ::testing::ValuesIn(kOrganisations),
                         [](const auto &info) { return std::string(info.param.name); });

// Every loader file of these controllers: the record the program reads, the functions it calls,
// and room in the device's RAM for the loader, its stack and the engine's spare.
TEST(OptrFlashLoaderFiles, DescribeTheirFlashAndFitTheDevicesRam) {
  // The third and fourth values multiply to the flash size where the table above gives one: 512 x
  // 2 Kbytes is the 1 Mbyte of 0x415, and 32 x 2 Kbytes the 64 Kbytes of 0x460. The fifth is the
  // value of an erased byte.
  for (const LoaderFileFacts &f : {LoaderFileFacts{"0x415.qxldr", 0x415, 512, 2 * KB, 0xFF, true, true},
                                   LoaderFileFacts{"0x470.qxldr", 0x470, 512, 4 * KB, 0xFF, true},
                                   LoaderFileFacts{"0x460.qxldr", 0x460, 32, 2 * KB, 0xFF, false},
                                   LoaderFileFacts{"0x461.qxldr", 0x461, 512, 2 * KB, 0xFF, true, true},
                                   LoaderFileFacts{"0x435.qxldr", 0x435, 128, 2 * KB, 0xFF, false},
                                   LoaderFileFacts{"0x462.qxldr", 0x462, 256, 2 * KB, 0xFF, false},
                                   LoaderFileFacts{"0x495.qxldr", 0x495, 256, 4 * KB, 0xFF, false}}) {
    ExpectLoaderFile(f);
  }
}

// WriteOB takes option bytes at the registers or at the images, programs them with OPTSTRT and
// leaves the reload to the program: the values are stored, the link stays, nothing loads.
TEST(OptrWriteOB, ProgramsRegistersOrImagesWithoutReloading) {
  struct Case {
    const char *what;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    std::uint32_t reg, value, image;  // the register, the value it then holds, its image slot
  };
  // Bytes are little-endian: BB F0 EF FF becomes 0xFFEFF0BB. A single byte at WRP2AR + 2 changes
  // bits 16 to 23 and keeps the rest, giving 0xFF10FFFF. In the image case the last four bytes
  // spell 0xFFFCFFFD, the complement of 0x00030002.
  const Case cases[] = {
      {"OPTR as a register", HW_OPTR_OPTR, {0xBB, 0xF0, 0xEF, 0xFF}, HW_OPTR_OPTR, 0xFFEFF0BB, HW_OPTR_IMAGE_BANK1},
      {"one byte of WRP2AR", HW_OPTR_WRP2AR + 2, {0x10}, HW_OPTR_WRP2AR, 0xFF10FFFF, HW_OPTR_IMAGE_BANK2 + 0x18},
      {"the WRP1A slot of the image with its complement", HW_OPTR_IMAGE_BANK1 + 0x18,
       {0x02, 0x00, 0x03, 0x00, 0xFD, 0xFF, 0xFC, 0xFF}, HW_OPTR_WRP1AR, 0x00030002, HW_OPTR_IMAGE_BANK1 + 0x18},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Option values outlive a call, so a new board per case keeps the expected values independent
    // of the case before.
    LoaderBoard board("device=0x415\npreset=blank");
    ASSERT_TRUE(board.Start("0x415.qxldr", 0x415));
    ASSERT_EQ(board.Runner().WriteBuffer(c.bytes), status::kOk);
    ASSERT_EQ(board.Call("Init", {0}).r0, 1u);
    const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
    EXPECT_EQ(board.Call("WriteOB", {c.address, std::uint32_t(c.bytes.size()), buffer}).r0, 1u);
    EXPECT_EQ(board.Link().ReadDebug(c.reg), c.value);
    EXPECT_EQ(board.Link().ReadDebug(c.image), c.value) << "stored";
    // The complement must be stored too, even when the case wrote to a register and supplied no
    // complement itself.
    EXPECT_EQ(board.Link().ReadDebug(c.image + 4), ~c.value);
    EXPECT_EQ(board.Link().ReadDebug(HW_OPTR_CR) & HW_OPTR_CR_OPTLOCK, 0u) << "no reload reset the controller";
  }
}

}  // namespace
