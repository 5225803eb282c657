// The OPTCR-group flash loaders erasing and programming the simulated boards' flash, in every
// organisation a board can run: each loader finds sectors by address through the organisation
// the board is in, which the erased extents show.
#include <gtest/gtest.h>

#include "common/hw_flash.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

// The tests below compute their addresses from this base, and the table rows spell theirs out in
// full.
constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;
constexpr std::uint32_t kVoltageRange = 2;  // the boards run at 3.3 V

// One configuration of a board, with the flash geometry it must then show. The parameterised tests
// take their addresses from these fields, so a new organisation needs a new row and no new test
// code.
struct Organisation {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  std::uint32_t flashSize;
  std::uint32_t bankOption;      // the option control bit that selects the organisation
  bool bankOptionSet;
  std::uint32_t bank2;           // second bank's start; 0 with one bank
  std::uint32_t border;          // a border of two sectors that a write crosses
  // Each case holds the two addresses passed to SectorErase, then the start and the exclusive end
  // of the extent that must be erased. The last address is inclusive: {0x0800C000, 0x08020000}
  // also takes the whole sector that begins at 0x08020000, so the extent ends at 0x08040000.
  std::vector<EraseCase> erases;
};

// The extents are chosen to tell the organisations apart. On the 1-Mbyte 0x419 board, address
// 0x08084000 lies in a 128-Kbyte sector from 0x08080000 to 0x080A0000 with one bank, but in a
// 16-Kbyte sector from 0x08084000 to 0x08088000 with two. A loader that assumed the wrong
// organisation would erase the wrong extent. The two option bits have opposite senses: a set DB1M
// goes with two banks here, a set NDBANK with one.
const Organisation kOrganisations[] = {
    {"Device413", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, 1 * MB, HW_OPTCR_OPTCR_DB1M, false, 0, 0x08020000,
     {{0x08010100, 0x08010100, 0x08010000, 0x08020000}, {0x0800C000, 0x08020000, 0x0800C000, 0x08040000}}},
    // The program takes the device's own loader when the feature word says the device cannot
    // switch banks, else the 0x413 one; both must find the second bank.
    {"Device419TwoMbytes", "device=0x419\npreset=blank\nsysword.0x1FFF7BF0=0xFFFFFFFF", "0x419.qxldr", 0x419, 2 * MB,
     HW_OPTCR_OPTCR_DB1M, false, 0x08100000, 0x08100000,
     {{0x08104008, 0x08104008, 0x08104000, 0x08108000}, {0x080E0000, 0x08100000, 0x080E0000, 0x08104000}}},
    {"Device419TwoMbytesDualBankCapable", "device=0x419\npreset=blank", "0x413.qxldr", 0x419, 2 * MB,
     HW_OPTCR_OPTCR_DB1M, false, 0x08100000, 0x08100000,
     {{0x08104008, 0x08104008, 0x08104000, 0x08108000}, {0x080E0000, 0x08100000, 0x080E0000, 0x08104000}}},
    {"Device419OneMbyteOneBank", "device=0x419\nflash_kb=1024\npreset=blank", "0x413.qxldr", 0x419, 1 * MB,
     HW_OPTCR_OPTCR_DB1M, false, 0, 0x08080000, {{0x08084000, 0x08084000, 0x08080000, 0x080A0000}}},
    {"Device419OneMbyteTwoBanks", "device=0x419\nflash_kb=1024\npreset=blank\nsysword.0x1FFFC008=0x4FFF",
     "0x419_DB1M_On.qxldr", 0x419, 1 * MB, HW_OPTCR_OPTCR_DB1M, true, 0x08080000, 0x08080000,
     {{0x08084000, 0x08084000, 0x08084000, 0x08088000}, {0x08060000, 0x08080000, 0x08060000, 0x08084000}}},
    {"Device451OneBank", "device=0x451\npreset=blank", "0x451.qxldr", 0x451, 2 * MB, HW_OPTCR_OPTCR_NDBANK, true, 0,
     0x08040000,
     {{0x08008000, 0x08008000, 0x08008000, 0x08010000}, {0x08020000, 0x08040000, 0x08020000, 0x08080000}}},
    {"Device451TwoBanks", "device=0x451\npreset=blank\nsysword.0x1FFF0008=0xDFFF", "0x451_DB_On.qxldr", 0x451,
     2 * MB, HW_OPTCR_OPTCR_NDBANK, false, 0x08100000, 0x08100000,
     {{0x08008000, 0x08008000, 0x08008000, 0x0800C000}, {0x080E0000, 0x08100000, 0x080E0000, 0x08104000}}},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name as the
// parameter instead of its raw bytes.
void PrintTo(const Organisation &o, std::ostream *out) { *out << o.name; }

class FlashLoader : public ::testing::TestWithParam<Organisation> {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on with a loader that
  // did not start.
  void SetUp() override {
    ASSERT_TRUE(board.Start(GetParam().loader, GetParam().device));
    // The option register is read back from the running board, since a mistake in the board keys
    // could otherwise leave another organisation active and make the expected extents meaningless.
    const std::uint32_t optcr = board.Link().ReadDebug(HW_OPTCR_OPTCR);
    ASSERT_EQ((optcr & GetParam().bankOption) != 0, GetParam().bankOptionSet)
        << "the board does not run the organisation it was configured for: OPTCR 0x" << std::hex << optcr;
  }
  // The exclusive end of the flash: 0x08100000 for a 1-Mbyte board.
  std::uint32_t End() const { return kFlash + GetParam().flashSize; }
  // all_of is true for no bytes at all, so the answer means something only for a length above 0.
  bool Erased(std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = board.Read(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
  }

  // GoogleTest sets the parameter before it constructs the fixture, so this initialiser may use
  // it. Each test gets a board of its own, and nothing programmed in one test reaches the next.
  LoaderBoard board{GetParam().boardKeys};
};

TEST_P(FlashLoader, SectorEraseErasesTheSectorsHoldingItsAddresses) {
  constexpr std::uint32_t kMark = 16;
  for (const EraseCase &e : GetParam().erases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "SectorErase(0x" << e.first << ", 0x" << e.last << ")");
    // Each case starts from erased flash, so what an earlier case programmed or erased cannot
    // decide this one.
    ASSERT_EQ(board.InitAnd("MassErase", {kVoltageRange}), 1u);
    // Marks across the range too, since a sector erase may take a sector or several.
    std::vector<std::uint32_t> across;
    // Seven marks at the eighths of the extent, rounded down to 16 bytes. For 0x0800C000 to
    // 0x08040000 the step is 0x6800, which puts three marks in the 64-Kbyte sector and four in the
    // 128-Kbyte one, so skipping either sector leaves marks behind.
    for (std::uint32_t k = 1; k < 8; ++k) across.push_back((e.begin + k * ((e.end - e.begin) / 8)) & ~(kMark - 1));
    ExpectEraseOf(board, {e.begin, e.end, kFlash, End(), kMark, 0xFF, across},
                  [&] { return board.InitAnd("SectorErase", {e.first, e.last, kVoltageRange}); });
  }
}

TEST_P(FlashLoader, ProgramsAtEveryWidthAndVerifies) {
  ASSERT_EQ(board.InitAnd("MassErase", {kVoltageRange}), 1u);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  // One mass erase serves the three rounds because their targets lie 0x2000 apart and do not
  // overlap. With the border at 0x08020000, range 0 writes 0x0801FF81 to 0x08020083 and so crosses
  // it.
  for (std::uint32_t range : {0u, 1u, 2u}) {
    SCOPED_TRACE(::testing::Message() << "voltage range " << range);
    // An odd start and length: the loader narrows the stores at both ends.
    const std::uint32_t at = GetParam().border - 0x80 + range * 0x2000 + 1;
    const std::vector<std::uint8_t> bytes = Pattern(0x103, range);
    ASSERT_TRUE(board.Program(at, bytes, range));
    EXPECT_EQ(board.Read(at, static_cast<std::uint32_t>(bytes.size())), bytes);
    // The bytes just before and after must still be 0xFF, which shows that the stores at the odd
    // ends did not spill over.
    EXPECT_TRUE(Erased(at - 1, 1));
    EXPECT_TRUE(Erased(at + static_cast<std::uint32_t>(bytes.size()), 1));
    EXPECT_EQ(board.InitAnd("CheckSum", {at, static_cast<std::uint32_t>(bytes.size())}), ByteSum(bytes));

    // Verify over the whole words, as the program asks for it.
    const std::uint32_t words = 0x100 / 4, start = at + 3;
    // The start at + 3 is word aligned, as at ends in 0x81. The 64 words from there cover bytes 3
    // to 0x102 of the pattern, which is exactly its end.
    std::vector<std::uint8_t> expected(bytes.begin() + 3, bytes.begin() + 3 + 4 * words);
    ASSERT_EQ(board.Runner().WriteBuffer(expected), status::kOk);
    CallResult r = board.Call("Verify", {start, buffer, words, 0});
    // On a match r0 is 0 and r1 holds the byte sum of the compared range.
    EXPECT_EQ(r.r0, 0u);
    EXPECT_EQ(r.r1, ByteSum(expected));
    // One bit changes in the buffer while the flash stays as it was. Offset 0x7E is not a multiple
    // of 4, so the expected result checks that Verify reports the address of the differing byte
    // and not of its word.
    expected[0x7E] ^= 0x80;
    ASSERT_EQ(board.Runner().WriteBuffer(expected), status::kOk);
    r = board.Call("Verify", {start, buffer, words, 0});
    EXPECT_EQ(r.r0, start + 0x7E);
  }
}

TEST_P(FlashLoader, MassEraseAndBankEraseClearWhatTheySay) {
  const Organisation &o = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(256, 7);
  // The last 256 bytes of the flash lie in the second bank when there is one, and the first 256 in
  // bank 1.
  const std::uint32_t last = End() - 256;
  // The lambda returns void, as ASSERT_TRUE requires; a failure there leaves the lambda, not the
  // test.
  auto programBoth = [&] {
    ASSERT_TRUE(board.Program(kFlash, bytes));
    ASSERT_TRUE(board.Program(last, bytes));
  };
  ASSERT_EQ(board.InitAnd("MassErase", {kVoltageRange}), 1u);
  // Three cases: with a second bank both bank erases are tried, with one bank EraseBank2 must
  // return 0, and a loader without the function skips this part.
  if (board.Image().Function("EraseBank2") && o.bank2) {
    programBoth();
    // Bank 2 goes first while bank 1 still holds its pattern, so the next check can show that bank
    // 1 was left alone.
    ASSERT_EQ(board.InitAnd("EraseBank2", {kVoltageRange}), 1u);
    EXPECT_EQ(board.Read(kFlash, 256), bytes);
    EXPECT_TRUE(Erased(last, 256));
    ASSERT_EQ(board.InitAnd("EraseBank1", {kVoltageRange}), 1u);
    EXPECT_TRUE(Erased(kFlash, 256));
  } else if (board.Image().Function("EraseBank2")) {
    EXPECT_EQ(board.InitAnd("EraseBank2", {kVoltageRange}), 0u) << "there is no second bank";
  }
  // Both ends are erased again on every path to here, either by the bank erases or because nothing
  // was programmed, so the pattern can be written once more.
  programBoth();
  ASSERT_EQ(board.InitAnd("MassErase", {kVoltageRange}), 1u);
  EXPECT_TRUE(Erased(kFlash, o.flashSize));
}

// The generator turns the row's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Organisations, FlashLoader, ::testing::ValuesIn(kOrganisations),
                         [](const auto &info) { return std::string(info.param.name); });

