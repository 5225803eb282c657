// The writers against the simulated boards with the built loaders: sector rewrites that keep the
// rest of the sector, whole sectors written without reading them, data EEPROM banks, single
// values in erased and programmed flash in each device's unit, OTP, and an external memory.
#include <gtest/gtest.h>

#include "tests/flash/flash_run.h"
#include "tests/support/test_pattern.h"

namespace {

constexpr std::uint32_t K = 1024;

TEST(FlashWriter, SixteenBytesRewriteTheirSectorAndKeepTheRestOfIt) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  const std::vector<std::uint8_t> sector = TestPattern(16 * K, 1);
  run.PrepareFlashLoader();
  std::uint32_t failed = 0, done = 0;
  ASSERT_TRUE(run.Writer().WriteFlashRange(0x08004000, 16 * K, sector.data(), false, &failed, &done, true,
                                           run.FlashLoader()));
  EXPECT_EQ(done, 16 * K);

  const std::vector<std::uint8_t> sixteen = TestPattern(16, 2);
  ASSERT_TRUE(run.Writer().WriteFlashRange(0x08004010, 16, sixteen.data(), false, &failed, &done, true,
                                           run.FlashLoader()));
  std::vector<std::uint8_t> expected = sector;
  std::copy(sixteen.begin(), sixteen.end(), expected.begin() + 0x10);
  EXPECT_EQ(run.Read(0x08004000, 16 * K), expected);
  EXPECT_EQ(run.Read(0x08000000, 16), std::vector<std::uint8_t>(16, 0xFF));  // the sector before stays erased
}

TEST(FlashWriter, AWholeSectorFromItsStartIsErasedWithoutReadingIt) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  run.PrepareFlashLoader();
  // Any read of the sector by the probe loses the board now (what a whole sector writes is read
  // back in the test above).
  ASSERT_EQ(run.Control("fault.add cmd:F2 07 addr:0x08008000-0x0800BFFF => no_target 0").rfind("OK", 0), 0u);
  const std::vector<std::uint8_t> bytes = TestPattern(16 * K, 3);
  std::uint32_t failed = 0, done = 0;
  EXPECT_TRUE(run.Writer().WriteFlashRange(0x08008000, 16 * K, bytes.data(), false, &failed, &done, true,
                                           run.FlashLoader()));
  // A part of it must be read, so it fails there, and says where.
  EXPECT_FALSE(run.Writer().WriteFlashRange(0x08008010, 16, bytes.data(), false, &failed, &done, true,
                                            run.FlashLoader()));
  EXPECT_EQ(failed, 0x08008010u);
  EXPECT_EQ(done, 0u);
}

TEST(FlashWriter, AWritePastTheLoadersMemoryFailsWhereItLeavesIt) {
  FlashRun run("device=0x413\npreset=blank\nflash_kb=1024");
  ASSERT_TRUE(run.connected);
  run.PrepareFlashLoader();
  const std::uint32_t end = run.Engine().Context().storage.start_address + run.Engine().Context().storage.device_size;
  const std::vector<std::uint8_t> bytes = TestPattern(0x200, 4);
  std::uint32_t failed = 0, done = 0;
  EXPECT_FALSE(run.Writer().WriteFlashRange(end - 0x100, 0x200, bytes.data(), false, &failed, &done, true,
                                            run.FlashLoader()));
  EXPECT_EQ(failed, end);
  EXPECT_EQ(done, 0x100u);
  EXPECT_TRUE(run.Logged("No elf loader found for this operation."));
  EXPECT_EQ(run.Read(end - 0x100, 0x100), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x100));
}

TEST(FlashWriter, ADataEepromWriteRewritesItsBankAndKeepsTheFlash) {
  FlashRun run("device=0x417\npreset=blank");
  ASSERT_TRUE(run.connected);
  const DeviceParameters &device = run.Target().Device();
  ASSERT_TRUE(device.eeprom.present);
  const std::uint32_t base = device.eeprom.base;
  const std::vector<std::uint8_t> first = TestPattern(64, 5), second = TestPattern(8, 6);
  ASSERT_TRUE(run.Writer().WriteTargetRange(base, first.data(), 64, false, {}));
  ASSERT_TRUE(run.Writer().WriteTargetRange(base + 100, second.data(), 8, false, {}));
  std::vector<std::uint8_t> expected(device.eeprom.size, 0);
  std::copy(first.begin(), first.end(), expected.begin());
  std::copy(second.begin(), second.end(), expected.begin() + 100);
  EXPECT_EQ(run.Read(base, device.eeprom.size), expected);
  // Flash through the same path.
  ASSERT_TRUE(run.Writer().WriteTargetRange(0x08000100, second.data(), 8, false, {}));
  EXPECT_EQ(run.Read(0x08000100, 8), second);
}

struct ValueCase {
  const char *name;
  const char *board;
  std::uint32_t unit;
};

void PrintTo(const ValueCase &c, std::ostream *out) { *out << c.name; }

