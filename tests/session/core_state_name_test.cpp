// The core-state name of the status line, read through the scripted driver.
#include <gtest/gtest.h>

#include "common/hw_constants.h"
#include "probe/dbg_dev.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/scripted_user_interface.h"
#include "session/core_state_name.h"

namespace {

TEST(CoreStateName, TheLastOfFiveReadsCounts) {
  ScriptedDriver driver("primary");
  cErrLog log;
  DbgDev dev(0, log);
  ASSERT_EQ(dev.OpenProbe(driver.Folder(), 0), 0);
  ScriptedUserInterface ui;
  const auto dhcsr = probe_traffic::AddressPrefix(0xF2, 0x36, HW_DHCSR);

  driver.Answer(dhcsr, 1, probe_traffic::ValueAnswer(HW_DHCSR_S_HALT), 4);
  driver.Answer(dhcsr, 1, probe_traffic::ValueAnswer(HW_DHCSR_S_SLEEP), 1);
  driver.ClearRecords();
  EXPECT_EQ(ReadShownCoreState(dev, ui, 0), kCoreSleeping);
  EXPECT_EQ(driver.Blocks().size(), 5u);
  EXPECT_EQ(ui.Pumps(), 5);

  driver.Answer(dhcsr, 1, probe_traffic::ValueAnswer(HW_DHCSR_S_HALT), 4);
  driver.AnswerStatus(dhcsr, 0x05, 1);  // the last read fails
  EXPECT_EQ(ReadShownCoreState(dev, ui, 0), kCoreStateUnknown);

  const std::pair<int, const char *> names[] = {{0, "Running"}, {1, "Halted"},   {2, "Lockup"},
                                                {3, "Sleeping"}, {4, "Reseted"}, {5, "Unkown"}, {kCoreStateUnknown, "Unkown"}};
  for (const auto &[state, name] : names) EXPECT_STREQ(CoreStateNameOf(state), name);
}

}  // namespace
