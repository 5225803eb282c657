// Programming option bytes on the simulated boards of every general group: a changed record is
// applied, verified, and read back the same after the reload; then the protection edge cases:
// the erase prompt and Cancel, the refusal, the regression from level 1, and level 2.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "common/status_code.h"
#include "optionbytes/option_bytes.h"
#include "session/app_context.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

void PrintTo(const OB_STRUCT &r, std::ostream *out) {
  const ObBytes bytes = SerializeObStruct(r);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i]) *out << " [" << i << "]=" << std::hex << int(bytes[i]) << std::dec;
  }
}

namespace {

// One program run connected to one simulated board.
struct Board {
  explicit Board(const std::string &keys)
      : file("[Board1]\n" + keys + "\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n") {
    connected = context.Connection().Connect();
  }
  OB_STRUCT Read() {
    OB_STRUCT r;
    context.Options().ReadOptionBytes(r);
    return r;
  }
  simtest::SimConfigFile file;
  TempFolder settings;
  ScriptedUserInterface ui;
  cErrLog log;
  AppContext context{ui, AppPaths{simtest::DriverFolder(), settings.Path()}, log};
  bool connected = false;
};

struct Change {
  const char *name;
  const char *board;
  std::function<void(OB_STRUCT &)> change;
};

void PrintTo(const Change &c, std::ostream *out) { *out << c.name; }

class ApplyOptions : public ::testing::TestWithParam<Change> {};

TEST_P(ApplyOptions, AChangedRecordIsProgrammedVerifiedAndReadBack) {
  Board board(GetParam().board);
  ASSERT_TRUE(board.connected);
  OptionBytes &options = board.context.Options();
  OB_STRUCT wanted = board.Read();
  const OB_STRUCT before = wanted;
  GetParam().change(wanted);
  ASSERT_NE(wanted, before) << "the case changes nothing";
  EXPECT_EQ(options.ApplyOptionBytes(wanted, false), 1);
  EXPECT_FALSE(options.Cancelled());
  OB_STRUCT read = board.Read();
  read.summary = wanted.summary = 0;  // packed from the fields compared here
  EXPECT_EQ(read, wanted);
  EXPECT_EQ(options.VerifyOptionBytes(board.Read()), 1);
  for (const auto &line : board.ui.Lines()) EXPECT_NE(line.kind, log_kind::kError) << line.text;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ApplyOptions,
    ::testing::Values(
        Change{"Optcr", "device=0x413\npreset=blank",
               [](OB_STRUCT &r) {
                 r.bor = 1;
                 r.WDG_SW ^= 1;
                 r.wrp1 &= ~0x5u;
               }},
        Change{"OptcrSecondBank", "device=0x419\npreset=blank", [](OB_STRUCT &r) { r.wrp1 &= ~(1u << 12); }},
        Change{"OptcrBootAddresses", "device=0x451\npreset=blank", [](OB_STRUCT &r) { r.boot_add1 = 0x2040; }},
        Change{"Optr", "device=0x415\npreset=blank",
               [](OB_STRUCT &r) {
                 r.nRST_STOP ^= 1;
                 r.wrp1a_start = 0, r.wrp1a_end = 3;
               }},
        Change{"Optr460", "device=0x460\npreset=blank",
               [](OB_STRUCT &r) {
                 r.nRST_STDBY ^= 1;
                 r.SEC_SIZE = 5;
               }},
        Change{"PecrSetB", "device=0x417\npreset=blank",
               [](OB_STRUCT &r) {
                 r.bor = 9;
                 r.wrp1 |= 1;
               }},
        Change{"PecrSetA", "device=0x436\npreset=blank", [](OB_STRUCT &r) { r.wrp2 |= 0x10; }},
        Change{"HalfWordSubgroup1", "device=0x410\npreset=blank",
               [](OB_STRUCT &r) {
                 r.data0 = 0x5A;
                 r.WDG_SW ^= 1;
                 r.wrp1 &= ~1u;
               }},
        Change{"HalfWordSubgroup3", "device=0x422\npreset=blank",
               [](OB_STRUCT &r) {
                 r.data1 = 0xC3;
                 r.nBOOT1 ^= 1;
               }},
        Change{"HalfWordSubgroup0", "device=0x440\npreset=blank", [](OB_STRUCT &r) { r.data0 = 0x11; }},
        Change{"FlashPage", "device=0x9A8\npreset=blank", [](OB_STRUCT &r) { r.wrp1 &= ~2u; }}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<std::uint8_t> ReadFlash(Board &board, std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length);
  EXPECT_EQ(board.context.Target().ReadMemoryWithProgress(address, length, bytes.data(), nullptr, nullptr, false,
                                                          false),
            status::kOk);
  return bytes;
}

TEST(ApplyOptionsEdges, LevelTwoOnTheOptcrGroupEndsWithOneWhenTheTargetGoesMute) {
  Board board("device=0x413\npreset=demo");
  ASSERT_TRUE(board.connected);
  OB_STRUCT r = board.Read();
  r.rdp = 2;
  EXPECT_EQ(board.context.Options().ApplyOptionBytes(r, false), 1);
}

TEST(ApplyOptionsEdges, CancelOnTheEraseQuestionLeavesTheDeviceAsItWas) {
  // PCROP sectors on: clearing one removes protection, which only a mass erase allows.
  Board board("device=0x419\npreset=demo\noption.raw.OPTCR=0x8FFFAAED");
  ASSERT_TRUE(board.connected);
  OptionBytes &options = board.context.Options();
  const OB_STRUCT before = board.Read();
  ASSERT_EQ(before.SPRMOD, 1);
  OB_STRUCT r = before;
  r.SPRMOD = 0;
  board.ui.QueueAnswers({false});
  EXPECT_EQ(options.ApplyOptionBytes(r, true), 1);
  EXPECT_TRUE(options.Cancelled());
  ASSERT_EQ(board.ui.Boxes().size(), 1u);
  EXPECT_TRUE(board.ui.Boxes()[0].question);
  EXPECT_EQ(board.ui.Boxes()[0].text,
            "Disabling of SPRMOD and/or read protection of user flash sectors will generate a full chip erase.\nDo "
            "you want to continue?");
  EXPECT_EQ(board.Read(), before);  // PCROP sectors stay, closed to the debugger

  // Quiet, the same change asks nothing and goes through with the erase.
  options.ClearCancelled();
  board.ui.SetQuiet(true);
  EXPECT_EQ(options.ApplyOptionBytes(r, true), 1);
  EXPECT_FALSE(options.Cancelled());
  EXPECT_EQ(board.ui.Boxes().size(), 1u);
  EXPECT_EQ(board.Read().SPRMOD, 0);
  EXPECT_EQ(ReadFlash(board, 0x08000000, 16), std::vector<std::uint8_t>(16, 0xFF));
}

TEST(ApplyOptionsEdges, ShrinkingAProtectedAreaAtLevelZeroIsRefused) {
  Board board("device=0x415\npreset=demo\noption.raw.PCROP1SR=0x10\noption.raw.PCROP1ER=0x20");
  ASSERT_TRUE(board.connected);
  const OB_STRUCT before = board.Read();
  ASSERT_EQ(before.pcrop1_start, 0x10u);
  OB_STRUCT r = before;
  r.pcrop1_end = 0x18;
  EXPECT_EQ(board.context.Options().ApplyOptionBytes(r, true), 170);
  ASSERT_EQ(board.ui.Boxes().size(), 1u);
  EXPECT_EQ(board.ui.Boxes()[0].text,
            "Read/Write protection can't be disabled.\nTo disable Read/Write protection make sure that the PCROP_RDP "
            "bit is checked, then move RDP Level from Level 1 to Level 0.\nOption bytes will not be updated.");
  EXPECT_EQ(board.Read(), before);
}

TEST(ApplyOptionsEdges, ARegressionFromLevelOneErasesTheFlashAndSucceeds) {
  Board board("device=0x413\npreset=demo\noption.rdp=1");
  ASSERT_TRUE(board.connected);
  OB_STRUCT r = board.Read();
  ASSERT_EQ(r.rdp, 1u);
  r.rdp = 0;
  EXPECT_EQ(board.context.Options().ApplyOptionBytes(r, false), 1);
  EXPECT_EQ(board.context.Options().ReadProtectionLevel(), 0u);
  EXPECT_EQ(ReadFlash(board, 0x08000000, 64), std::vector<std::uint8_t>(64, 0xFF));
}

TEST(ApplyOptionsEdges, TheFlashPageGroupAtLevelOneIsBroughtDownFirst) {
  Board board("device=0x9A8\npreset=demo\noption.rdp=1");
  ASSERT_TRUE(board.connected);
  OB_STRUCT r = board.Read();
  ASSERT_EQ(r.rdp, 1u);
  r.rdp = 0;
  r.wrp1 &= ~1u;
  EXPECT_EQ(board.context.Options().ApplyOptionBytes(r, false), 1);
  const OB_STRUCT read = board.Read();
  EXPECT_EQ(read.rdp, 0u);
  EXPECT_EQ(read.wrp1, r.wrp1);
}

TEST(ApplyOptionsEdges, TheRoutinesErrorEndFailsTheStep) {
  Board board("device=0x410\npreset=blank");
  ASSERT_TRUE(board.connected);
  OptionBytes &options = board.context.Options();
  auto pc = [&] {
    std::uint32_t value = 0;
    EXPECT_EQ(board.context.Target().Probe().ReadCoreRegister(15, &value, 0), status::kOk);
    return value;
  };
  // A half-word that is not erased is refused by the controller: the routine stops at its error end.
  EXPECT_EQ(options.OptionHalfwordRoutine(0x33, 0x1FFFF804), 4);
  EXPECT_EQ(pc(), 0x200000C8u);
  // Erased first, the same write goes through to the success end.
  ASSERT_EQ(options.EraseOptionBytes(), 1);
  EXPECT_EQ(options.OptionHalfwordRoutine(0x33, 0x1FFFF804), 1);
  EXPECT_EQ(pc(), 0x200000CCu);
  EXPECT_EQ(board.context.Target().ReadTargetWord(0x1FFFF804) & 0xFFFFu, 0xCC33u);
}

TEST(ApplyOptionsEdges, AControllerThatStaysBusyFailsWithinItsBound) {
  Board board("device=0x415\npreset=blank");
  ASSERT_TRUE(board.connected);
  ASSERT_EQ(simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Control", "fault.add => busy_stuck:option 0").rfind("OK", 0), 0u);
  OB_STRUCT r = board.Read();
  r.nRST_STOP ^= 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(board.context.Options().ApplyOptionBytes(r, false), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(ApplyOptionsEdges, ABoardThatVanishesMidSequenceIsAFailure) {
  Board board("device=0x415\npreset=blank");
  ASSERT_TRUE(board.connected);
  OB_STRUCT r = board.Read();
  r.nRST_STOP ^= 1;
  ASSERT_EQ(simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Control", "fault.add => no_target 0").rfind("OK", 0),
            0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(board.context.Options().ApplyOptionBytes(r, false), 1);
  EXPECT_NE(board.context.Options().VerifyOptionBytes(r), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
