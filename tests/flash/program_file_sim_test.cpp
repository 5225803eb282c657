// Programming files made by another tool into the simulated boards: segments sharing a sector,
// a binary off its unit, skip erase, verification during and after programming catching a weak
// cell, a loader without Verify, level 2 asked twice, RAM and external memory in one file, Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/flash/flash_run.h"
#include "tests/support/run_program.h"
#include "tests/support/test_pattern.h"

namespace {

constexpr std::uint32_t K = 1024;

struct ProgramFixture : ::testing::Test {
  void SetUp() override {
    srecCat = FindOnPath("srec_cat");
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
  }
  // A file srec_cat makes from its arguments, loaded as the program's file.
  void Load(FlashRun &run, const std::string &name, std::vector<std::string> arguments) {
    const std::filesystem::path path = files.Path() / name;
    arguments.insert(arguments.begin(), srecCat.string());
    arguments.push_back("-o");
    arguments.push_back(path.string());
    if (name.ends_with(".hex")) arguments.push_back("-intel");
    if (name.ends_with(".bin")) arguments.push_back("-binary");
    ASSERT_EQ(RunProgram(arguments), 0);
    ASSERT_TRUE(run.context.LoadedFile().Open(path));
  }
  bool Program(FlashRun &run, ProgramRequest request = {}) {
    return run.context.Programmer().ProgramFile(run.context.LoadedFile(), request);
  }
  static ProgramRequest Verified(bool during) {
    ProgramRequest r;
    r.verify = true;
    r.verifyWhileProgramming = during;
    return r;
  }
  // The loaded file's segments are in the device.
  void ExpectFileInDevice(FlashRun &run) {
    for (const _DataSegment &s : run.context.LoadedFile().Segments()) {
      EXPECT_EQ(run.Read(s.start, s.size), std::vector<std::uint8_t>(s.data.begin(), s.data.begin() + s.size))
          << std::hex << s.start;
    }
  }
  bool Succeeded(FlashRun &run) {
    for (const auto &l : run.ui.Lines()) {
      if (l.text.starts_with("Memory programmed in ")) return true;
    }
    return false;
  }

  std::filesystem::path srecCat;
  TempFolder files;
};

TEST_F(ProgramFixture, TwoSegmentsSharingASectorBothLandAndAreVerified) {
  FlashRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  Load(run, "two.hex", {"-generate", "0x08000000", "0x08000100", "-repeat-string", "first",
                        "-generate", "0x08000200", "0x08004200", "-repeat-data", "7", "9", "11"});
  ASSERT_EQ(run.context.LoadedFile().Segments().size(), 2u);
  EXPECT_TRUE(Program(run, Verified(true)));
  ExpectFileInDevice(run);  // the second segment did not erase the first one's sector again
  EXPECT_TRUE(Succeeded(run));
  EXPECT_TRUE(run.Logged("Verification...OK"));
  bool checksum = false;
  for (const auto &l : run.ui.Lines()) checksum |= l.text.starts_with("Programmed memory Checksum: 0x");
  EXPECT_TRUE(checksum);
  EXPECT_EQ(run.Read(0x08000100, 16), std::vector<std::uint8_t>(16, 0xFF));  // between them: erased
  EXPECT_EQ(run.Read(0x08004200, 16), std::vector<std::uint8_t>(16, 0xFF));  // after them: erased
}

TEST_F(ProgramFixture, ABinaryOffItsUnitGetsOneLeadingErasedByte) {
  FlashRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  Load(run, "one.bin", {"-generate", "0", "0x23", "-repeat-data", "0x11", "0x22", "0x33"});
  ProgramRequest request = Verified(true);
  request.binaryStart = 0x08000001;
  EXPECT_TRUE(Program(run, request));
  std::vector<std::uint8_t> expected = {0xFF};
  for (int i = 0; i < 0x23; ++i) expected.push_back(static_cast<std::uint8_t>(0x11 * (i % 3 + 1)));
  expected.resize(0x24 + 4, 0xFF);
  EXPECT_EQ(run.Read(0x08000000, 0x28), expected);
  EXPECT_TRUE(run.Logged("Verification...OK"));
}

TEST_F(ProgramFixture, SkipEraseOnlyProgramsErasedFlash) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  Load(run, "erased.hex", {"-generate", "0x08004000", "0x08004400", "-repeat-data", "0x5A"});
  ProgramRequest request = Verified(false);
  request.skipErase = true;
  EXPECT_TRUE(Program(run, request));
  ExpectFileInDevice(run);
  EXPECT_TRUE(run.Logged("Verification...OK"));
}

struct WeakCase {
  const char *name;
  bool during;
  const char *line;
};

void PrintTo(const WeakCase &c, std::ostream *out) { *out << c.name; }

class WeakCell : public ProgramFixture, public ::testing::WithParamInterface<WeakCase> {};

TEST_P(WeakCell, IsCaughtWithItsAddress) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  ASSERT_EQ(run.Control("fault.add => weak_cell:0x08000104 0").rfind("OK", 0), 0u);
  Load(run, "weak.hex", {"-generate", "0x08000000", "0x08000400", "-repeat-data", "0x00"});
  EXPECT_FALSE(Program(run, Verified(GetParam().during)));
  EXPECT_TRUE(run.Logged(GetParam().line)) << GetParam().line;
  EXPECT_FALSE(run.Logged("Verification...OK"));
  EXPECT_FALSE(Succeeded(run));
}

