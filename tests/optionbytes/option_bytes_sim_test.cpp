// Reading option bytes from the simulated boards of every general group: the read-protection level
// each preset or option key gives, and the write protection of the first unit, as the record shows
// them.
#include <gtest/gtest.h>

#include <functional>

#include "optionbytes/option_bytes.h"
#include "session/app_context.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

struct Case {
  const char *name;
  const char *board;
  std::uint32_t level;
  std::function<void(const OB_STRUCT &)> check;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ReadOptions : public ::testing::TestWithParam<Case> {};

TEST_P(ReadOptions, TheRecordShowsTheBoardsProtection) {
  const Case &c = GetParam();
  simtest::SimConfigFile file(std::string("[Board1]\n") + c.board +
                              "\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n");
  TempFolder settings;
  ScriptedUserInterface ui;
  cErrLog log;
  AppContext context{ui, AppPaths{simtest::DriverFolder(), settings.Path()}, log};
  ASSERT_TRUE(context.Connection().Connect());
  OptionBytes options(context.Target(), context.Loader(), ui);
  EXPECT_EQ(options.ReadProtectionLevel(), c.level);
  OB_STRUCT record;
  record.data0 = 0x77;  // whatever it held is replaced
  options.ReadOptionBytes(record);
  EXPECT_EQ(record.rdp, c.level);
  c.check(record);
  for (const auto &line : ui.Lines()) EXPECT_NE(line.kind, log_kind::kError) << line.text;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ReadOptions,
    ::testing::Values(
        Case{"Optcr", "device=0x413\npreset=blank", 0,
             [](const OB_STRUCT &r) {
               EXPECT_EQ(r.wrp1, 0xFFFu);  // nWRP: 1 = not protected
               EXPECT_EQ(r.data0 | r.data1, 0);
             }},
        Case{"OptcrLevelOneFirstSectorProtected", "device=0x413\npreset=blank\noption.rdp=1\noption.wrp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1, 0xFFEu); }},
        Case{"OptcrSecondBank", "device=0x419\npreset=blank\noption.raw.OPTCR1=0x0FFE0000", 0,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1 >> 12, 0xFFEu); }},
        Case{"Optr", "device=0x415\npreset=blank\noption.rdp=1\noption.wrp=3", 1,
             [](const OB_STRUCT &r) {
               EXPECT_EQ(r.wrp1a_start, 0);
               EXPECT_EQ(r.wrp1a_end, 1);
             }},
        Case{"Optr460", "device=0x460\npreset=blank\noption.rdp=1", 1, [](const OB_STRUCT &r) { EXPECT_EQ(r.summary, 0); }},
        Case{"PecrSetB", "device=0x417\npreset=blank\noption.rdp=1\noption.wrp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1 & 1u, 1u); }},
        Case{"PecrSetA", "device=0x436\npreset=blank\noption.wrp=1", 0,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1 & 1u, 1u); }},
        Case{"HalfWordSubgroup1", "device=0x410\npreset=blank\noption.rdp=1\noption.wrp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1 & 1u, 0u); }},  // WRPR: 0 protects
        Case{"HalfWordSubgroup3", "device=0x422\npreset=blank\noption.rdp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1, 0xFFFFFFFFu); }},
        Case{"HalfWordSubgroup0", "device=0x440\npreset=blank\noption.rdp=1\noption.wrp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.wrp1 & 1u, 0u); }},
        Case{"Pelar", "device=0x495\npreset=blank\noption.rdp=1", 1,
             [](const OB_STRUCT &r) {
               EXPECT_EQ(r.summary, 0);
               EXPECT_EQ(r.SPRMOD, 0);  // no protected area on a blank board
             }},
        Case{"OrvikSingleCore", "device=0x450\npreset=blank\noption.rdp=1\noption.wrp=1", 1,
             [](const OB_STRUCT &r) {
               EXPECT_EQ(r.wrp1, 0xFFFEu);  // WPSN: 0 protects
               EXPECT_EQ(r.IWDG2_SW | r.BOOT_CM4 | r.BOOT_CM7 | r.boot_cm4_add0, 0);
               EXPECT_EQ(r.pcrop1_start, 0xFFFu);  // no area
             }},
        Case{"OrvikDualCore", "device=0x450\ndual_core=1\npreset=blank", 0,
             [](const OB_STRUCT &r) {
               EXPECT_EQ(r.wrp1, 0xFFFFu);
               EXPECT_EQ(r.IWDG2_SW, 1);  // the second core's watchdog, read only on this build
               EXPECT_EQ(r.IWDG_STOP_451, 1);  // FZ_IWDG_STOP
             }},
        Case{"FlashPage", "device=0x9A8\npreset=blank\noption.rdp=1", 1,
             [](const OB_STRUCT &r) { EXPECT_EQ(r.summary, 0); }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
