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

// One field changed from what the device holds.
struct Field {
  const char *name;
  std::function<void(OB_STRUCT &)> change;
};
struct GroupFields {
  const char *name;
  const char *board;
  std::vector<Field> fields;
};

void PrintTo(const GroupFields &g, std::ostream *out) { *out << g.name; }

#define FLAG(f) Field{#f, [](OB_STRUCT &r) { r.f ^= 1; }}

class ApplyOptions : public ::testing::TestWithParam<GroupFields> {};

// Each field in turn: the record read, that field changed, applied, verified, and read back the same.
TEST_P(ApplyOptions, EachFieldIsProgrammedVerifiedAndReadBack) {
  Board board(GetParam().board);
  ASSERT_TRUE(board.connected);
  OptionBytes &options = board.context.Options();
  for (const Field &f : GetParam().fields) {
    SCOPED_TRACE(f.name);
    OB_STRUCT wanted = board.Read();
    const OB_STRUCT before = wanted;
    f.change(wanted);
    ASSERT_NE(wanted, before) << "the case changes nothing";
    EXPECT_EQ(options.ApplyOptionBytes(wanted, false), 1);
    EXPECT_FALSE(options.Cancelled());
    OB_STRUCT read = board.Read();
    EXPECT_EQ(options.VerifyOptionBytes(read), 1);
    read.summary = wanted.summary = 0;  // packed from the fields compared here
    EXPECT_EQ(read, wanted);
  }
  for (const auto &line : board.ui.Lines()) EXPECT_NE(line.kind, log_kind::kError) << line.text;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ApplyOptions,
    ::testing::Values(
        GroupFields{"Optcr", "device=0x413\npreset=blank",
                    {Field{"bor", [](OB_STRUCT &r) { r.bor = (r.bor + 1) & 3; }}, FLAG(WDG_SW), FLAG(nRST_STOP),
                     FLAG(nRST_STDBY), Field{"wrp1", [](OB_STRUCT &r) { r.wrp1 &= ~0x5u; }}}},
        GroupFields{"OptcrTwoBanks", "device=0x419\npreset=blank",
                    {FLAG(BFB2), Field{"wrp1 bank 2", [](OB_STRUCT &r) { r.wrp1 &= ~(1u << 12); }}}},
        GroupFields{"OptcrBootAddresses", "device=0x451\npreset=blank",
                    {FLAG(WWDG_SW), FLAG(nDBOOT), FLAG(IWDG_STOP_451), FLAG(IWDG_STDBY_451),
                     Field{"boot_add0", [](OB_STRUCT &r) { r.boot_add0 = 0x0100; }},
                     Field{"boot_add1", [](OB_STRUCT &r) { r.boot_add1 = 0x2040; }}}},
        GroupFields{"Optr", "device=0x415\npreset=blank",
                    {Field{"bor", [](OB_STRUCT &r) { r.bor = (r.bor + 1) & 7; }}, FLAG(nRST_STOP), FLAG(nRST_STDBY),
                     FLAG(nRST_SHDW), FLAG(WDG_SW), FLAG(IWDG_STOP), FLAG(IWDG_STDBY), FLAG(WWDG_SW), FLAG(nBOOT1),
                     FLAG(SRAM2_PE), FLAG(SRAM2_RST), FLAG(BFB2),
                     Field{"wrp1a", [](OB_STRUCT &r) { r.wrp1a_start = 0, r.wrp1a_end = 3; }},
                     Field{"wrp2a", [](OB_STRUCT &r) { r.wrp2a_start = 1, r.wrp2a_end = 2; }}}},
        GroupFields{"OptrBoot", "device=0x470\npreset=blank", {FLAG(nBOOT0), FLAG(nSWBOOT0)}},
        GroupFields{"Optr460", "device=0x460\npreset=blank",
                    {FLAG(BOR_EN), Field{"bor_rise", [](OB_STRUCT &r) { r.bor_rise = (r.bor_rise + 1) & 3; }},
                     FLAG(nRST_STDBY), FLAG(WWDG_SW), FLAG(nBOOT_SEL), FLAG(nBOOT0_alt),
                     Field{"NRST_MODE", [](OB_STRUCT &r) { r.NRST_MODE = (r.NRST_MODE + 1) & 3; }}, FLAG(IRHEN),
                     Field{"SEC_SIZE", [](OB_STRUCT &r) { r.SEC_SIZE = 5; }},
                     Field{"wrp1a", [](OB_STRUCT &r) { r.wrp1a_start = 0, r.wrp1a_end = 1; }}}},
        GroupFields{"PecrSetB", "device=0x417\npreset=blank",
                    {Field{"bor", [](OB_STRUCT &r) { r.bor = 9; }}, FLAG(WDG_SW), FLAG(nRST_STOP), FLAG(nRST_STDBY),
                     FLAG(nBOOT1), Field{"wrp1", [](OB_STRUCT &r) { r.wrp1 |= 1; }}}},
        GroupFields{"PecrSetA", "device=0x436\npreset=blank",
                    {Field{"wrp2", [](OB_STRUCT &r) { r.wrp2 |= 0x10; }},
                     Field{"wrp3", [](OB_STRUCT &r) { r.wrp3 |= 0x1; }},
                     Field{"wrp4", [](OB_STRUCT &r) { r.wrp4 |= 0x100; }}}},
        GroupFields{"HalfWordSubgroup1", "device=0x410\npreset=blank",
                    {FLAG(WDG_SW), FLAG(nRST_STOP), FLAG(nRST_STDBY),
                     Field{"data0", [](OB_STRUCT &r) { r.data0 = 0x5A; }},
                     Field{"data1", [](OB_STRUCT &r) { r.data1 = 0xA5; }},
                     Field{"wrp1", [](OB_STRUCT &r) { r.wrp1 &= ~0x101u; }}}},
        GroupFields{"HalfWordSubgroup3", "device=0x422\npreset=blank",
                    {FLAG(nBOOT1), FLAG(VDDA_Monitor), FLAG(nSRAM_Parity),
                     Field{"data1", [](OB_STRUCT &r) { r.data1 = 0xC3; }}}},
        GroupFields{"HalfWordSubgroup0", "device=0x440\npreset=blank",
                    {FLAG(nBOOT1), FLAG(VDDA_Monitor), Field{"data0", [](OB_STRUCT &r) { r.data0 = 0x11; }}}},
        GroupFields{"FlashPage", "device=0x9A8\npreset=blank",
                    {Field{"wrp1", [](OB_STRUCT &r) { r.wrp1 &= ~2u; }},
                     Field{"wrp1 byte 3", [](OB_STRUCT &r) { r.wrp1 &= ~(1u << 24); }}}}),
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
  bool said = false;
  for (const auto &line : board.ui.Lines()) {
    said = said || (line.kind == log_kind::kError &&
                    line.text == "The flash controller stayed busy: the option bytes were not written.");
  }
  EXPECT_TRUE(said);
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