INSTANTIATE_TEST_SUITE_P(Verification, WeakCell,
                         ::testing::Values(WeakCase{"During", true, "Programming error @ 0x08000104!"},
                                           WeakCase{"After", false, "Programming error @: 0x08000104"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramFixture, ALoaderWithoutVerifyFallsBackToReadingBack) {
  FlashRun run("device=0x413\npreset=blank", "", DRAVIL_NO_VERIFY_PROGRAM_DIR);
  ASSERT_TRUE(run.connected);
  Load(run, "plain.hex", {"-generate", "0x08000000", "0x08000800", "-repeat-data", "1", "2"});
  EXPECT_TRUE(Program(run, Verified(true)));
  EXPECT_TRUE(run.Logged("No OnChip verification function found. Verify after programming will be performed."));
  EXPECT_TRUE(run.Logged("Verification...OK"));
  for (const auto &l : run.ui.Lines()) EXPECT_FALSE(l.text.starts_with("Programmed memory Checksum")) << l.text;
  ExpectFileInDevice(run);
}

TEST_F(ProgramFixture, LevelTwoInTheFileIsAskedTwice) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  // The option control register's image with the read-protection byte at 0xCC.
  Load(run, "level2.hex", {"-generate", "0x40023C14", "0x40023C18", "-repeat-data", "0xED", "0xCC", "0xFF", "0x0F"});
  run.ui.QueueAnswers({true, false});
  EXPECT_FALSE(Program(run));
  ASSERT_EQ(run.ui.Boxes().size(), 2u);
  EXPECT_EQ(run.ui.Boxes()[1].text, "Are you sure?\nAll debug features will be disabled FOREVER!");
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), 0u);
}

TEST_F(ProgramFixture, RamAndExternalMemoryInOneFile) {
  FlashRun run("device=0x413\npreset=blank\nexternal=NOR");
  ASSERT_TRUE(run.connected);
  run.Select({"SimBoard_NOR.qxldr"});
  Load(run, "mixed.hex", {"-generate", "0x20008000", "0x20008100", "-repeat-data", "0xA1",
                          "-generate", "0x60020000", "0x60021000", "-repeat-data", "0xB2", "0xC3"});
  EXPECT_TRUE(Program(run, Verified(true)));
  EXPECT_TRUE(run.Logged("Verification...OK"));
  EXPECT_EQ(run.Read(0x20008000, 0x100), std::vector<std::uint8_t>(0x100, 0xA1));
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(run.Engine().ReadThroughLoader(0x60020000, 0x1000, back.data(), false, false, {}, false), status::kOk);
  EXPECT_EQ(back, run.context.LoadedFile().Segments()[1].data);
  EXPECT_TRUE(run.Logged("The checksum function is missing in the loader. Checksum value is not calculated."));
}

TEST_F(ProgramFixture, CancelEndsTheRunWithinASecond) {
  FlashRun run("device=0x413\npreset=blank", "timing=realistic");
  ASSERT_TRUE(run.connected);
  Load(run, "big.hex", {"-generate", "0x08000000", "0x08040000", "-repeat-data", "0x3C", "0x4D"});
  std::chrono::steady_clock::time_point cancelledAt;
  std::jthread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cancelledAt = std::chrono::steady_clock::now();
    run.Engine().State().cancel = true;
  });
  EXPECT_TRUE(Program(run, Verified(true)));
  const auto stopped = std::chrono::steady_clock::now();
  cancel.join();
  EXPECT_LT(stopped - cancelledAt, std::chrono::seconds(1));
  EXPECT_TRUE(run.Logged("Device memory program canceled"));
  EXPECT_TRUE(run.Texts(log_kind::kError).empty());  // a wait ended by Cancel is no failure
  EXPECT_FALSE(run.Logged("Verification...OK"));
  EXPECT_FALSE(Succeeded(run));
  EXPECT_FALSE(run.Engine().State().cancel);
}

TEST_F(ProgramFixture, AnOptionByteSegmentIsWrittenAndReadBack) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  // The option control register as it reads, with another brown-out level.
  const std::uint32_t optcr = (run.Target().ReadTargetWord(0x40023C14) & ~0xCu) | 0x4u;
  std::vector<std::string> bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(std::to_string((optcr >> (8 * i)) & 0xFF));
  std::vector<std::string> arguments = {"-generate", "0x40023C14", "0x40023C18", "-repeat-data"};
  arguments.insert(arguments.end(), bytes.begin(), bytes.end());
  Load(run, "options.hex", arguments);
  EXPECT_TRUE(Program(run, Verified(true)));
  EXPECT_TRUE(run.Logged("Option bytes updated successfully."));
  EXPECT_EQ(run.Target().ReadTargetWord(0x40023C14) & 0xCu, 0x4u);
  EXPECT_TRUE(run.ui.Boxes().empty());
}

TEST_F(ProgramFixture, AnOtpSegmentIsProgrammedWithoutAnErase) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  Load(run, "otp.hex", {"-generate", "0x1FFF7800", "0x1FFF7806", "-repeat-data", "1", "2", "3"});
  EXPECT_TRUE(Program(run, Verified(true)));
  EXPECT_EQ(run.Read(0x1FFF7800, 8), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 0xFF, 0xFF}));
  EXPECT_TRUE(run.Logged("Verification...OK"));
}

TEST_F(ProgramFixture, DecliningToLiftReadOutProtectionWritesNothing) {
  FlashRun run("device=0x413\npreset=blank\noption.rdp=1");
  ASSERT_TRUE(run.connected);
  Load(run, "any.hex", {"-generate", "0x08000000", "0x08000100", "-repeat-data", "0x12"});
  run.ui.QueueAnswers({false});
  EXPECT_FALSE(Program(run, Verified(true)));
  ASSERT_EQ(run.ui.Boxes().size(), 1u);
  EXPECT_EQ(run.ui.Boxes()[0].text, "Read out protection is activated.\nDo you want to disable it and program the chip?");
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), 1u);
  EXPECT_FALSE(Succeeded(run));
}

}  // namespace
