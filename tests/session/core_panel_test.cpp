// The core panel's resets against the scripted driver, where the core can be made to answer as a
// device halted in its flash under read-out protection (the simulated boards lock up there instead).
#include <gtest/gtest.h>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "session/app_context.h"
#include "session/core_panel.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"
#include "tests/target/scripted_target.h"

namespace {

constexpr std::uint32_t kHalted = HW_DHCSR_S_HALT | HW_DHCSR_C_DEBUGEN;
constexpr std::uint32_t kInReset = HW_DHCSR_S_RESET_ST | HW_DHCSR_C_DEBUGEN;
constexpr std::uint32_t kRunning = HW_DHCSR_C_DEBUGEN;
constexpr std::uint32_t kOptionControl = 0x40023C14;  // its byte 1 is the read-out protection level

// The record of the read-all command with the PC given.
std::vector<std::uint8_t> Registers(std::uint32_t pc) {
  std::vector<std::uint8_t> answer = probe_traffic::Le(0x80);
  for (int i = 0; i < 15; ++i) {
    for (std::uint8_t b : probe_traffic::Le(0x100 + i)) answer.push_back(b);
  }
  for (std::uint32_t word : {pc, 0x01000000u, 0x20002000u, 0u, 0u}) {
    for (std::uint8_t b : probe_traffic::Le(word)) answer.push_back(b);
  }
  return answer;
}

int SystemResetRequests(ScriptedDriver &driver) {
  int count = 0;
  for (const auto &sent : driver.Blocks()) count += probe_traffic::Describe(sent.block) == "W E000ED0C 05FA0004";
  return count;
}

TEST(CorePanelResets, SystemResetUnderProtectionWithThePcInFlashResetsTwice) {
  struct Case {
    std::uint8_t rdpByte;
    std::vector<std::uint32_t> dhcsr;  // in the order the panel reads it
    int resets;
    bool fieldsUnknown;  // the core was run from the panel
  };
  const Case cases[] = {
      // Opening, the reset and its halt, the registers read, then the second reset.
      {0x55, {kHalted, kHalted, kInReset, kHalted, kHalted, kHalted, kInReset, kHalted, kRunning}, 2, false},
      // Without protection the core is run, and its registers are no longer known.
      {0xAA, {kHalted, kHalted, kInReset, kHalted, kHalted, kHalted, kRunning}, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rdpByte));
    ScriptedDriver driver("primary");
    driver.SetVersion(probe_traffic::VersionBytes(2, 40));
    ScriptedTarget target(driver);
    target.Word(kOptionControl, 0x0FFF00ED | (std::uint32_t{c.rdpByte} << 8));
    target.Dhcsr(c.dhcsr);
    driver.Answer({0xF2, 0x3A}, 1, Registers(0x08000200), -1);
    ScriptedUserInterface ui;
    TempFolder home;
    cErrLog log;
    AppContext context(ui, AppPaths{home.Path(), home.Path() / "settings"}, log);
    ASSERT_EQ(context.Target().Probe().OpenProbe(driver.Folder(), 0), status::kOk);
    DeviceParameters &device = context.Target().MutableDevice();
    device.device_id = 0x413;
    device.ram_base = 0x20000000;

    CorePanel panel(context);
    CorePanelState state;
    panel.Open(state);
    EXPECT_EQ(state.fields[kFieldPc], "0x8000200");
    EXPECT_EQ(state.coreState, "Halted");
    driver.ClearRecords();
    panel.SystemReset(state);
    EXPECT_EQ(SystemResetRequests(driver), c.resets);
    EXPECT_EQ(state.coreState, "Running");
    EXPECT_EQ(state.fields[kFieldPc], c.fieldsUnknown ? "--" : "0x8000200");
  }
}

}  // namespace