// What Write and SectorErase must refuse.
struct FlashLoaderLimits : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(board.Start("0x413.qxldr", 0x413)); }
  LoaderBoard board{"device=0x413\npreset=blank"};
};

TEST_F(FlashLoaderLimits, RefusesWhatItCannotProgramOrErase) {
  const std::vector<std::uint8_t> bytes = Pattern(32, 3);
  const std::uint32_t afterOtp = HW_OPTCR_OTP_LOCK_BASE + HW_OPTCR_OTP_LOCK_SIZE;
  // The first address past the flash, the word before it, an address in RAM and the first one
  // after the OTP lock bytes.
  for (std::uint32_t outside : {kFlash + 1 * MB, kFlash - 4, 0x20001000u, afterOtp}) {
    SCOPED_TRACE(::testing::Message() << std::hex << outside);
    EXPECT_FALSE(board.Program(outside, bytes));
  }
  EXPECT_FALSE(board.Program(kFlash + 1 * MB - 16, bytes)) << "runs past the end of the flash";

  // Programming only clears bits: bringing a 0 back to 1 fails.
  ASSERT_TRUE(board.Program(kFlash + 0x100, {0x0F, 0x0F, 0x0F, 0x0F}));
  EXPECT_FALSE(board.Program(kFlash + 0x100, {0xFF, 0xFF, 0xFF, 0xFF}));

  // The three refusals are a range wholly past the flash, a last address below the first, and a
  // valid start whose inclusive last address is one byte too far.
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash + 1 * MB, kFlash + 1 * MB, kVoltageRange}), 0u);
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash + 0x8000, kFlash + 0x4000, kVoltageRange}), 0u);
  EXPECT_EQ(board.InitAnd("SectorErase", {kFlash, kFlash + 1 * MB, kVoltageRange}), 0u);
  // 0x08000100 lies in the first sector, which the last refused call would have erased first. The
  // surviving bytes show that the range is checked before erasing begins.
  EXPECT_EQ(board.Read(kFlash + 0x100, 4), (std::vector<std::uint8_t>{0x0F, 0x0F, 0x0F, 0x0F}))
      << "a refused erase erased something";
}

