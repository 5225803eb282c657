// Connecting to every simulated device in each connection mode and over each wire protocol it
// has, through the simulated driver library, as the program does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "target/vortin_dbg.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"

namespace {

using simtest::CallSimulator;
using simtest::DriverFolder;
using simtest::SimConfigFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One board with one probe attached. The control commands below address the board by the name
// Board1, so the two must agree.
const std::string kSetup =
    "[Board1]\ndevice=0x413\npreset=demo\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

// dbg is declared last because it is given ui and log: they are constructed before it and
// destroyed after it.
struct ConnectSim : ::testing::Test {
  ConnectSim() : file(kSetup) {}
  std::string Control(const std::string &command) {
    return CallSimulator(DriverFolder(), "VortinSim_Control", command);
  }
  // Puts another device on the board; 0x410 becomes "board.swap Board1 device=0x410".
  void Swap(std::uint32_t device) {
    char keys[64];
    std::snprintf(keys, sizeof keys, "board.swap Board1 device=0x%03X", device);
    ASSERT_THAT(Control(keys), StartsWith("OK"));
  }
  int CoreState() {
    int state = -1;
    EXPECT_EQ(dbg.Probe().GetCoreState(&state, 0), status::kOk);
    return state;
  }
  std::string BoardCores() { return Control("board Board1"); }
  // Reads the number behind "resets " (seven characters) in the board's text, so "resets 3" gives
  // 3. Without that word the result is -1.
  long Resets() {
    const std::string text = Control("board Board1");
    const auto at = text.find("resets ");
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 7));
  }
  SimConfigFile file;
  ScriptedUserInterface ui;
  cErrLog log;
  VortinDBG dbg{ui, "/opt/dravil/bin", log};
};

enum Mode { kNormal, kHotPlug, kUnderReset };
// Indexed by Mode, so both lists must keep the same order.
const char *const kModeNames[] = {"normal", "hot plug", "under reset"};

TEST_F(ConnectSim, EveryDeviceInEveryModeOverEachWire) {
  struct Device {
    std::uint32_t id;
    bool jtag;
  };
  const Device devices[] = {{0x410, true},  {0x413, true},  {0x415, true},  {0x417, false}, {0x419, true},
                            {0x422, true},  {0x436, true},  {0x440, false}, {0x450, true},  {0x451, true},
                            {0x460, false}, {0x470, true},  {0x495, true},  {0x9A8, true}};
  int resetMode = 0;
  for (const Device &d : devices) {
    Swap(d.id);
    for (int interface : {kSwd, kJtag}) {
      for (Mode mode : {kNormal, kHotPlug, kUnderReset}) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << d.id << (interface == 1 ? " SWD " : " JTAG ")
                                        << kModeNames[mode] << " reset mode " << resetMode);
        ConnectionSettings &s = dbg.Settings();
        s.interface = interface;
        s.hot_plug = mode == kHotPlug;
        s.connect_under_reset = mode == kUnderReset;
        s.reset_mode = mode == kUnderReset ? kHardwareReset : resetMode;
        const long resetsBefore = Resets();
        const int rc = dbg.Connect(DriverFolder());
        if (interface == kJtag && !d.jtag) {
          EXPECT_NE(rc, status::kOk);  // the device has no JTAG port
          dbg.CloseConnection(0);
          continue;
        }
        ASSERT_EQ(rc, status::kOk);
        EXPECT_TRUE(dbg.Device().identified);
        EXPECT_EQ(dbg.Device().device_id, d.id);
        EXPECT_EQ(CoreState(), mode == kHotPlug ? kCoreRunning : kCoreHalted);
        // Every reset mode resets the core on the way in; hot plug leaves it alone.
        EXPECT_EQ(Resets() > resetsBefore, mode != kHotPlug);
        EXPECT_EQ(dbg.CloseConnection(0), status::kOk);
        EXPECT_FALSE(dbg.Probe().IsOpen());
        EXPECT_THAT(BoardCores(), HasSubstr("cores running"));  // let go, running again
        if (mode == kNormal) resetMode = (resetMode + 1) % 3;
      }
    }
  }
}

TEST_F(ConnectSim, HotPlugLeavesTheApplicationRunning) {
  // A word in RAM that changes between two reads shows that the core still executes code; the
  // unchanged reset count shows that it was not restarted.
  dbg.Settings().hot_plug = 1;
  const long resets = Resets();
  ASSERT_EQ(dbg.Connect(DriverFolder()), status::kOk);
  const std::uint32_t counter = dbg.Device().ram_base + HW_DEMO_COUNTER_OFFSET;
  const std::uint32_t first = dbg.ReadTargetWord(counter);
  std::uint32_t later = first;
  // Stops at the first change and gives up after 200 waits of 5 ms, about one second.
  for (int i = 0; i < 200 && later == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    later = dbg.ReadTargetWord(counter);
  }
  EXPECT_NE(later, first);
  EXPECT_EQ(Resets(), resets);
}

TEST_F(ConnectSim, UnderResetDrivesNrstLowBeforeEnteringDebug) {
  ASSERT_EQ(dbg.Probe().OpenProbe(DriverFolder(), 0), status::kOk);
  // Held in reset by the pin, the core cannot halt yet: the reset by reset mode completes it.
  ASSERT_EQ(dbg.Probe().ConnectTarget(kSwd, 1, 0, 0), status::kHeldInReset);
  const std::string commands = Control("last_commands 64");
  const auto nrst = commands.find("drive NRST low");
  const auto enter = commands.find("enter debug mode");
  ASSERT_NE(nrst, std::string::npos) << commands;
  ASSERT_NE(enter, std::string::npos) << commands;
  EXPECT_LT(nrst, enter);
  // The reset by reset mode follows the halt; the core stops on its first instruction.
  dbg.Settings().connect_under_reset = 1;
  ASSERT_EQ(dbg.Connect(DriverFolder()), status::kOk);
  EXPECT_EQ(CoreState(), kCoreHalted);
}

}  // namespace
