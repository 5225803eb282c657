// Connecting as the user does, against the simulated probes and boards: the lines that describe the
// connection, the device information, a core held in reset, two probes, and disconnecting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"
#include "session/app_context.h"

namespace {

using simtest::CallSimulator;
using simtest::DriverFolder;
using simtest::SimConfigFile;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class FakeWindow : public ConnectionWindow {
 public:
  void SetDeviceInfo(InfoRow row, const std::string &text) override { info[row] = text; }
  void SetConnectionText(const std::string &text) override { connection = text; }
  void SetDeviceText(const std::string &text) override { device = text; }
  void SetCoreText(const std::string &text) override { core = text; }
  void ShowDeviceViewInvalid(bool placeholder) override { invalidShown += placeholder ? 1 : 0; }
  void EnableBankErase(bool enable) override { bankErase = enable; }
  void EnableLiveUpdateBox(bool enable) override { liveUpdateBox = enable; }
  void PauseLiveUpdate() override { ++pauses; }
  void ResumeLiveUpdate() override { ++resumes; }

  std::map<InfoRow, std::string> info;
  std::string connection, device, core;
  int invalidShown = 0, pauses = 0, resumes = 0;
  bool bankErase = false, liveUpdateBox = true;
};

constexpr char kOneProbe[] =
    "[Board1]\ndevice=0x413\npreset=demo\n"
    "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n";
constexpr char kTwoProbes[] =
    "[Board1]\ndevice=0x413\npreset=demo\n[Board2]\ndevice=0x419\npreset=demo\n"
    "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n"
    "[Probe2]\nserial=SIMPROBE0000000000000002\nfirmware=V2J40S7\nboard=Board2\n";

struct Flow {
  explicit Flow(const char *setup) : file(setup) { context.AttachWindow(&window); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto &l : ui.Lines()) out.push_back(l.text);
    return out;
  }
  SimConfigFile file;
  TempFolder settings;
  ScriptedUserInterface ui;
  cErrLog log;
  FakeWindow window;
  AppContext context{ui, AppPaths{DriverFolder(), settings.Path()}, log};
  ConnectFlow &flow = context.Connection();
};

TEST(ConnectFlowSim, ConnectDescribesTheProbeTheWireAndTheDevice) {
  Flow f(kOneProbe);
  ASSERT_TRUE(f.flow.Connect());
  EXPECT_TRUE(f.context.Flags().connected);
  EXPECT_FALSE(f.context.Flags().targetBusy);
  const auto lines = f.Lines();
  EXPECT_THAT(lines, Contains("Vortin SN : SIMPROBE0000000000000001"));
  EXPECT_THAT(lines, Contains("Vortin Firmware version : V2J40S7"));
  EXPECT_THAT(lines, Contains("Connected via SWD."));
  EXPECT_THAT(lines, Contains("SWD Frequency = 4,0 MHz."));
  EXPECT_THAT(lines, Contains("Connection mode : Normal."));
  EXPECT_THAT(lines, Contains("Debug in Low Power mode enabled."));
  EXPECT_THAT(lines, Contains("Device ID:0x413 "));
  EXPECT_THAT(lines, Contains("Device flash Size : 1 Mbytes"));
  EXPECT_THAT(lines, Contains("Device family :Vexa32 device 0x413"));
  EXPECT_EQ(f.window.info[ConnectionWindow::kDevice], "Vexa32 device 0x413");
  EXPECT_EQ(f.window.info[ConnectionWindow::kDeviceId], "0x413");
  EXPECT_EQ(f.window.info[ConnectionWindow::kRevisionId], "Rev 2.0");
  EXPECT_EQ(f.window.info[ConnectionWindow::kFlashSize], "1 Mbytes");
  EXPECT_EQ(f.window.device, "Device ID:0x413 ");
  EXPECT_TRUE(f.ui.Boxes().empty());
  EXPECT_TRUE(f.flow.ConnectionCheck());  // connected: only the reset check

  f.flow.Disconnect();
  EXPECT_FALSE(f.context.Flags().connected);
  EXPECT_FALSE(f.context.Target().Probe().IsOpen());
  EXPECT_EQ(f.Lines().back(), "Disconnected from device.");
  EXPECT_EQ(f.window.connection, " Disconnected");
  EXPECT_EQ(f.window.device, " Device ID : ----------");
  EXPECT_EQ(f.window.core, " Core State : No Memory Loaded");
  EXPECT_EQ(f.window.info[ConnectionWindow::kDevice], "");
  EXPECT_TRUE(f.context.Flags().deviceMemoryNotRead);
}

TEST(ConnectFlowSim, ACoreKeptInResetIsReported) {
  Flow f(kOneProbe);
  ASSERT_TRUE(f.flow.Connect());
  ASSERT_THAT(CallSimulator(DriverFolder(), "VortinSim_Control", "set Board1 external_reset 1"), StartsWith("OK"));
  EXPECT_FALSE(f.flow.ConnectionCheck());
  ASSERT_FALSE(f.ui.Boxes().empty());
  EXPECT_EQ(f.ui.Boxes().back().text, "Can not connect to device: MCU is kept under Reset!");
  EXPECT_FALSE(f.context.Flags().connected);
}

TEST(ConnectFlowSim, TheRememberedProbeOfTwoIsOpened) {
  Flow f(kTwoProbes);
  f.flow.SetRememberedSerial("SIMPROBE0000000000000002");
  ASSERT_TRUE(f.flow.Connect());
  EXPECT_EQ(f.flow.ProbeSerials().size(), 2u);
  EXPECT_EQ(f.context.Target().Settings().probe_index, 1);
  EXPECT_EQ(f.context.Target().Device().device_id, 0x419u);
  EXPECT_THAT(f.Lines(), Contains("Vortin SN : SIMPROBE0000000000000002"));
}

TEST(ConnectFlowSim, NoTargetGivesTheHints) {
  Flow f(kOneProbe);
  ASSERT_THAT(CallSimulator(DriverFolder(), "VortinSim_Control", "board.detach Probe1"), StartsWith("OK"));
  EXPECT_FALSE(f.flow.Connect());
  EXPECT_FALSE(f.context.Flags().connected);
  ASSERT_FALSE(f.ui.Boxes().empty());
  EXPECT_THAT(f.ui.Boxes()[0].text, StartsWith("Can not connect to target!\nPlease select \"Connect Under Reset\""));
  EXPECT_EQ(f.window.connection, "Can not connect to target!");
}

}  // namespace