// Below 2.1 V only byte stores program: the voltage range argument chooses the width.
TEST(FlashLoaderSupply, TheVoltageRangeChoosesTheProgramWidth) {
  LoaderBoard board{"device=0x413\npreset=blank\nvoltage=2.0"};
  ASSERT_TRUE(board.Start("0x413.qxldr", 0x413));
  const std::vector<std::uint8_t> bytes = Pattern(16, 4);
  // Each attempt has its own address, so whatever a failed one leaves behind cannot affect the
  // byte-wide write at the end.
  EXPECT_FALSE(board.Program(kFlash + 0x200, bytes, 2));
  EXPECT_FALSE(board.Program(kFlash + 0x300, bytes, 1));
  ASSERT_TRUE(board.Program(kFlash + 0x400, bytes, 0));
  EXPECT_EQ(board.Read(kFlash + 0x400, 16), bytes);
}

// Write serves the one-time programmable area, lock bytes included.
struct OtpArea {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  // Block n starts at base + n * blockSize and has its lock byte at lockBase + n.
  std::uint32_t base, lockBase, blockSize;
};

void PrintTo(const OtpArea &o, std::ostream *out) { *out << o.name; }

class FlashLoaderOtp : public ::testing::TestWithParam<OtpArea> {};

// The first write goes to block 0, and clearing lock byte 1 then closes block 1. Block 2 is tried
// last to show that the lock reaches no further.
TEST_P(FlashLoaderOtp, WriteProgramsTheOtpAreaUntilABlockIsLocked) {
  const OtpArea &o = GetParam();
  LoaderBoard board{o.boardKeys};
  ASSERT_TRUE(board.Start(o.loader, o.device));
  const std::vector<std::uint8_t> bytes = Pattern(32, 5);
  ASSERT_TRUE(board.Program(o.base, bytes));
  EXPECT_EQ(board.Read(o.base, 32), bytes);
  // Locking block 1 refuses programming there, not in block 2.
  ASSERT_TRUE(board.Program(o.lockBase + 1, {0x00}));
  EXPECT_FALSE(board.Program(o.base + o.blockSize, bytes));
  EXPECT_TRUE(board.Program(o.base + 2 * o.blockSize, bytes));
}

