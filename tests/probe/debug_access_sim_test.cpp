// The debug primitives against a simulated board with a real core: halting, resets that hang or
// lock up, single steps and memory at odd alignments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>

#include "common/little_endian.h"
#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;
using ::testing::StartsWith;

// Runs the debug calls of DbgDev against a simulated board whose core executes code, and checks
// the state the core ends up in. The fixture opens the link, enters debug and waits for the reset
// flag to clear, which leaves the core running; tests that need it stopped call HaltCore first.
// Faults are injected with text commands through link, and what the code did about them is read
// back from the link's log.
const std::string kSetup =
    "[Board1]\ndevice=0x413\npreset=demo\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

struct DebugAccessSim : ::testing::Test {
  DebugAccessSim() : file(kSetup) {}
  void SetUp() override {
    ASSERT_EQ(link.Open(), status::kOk);
    ASSERT_EQ(link.EnterDebug(), status::kOk);
    // S_RESET_ST is sticky and is cleared by reading DHCSR, so it reads 0 only when no reset has
    // happened since the previous read.
    ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, 0));  // past the power-on reset
  }
  // A rejected rule fails the test, but ASSERT_THAT returns only from this helper, so the caller's
  // next lines still run.
  void Add(const std::string &rule) { ASSERT_THAT(link.Control("fault.add " + rule), StartsWith("OK")); }
  int Count(const std::string &line) {
    const auto lines = link.Log().Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  double SecondsOf(const std::function<void()> &f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SimConfigFile file;
  SimLink link;
  // Members are initialised in the order of their declaration, so link must stay above dev, which
  // is bound to it.
  DbgDev &dev = link.Dev();
};

TEST_F(DebugAccessSim, HaltStopsARunningCore) {
  int state = -1;
  ASSERT_EQ(dev.GetCoreState(&state, 0), status::kOk);
  EXPECT_EQ(state, kCoreRunning);
  EXPECT_EQ(dev.HaltCore(1, 0), status::kOk);
  ASSERT_EQ(dev.GetCoreState(&state, 0), status::kOk);
  EXPECT_EQ(state, kCoreHalted);
  EXPECT_EQ(dev.RunCore(0, 0), status::kOk);
  ASSERT_EQ(dev.GetCoreState(&state, 0), status::kOk);
  EXPECT_NE(state, kCoreHalted);
}

TEST_F(DebugAccessSim, CoreHeldInResetGivesUpAfterTheLimit) {
  Add("=> external_reset 0");
  int code = -1;
  const double seconds = SecondsOf([&] { code = dev.HaltCore(1, 0); });
  EXPECT_EQ(code, status::kHeldInReset);
  EXPECT_EQ(Count("Target is held under reset"), 1);
  // The lower bound has a little slack under one second; the upper one only has to catch a wait
  // that goes on far too long.
  EXPECT_GE(seconds, 0.9);  // the limit is whole seconds: between one and two
  EXPECT_LT(seconds, 30.0);
}

TEST_F(DebugAccessSim, ResetIntoAStuckLockupMakesOneHaltAttempt) {
  ASSERT_EQ(dev.HaltCore(1, 0), status::kOk);
  Add("=> lockup_stuck 0");
  EXPECT_EQ(dev.ResetWithVectorCatch(0, 0, 0), status::kHaltFailed);
  // Counts of exactly one show that the halt is tried again once and not in a loop.
  EXPECT_EQ(Count("Device is lockup; workaround: set Halt bit again"), 1);
  EXPECT_EQ(Count("Workaround KO: device still not Halted"), 1);

  // Once the fault is gone a reset halts on the first instruction with the Thumb bit set.
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));
  EXPECT_EQ(dev.ResetWithVectorCatch(0, 0, 0), status::kOk);
  int state = -1;
  ASSERT_EQ(dev.GetCoreState(&state, 0), status::kOk);
  EXPECT_EQ(state, kCoreHalted);
  // Both start at the failing value: xpsr without the Thumb bit, demcr with bit 0, VC_CORERESET,
  // set. A read that stored nothing would be noticed.
  std::uint32_t xpsr = 0, demcr = 1;
  ASSERT_EQ(dev.ReadCoreRegister(16, &xpsr, 0), status::kOk);
  EXPECT_NE(xpsr & 0x01000000u, 0u);
  ASSERT_EQ(dev.ReadDebugRegister(HW_DEMCR, &demcr, 0), status::kOk);
  // A vector catch left on would halt the core at its next reset as well.
  EXPECT_EQ(demcr & HW_DEMCR_VC_CORERESET, 0u);
}

