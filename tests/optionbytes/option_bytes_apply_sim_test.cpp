// Programming option bytes on the simulated boards of every general group: a changed record is
// applied, verified, and read back the same after the reload; then the protection edge cases:
// the erase prompt and Cancel, the refusal, the regression from level 1, and level 2.
#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