// The area divides into 16 blocks on both devices, hence the block size of a sixteenth.
INSTANTIATE_TEST_SUITE_P(
    Devices, FlashLoaderOtp,
    ::testing::Values(OtpArea{"Device413", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, HW_OPTCR_OTP_BASE,
                              HW_OPTCR_OTP_LOCK_BASE, HW_OPTCR_OTP_SIZE / 16},
                      OtpArea{"Device451", "device=0x451\npreset=blank", "0x451.qxldr", 0x451,
                              HW_OPTCR_OTP_BASE_0X451, HW_OPTCR_OTP_LOCK_BASE_0X451, HW_OPTCR_OTP_SIZE_0X451 / 16}),
    [](const auto &info) { return std::string(info.param.name); });

// WriteOB takes option bytes as the register's bytes or as image half-words, programs them with
// OPTSTRT, and closes the option lock only when bit 0 of the register's first byte asks for it.
struct OptionWrite {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
  std::uint32_t reg;       // the register read back
  std::uint32_t expected;  // its value afterwards
};

void PrintTo(const OptionWrite &o, std::ostream *out) { *out << o.name; }

class FlashLoaderOptions : public ::testing::TestWithParam<OptionWrite> {};

TEST_P(FlashLoaderOptions, WriteObProgramsRegisterBytesAndImageHalfWords) {
  const OptionWrite &c = GetParam();
  LoaderBoard board{c.boardKeys};
  ASSERT_TRUE(board.Start(c.loader, c.device));
  ASSERT_EQ(board.Runner().WriteBuffer(c.bytes), status::kOk);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  EXPECT_EQ(board.InitAnd("WriteOB", {c.address, static_cast<std::uint32_t>(c.bytes.size()), buffer, 0}), 1u);
  EXPECT_EQ(board.Link().ReadDebug(c.reg), c.expected) << std::hex << board.Link().ReadDebug(c.reg);

  // An address that holds no option byte is refused, and nothing changes.
  EXPECT_EQ(board.InitAnd("WriteOB", {HW_OPTCR_OPTCR - 2, 2, buffer, 0}), 0u);
  EXPECT_EQ(board.Link().ReadDebug(c.reg), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FlashLoaderOptions,
    ::testing::Values(
        OptionWrite{"RegisterBytesLockedAfter", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, HW_OPTCR_OPTCR,
                    {0xE1, 0xAA, 0xFD, 0x0F}, HW_OPTCR_OPTCR, 0x0FFDAAE1},
        OptionWrite{"RegisterBytesLeftOpen", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, HW_OPTCR_OPTCR,
                    {0xE8, 0xAA}, HW_OPTCR_OPTCR, 0x0FFFAAE8},
        OptionWrite{"ImageUpperHalfWord", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, 0x1FFFC008,
                    {0xFB, 0x0F}, HW_OPTCR_OPTCR, 0x0FFBAAEC},
        OptionWrite{"SecondRegisterOf419", "device=0x419\npreset=blank", "0x419.qxldr", 0x419, HW_OPTCR_OPTCR1,
                    {0x00, 0x00, 0xFE, 0x0F}, HW_OPTCR_OPTCR1, 0x0FFE0000},
        OptionWrite{"BootAddressOf451ByItsImage", "device=0x451\npreset=blank", "0x451.qxldr", 0x451, 0x1FFF0010,
                    {0x40, 0x00}, HW_OPTCR_OPTCR1, 0x00400040}),
    [](const auto &info) { return std::string(info.param.name); });

// At read-out protection level 1, with the debugger in, the flash is closed to the core as well:
// a loader that reads it locks up, and one that programs it is refused.
TEST(FlashLoaderProtection, AtLevelOneAReadLocksTheLoaderUpAndAWriteFails) {
  LoaderBoard board{"device=0x413\npreset=blank\noption.rdp=1"};
  ASSERT_TRUE(board.Start("0x413.qxldr", 0x413));
  ASSERT_EQ(board.Call("Init", {1}).r0, 1u);
  ASSERT_EQ(board.Runner().WriteBuffer(Pattern(16, 1)), status::kOk);
  EXPECT_EQ(board.Call("Write", {kFlash, 16, board.Runner().Layout().bufferAddress, kVoltageRange}).r0, 0u);
  ASSERT_EQ(board.Call("Init", {1}).r0, 1u);  // clears the error the refused write left
  EXPECT_EQ(board.Call("Write", {HW_OPTCR_OTP_BASE, 16, board.Runner().Layout().bufferAddress, kVoltageRange}).r0,
            1u)
      << "the OTP area stays open";
  const CallResult sum = board.Runner().Call("CheckSum", {kFlash, 0x100});
  EXPECT_EQ(sum.coreState, kCoreLockedUp);
}

}  // namespace