TEST_F(DebugAccessSim, SingleStepRetiresOneInstruction) {
  ASSERT_EQ(dev.HaltCore(1, 0), status::kOk);
  const std::uint32_t code = HW_RAM_BASE + 0x800;
  // Halfwords are stored low byte first: 01 30 is 0x3001, FE E7 is 0xE7FE. The closing branch to
  // itself holds a core that runs on by mistake.
  const std::uint8_t adds[8] = {0x01, 0x30, 0x01, 0x30, 0x01, 0x30, 0xFE, 0xE7};  // adds r0,#1 x3; b .
  ASSERT_EQ(dev.WriteMemory(code, adds, sizeof adds, nullptr, 0), status::kOk);
  ASSERT_EQ(dev.WriteCoreRegister(0, 0, 0), status::kOk);
  ASSERT_EQ(dev.WriteCoreRegister(15, code | 1, 0), status::kOk);  // bit 0 reads back clear: a warning

  for (std::uint32_t n = 1; n <= 2; ++n) {
    ASSERT_EQ(dev.StepCore(1, 0), status::kOk);
    std::uint32_t pc = 0, r0 = 0;
    ASSERT_EQ(dev.ReadCoreRegister(15, &pc, 0), status::kOk);
    ASSERT_EQ(dev.ReadCoreRegister(0, &r0, 0), status::kOk);
    // Each instruction is two bytes: after the first step pc is code + 2 and r0 is 1, after the
    // second code + 4 and 2.
    EXPECT_EQ(pc, code + 2 * n);
    EXPECT_EQ(r0, n);
  }
  int state = -1;
  ASSERT_EQ(dev.GetCoreState(&state, 0), status::kOk);
  EXPECT_EQ(state, kCoreHalted);
  std::uint32_t dhcsr = 0;
  ASSERT_EQ(dev.ReadDebugRegister(HW_DHCSR, &dhcsr, 0), status::kOk);
  EXPECT_EQ(dhcsr & (HW_DHCSR_C_STEP | HW_DHCSR_C_MASKINTS), 0u);
  EXPECT_NE(dhcsr & HW_DHCSR_C_DEBUGEN, 0u);
}

TEST_F(DebugAccessSim, MemoryRoundTripAtOddAlignmentAndLength) {
  ASSERT_EQ(dev.HaltCore(1, 0), status::kOk);
  std::vector<std::uint8_t> data(2501);
  // 37 is odd, so any 256 neighbouring bytes all differ and a shifted or repeated piece shows.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::uint32_t address = HW_RAM_BASE + 0x1003;
  ASSERT_EQ(dev.WriteMemory(address, data.data(), static_cast<std::uint32_t>(data.size()), nullptr, 0), status::kOk);

  std::vector<std::uint8_t> back(data.size());
  ASSERT_EQ(dev.ReadMemory(address, back.data(), static_cast<std::uint32_t>(back.size()), nullptr, 0), status::kOk);
  EXPECT_EQ(back, data);
  // A window at another alignment sees the same bytes.
  std::vector<std::uint8_t> window(7);
  // The offset puts the window at 0x1401 from the RAM base, one past a word boundary, where the
  // block itself starts at three past one.
  ASSERT_EQ(dev.ReadMemory(address + 1022, window.data(), 7, nullptr, 0), status::kOk);
  EXPECT_TRUE(std::equal(window.begin(), window.end(), data.begin() + 1022));

  std::uint16_t saved = 0;
  // address + 1 is halfword aligned, as an instruction must be. The bytes replaced are data[1] =
  // 0x30 and data[2] = 0x55, so saved is 0x5530, and the bytes on either side must stay as they
  // were.
  ASSERT_EQ(dev.SetSoftwareBreakpoint(address + 1, &saved, 0), status::kOk);
  EXPECT_EQ(saved, LoadLe16(&data[1]));
  ASSERT_EQ(dev.ReadMemory(address, back.data(), 4, nullptr, 0), status::kOk);
  EXPECT_THAT(std::vector<std::uint8_t>(back.begin(), back.begin() + 4),
              ::testing::ElementsAre(data[0], 0xBE, 0xBE, data[3]));
}

TEST_F(DebugAccessSim, TargetVoltageIsMeasured) {
  double volts = 0;
  ASSERT_EQ(dev.ReadTargetVoltage(&volts), status::kOk);
  EXPECT_NEAR(volts, 3.3, 0.1);
}

}  // namespace