class SingleValue : public ::testing::TestWithParam<ValueCase> {};

// A value in erased flash is programmed into its unit as it is; in programmed flash the unit's
// erase unit is rewritten, so the neighbours in the unit and in the sector stay.
TEST_P(SingleValue, ErasedFlashIsProgrammedAndProgrammedFlashRewritten) {
  FlashRun run(GetParam().board);
  ASSERT_TRUE(run.connected);
  const std::uint32_t base = run.Target().Device().flash_base;
  const std::uint32_t at = base + 0x200 + GetParam().unit - 1;  // the last byte of a unit
  const std::vector<std::uint8_t> pattern = TestPattern(16, 9);
  ASSERT_TRUE(run.Writer().WriteTargetRange(base + 0x100, pattern.data(), 16, false, {}));
  EXPECT_TRUE(run.Writer().WriteValue(at, 0x5A, 1));
  std::vector<std::uint8_t> expected(2 * GetParam().unit, 0xFF);
  expected[GetParam().unit - 1] = 0x5A;
  EXPECT_EQ(run.Read(base + 0x200, 2 * GetParam().unit), expected);

  // A half-word across the unit's end touches two units; both are rewritten.
  EXPECT_TRUE(run.Writer().WriteValue(at, 0xA5C3, 2));
  expected[GetParam().unit - 1] = 0xC3;
  expected[GetParam().unit] = 0xA5;
  EXPECT_EQ(run.Read(base + 0x200, 2 * GetParam().unit), expected);
  // 0xC3 sets bits 0x5A had cleared, so that took an erase: the sector's other bytes were kept.
  EXPECT_EQ(run.Read(base + 0x100, 16), pattern);
}

INSTANTIATE_TEST_SUITE_P(Devices, SingleValue,
                         ::testing::Values(ValueCase{"Words0x413", "device=0x413\npreset=blank", 4},
                                           ValueCase{"DoubleWords0x415", "device=0x415\npreset=blank", 8},
                                           ValueCase{"ThirtyTwoBytes0x450", "device=0x450\npreset=blank", 32}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FlashWriter, OtpIsProgrammedWithoutAnErase) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  const std::uint32_t otp = run.Target().Device().otp_start;
  ASSERT_NE(otp, 0u);
  EXPECT_TRUE(run.Writer().WriteValue(otp + 2, 0x3C, 1));
  EXPECT_EQ(run.Read(otp, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x3C, 0xFF}));
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(run.Writer().WriteTargetRange(otp + 0x21, bytes.data(), 6, false, {}));
  EXPECT_EQ(run.Read(otp + 0x20, 8), (std::vector<std::uint8_t>{0xFF, 1, 2, 3, 4, 5, 6, 0xFF}));
}

TEST(FlashWriter, AnExternalNorWriteGoesThroughItsLoader) {
  FlashRun run("device=0x413\npreset=blank\nexternal=SNOR");
  ASSERT_TRUE(run.connected);
  run.Select({"SimBoard_SerialNOR.qxldr"});
  ASSERT_EQ(run.context.ExternalLoaders().Size(), 1u);
  const std::uint32_t base = run.context.ExternalLoaders().At(0).storage_info.start_address;
  const std::vector<std::uint8_t> bytes = TestPattern(6000, 7);  // past its first 4-Kbyte sector
  ASSERT_TRUE(run.Writer().WriteTargetRange(base + 100, bytes.data(), 6000, false, {}));
  EXPECT_TRUE(run.Writer().WriteValue(base + 50, 0x77, 1));
  std::vector<std::uint8_t> back(6100);
  ASSERT_EQ(run.Engine().ReadThroughLoader(base, 6100, back.data(), false, false, {}, false), status::kOk);
  EXPECT_EQ(back[50], 0x77);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin() + 100));
}

TEST(FlashWriter, ValueListsAreWrittenInRunsAndRamDirectly) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  const std::vector<PROG_STRUCT> list = {{0x20008000, 0x1111}, {0x20008002, 0x2222}, {0x08000010, 0xBEEF}};
  EXPECT_TRUE(run.Writer().WriteValueList(list, 2, false, {}));
  EXPECT_EQ(run.Read(0x20008000, 4), (std::vector<std::uint8_t>{0x11, 0x11, 0x22, 0x22}));
  EXPECT_EQ(run.Read(0x08000010, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
}

TEST(FlashWriter, AFailedEraseEndsTheWriteAndNamesTheAddress) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  ASSERT_EQ(run.Control("fault.add => erase_error:1 0").rfind("OK", 0), 0u);
  const std::vector<std::uint8_t> bytes = TestPattern(32 * K, 8);
  EXPECT_FALSE(run.Writer().WriteTargetRange(0x08000000, bytes.data(), 32 * K, false, {}));
  EXPECT_TRUE(run.Logged("Failed to write memory @08004000!"));
  run.Control("fault.clear");
  EXPECT_EQ(run.Read(0x08000000, 16 * K), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16 * K));
}

}  // namespace
