// The connection as command sequences: clocks, the probe's modes, attaching with each connection
// mode, releasing the core and closing, against the scripted driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/clock_tables.h"
#include "probe/dbg_dev.h"
#include "tests/probe/scripted_probe_test.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"

namespace {

using probe_traffic::Le;
using probe_traffic::ValueAnswer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Checks the exact commands that reach the probe when a clock is chosen, a target is attached,
// debugging is ended and the connection is closed. Script() loads the driver's answers for one
// starting mode and then clears the records, so each expectation sees only the traffic of the call
// made after it. Sent() turns the recorded blocks into short text lines, which are compared in
// order. The mode comes from the scripted answers and the firmware version from UseVersion(), and
// between them they decide which steps appear in a sequence.
const std::vector<std::uint8_t> kReadDhcsr{0xF2, 0x36, 0xF0, 0xED, 0x00, 0xE0};

struct Connection : ScriptedProbeTest {
  void SetUp() override {
    ScriptedProbeTest::SetUp();
    Script(1);
  }
  // Answers the mode query with mode, then as the probe would after leaving it (idle, or still in
  // debug); DHCSR reads with a halted core.
  void Script(std::uint8_t mode) {
    driver.ClearAnswers();
    // The first answer is given once and the next one without end. Script(3) therefore reports
    // mode 3 once and mode 1 from then on, while Script(2) keeps reporting 2.
    driver.Answer({0xF5}, 1, {mode, 0}, 1);
    driver.Answer({0xF5}, 1, {static_cast<std::uint8_t>(mode == 2 ? 2 : 1), 0}, -1);
    driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_HALT | HW_DHCSR_C_DEBUGEN), -1);
    driver.ClearRecords();
  }
  // The sequence up to and including the first write of DHCSR.
  std::vector<std::string> UpToFirstDhcsrWrite() {
    std::vector<std::string> out;
    // The DHCSR write is matched by address only and is added before the loop ends, so the caller
    // still compares its value. Without such a write the whole traffic comes back and shows up in
    // the failed match.
    for (const std::string &line : Sent()) {
      out.push_back(line);
      if (line.rfind("W E000EDF0", 0) == 0) break;
    }
    return out;
  }
};

TEST_F(Connection, ClockIndexesSendTheirDividers) {
  struct Case {
    bool swd;
    int index;
    const char *sent;
  };
  // SWD indexes 11 and -1 both send divider 1, and JTAG index 7 sends 32. These are the dividers
  // an attach sends when no clock was chosen. The index is still stored as it was given.
  const Case cases[] = {{true, 0, "SWD 0"},    {true, 2, "SWD 3"},     {true, 10, "SWD 798"},
                        {true, 11, "SWD 1"},   {true, -1, "SWD 1"},    {false, 0, "JTAG 4"},
                        {false, 6, "JTAG 256"}, {false, 7, "JTAG 32"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sent);
    driver.ClearRecords();
    EXPECT_EQ(c.swd ? dev.SetSwdFrequency(c.index) : dev.SetJtagFrequency(c.index), status::kOk);
    EXPECT_THAT(Sent(), ElementsAre("MODE", c.sent));
    EXPECT_EQ(c.swd ? dev.SwdClockIndex() : dev.JtagClockIndex(), c.index);
  }
  EXPECT_EQ(SwdClocks()[7].label, std::string("050 KHz"));
  EXPECT_EQ(JtagClocks()[4].label, std::string("  562 KHz"));
}

TEST_F(Connection, ClockIsKeptForTheNextConnectionOutsideIdleAndDebugModes) {
  // Only the mode question goes out, yet index 5 is stored. The divider can be sent later, because
  // an attach leaves mode 3 first and then sets the clock, as AttachSequences shows.
  Script(3);
  EXPECT_EQ(dev.SetSwdFrequency(5), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("MODE"));
  EXPECT_EQ(dev.SwdClockIndex(), 5);
}

TEST_F(Connection, ClocksTheFirmwareCannotSetAreRefusedWithoutTraffic) {
  UseVersion(2, 21);
  EXPECT_EQ(dev.SetSwdFrequency(3), status::kNotSupported);
  EXPECT_TRUE(Traced("The detected Vexa32 firmware version (V2.J21) does not support the SWCLK frequency "
                     "selection. Default frequency kept."));
  UseVersion(2, 23);
  EXPECT_EQ(dev.SetJtagFrequency(3), status::kNotSupported);
  EXPECT_TRUE(Traced("The detected Vexa32 firmware version (V2.J23) does not support the JCLK frequency "
                     "selection. Default frequency kept."));
  EXPECT_EQ(dev.SwdClockIndex(), 1);  // unchanged
  EXPECT_THAT(Sent(), IsEmpty());
  dev.CloseProbe();
  EXPECT_EQ(dev.SetSwdFrequency(3), status::kNoUsbProbe);
}

// One attach: the mode the probe reports first, the J number of a V2 firmware, the arguments of
// ConnectTarget, and the traffic expected up to the first DHCSR write.
struct AttachCase {
  const char *name;
  std::uint8_t mode;
  int version_j;
  int interface, underReset, hotPlug;
  std::vector<std::string> sequence;
};

TEST_F(Connection, AttachSequences) {
  // The first MODE decides whether a mode must be left; the second belongs to the clock setting,
  // which asks again before it sends a divider. Firmware J14 cannot select a JTAG clock, so that
  // pair is missing there. In the DHCSR value A05F is the key without which the core ignores the
  // write, bit 0 enables debug and bit 1 halts: 0003 stops the core, while hot plug's 0001 leaves
  // it running. Hot plug also wins over underReset, so no NRST line appears.
  const AttachCase cases[] = {
      {"idle, normal", 1, 40, kSwd, 0, 0,
       {"MODE", "MODE", "SWD 1", "V", "ENTER SWD", "W E000EDF0 A05F0003"}},
      {"mode 3 left first", 3, 40, kSwd, 0, 0,
       {"MODE", "LEAVE3", "MODE", "SWD 1", "V", "ENTER SWD", "W E000EDF0 A05F0003"}},
      {"mode 0 left first", 0, 40, kSwd, 0, 0,
       {"MODE", "LEAVE0", "MODE", "SWD 1", "V", "ENTER SWD", "W E000EDF0 A05F0003"}},
      {"already in debug", 2, 40, kSwd, 0, 0,
       {"MODE", "MODE", "SWD 1", "V", "ENTER SWD", "W E000EDF0 A05F0003"}},
      {"under reset: NRST low before debug", 1, 40, kSwd, 1, 0,
       {"MODE", "MODE", "SWD 1", "V", "NRST 0", "ENTER SWD", "W E000EDF0 A05F0003"}},
      {"hot plug: running, no reset", 1, 40, kSwd, 1, 1,
       {"MODE", "MODE", "SWD 1", "V", "ENTER SWD", "W E000EDF0 A05F0001"}},
      {"JTAG on old firmware", 1, 14, kJtag, 0, 0,
       {"MODE", "V", "ENTER JTAG", "W E000EDF0 A05F0003"}},
      {"JTAG", 1, 40, kJtag, 0, 0,
       {"MODE", "MODE", "JTAG 32", "V", "ENTER JTAG", "W E000EDF0 A05F0003"}},
  };
  for (const AttachCase &c : cases) {
    SCOPED_TRACE(c.name);
    UseVersion(2, c.version_j);
    Script(c.mode);
    EXPECT_EQ(dev.ConnectTarget(c.interface, c.underReset, c.hotPlug, 0), status::kOk);
    EXPECT_THAT(UpToFirstDhcsrWrite(), ElementsAreArray(c.sequence));
    EXPECT_TRUE(dev.InDebugMode());
  }
}

TEST_F(Connection, AttachFailures) {
  Script(5);  // a mode with no way out
  EXPECT_EQ(dev.ConnectTarget(kSwd, 0, 0, 0), status::kModeRefused);
  EXPECT_THAT(Sent(), ElementsAre("MODE"));
  EXPECT_FALSE(dev.InDebugMode());

  Script(1);
  driver.AnswerStatus({0xF2, 0x3C}, 0x09);  // NRST refused
  EXPECT_EQ(dev.ConnectTarget(kSwd, 1, 0, 0), status::kNoTarget);
  EXPECT_TRUE(Traced("Error activating hardware reset"));
  // The refused reset line ends the attach: no ENTER follows it.
  EXPECT_EQ(Sent().back(), "NRST 0");

  Script(1);
  driver.AnswerStatus({0xF2, 0x30}, 0x09);
  EXPECT_EQ(dev.ConnectTarget(kJtag, 0, 0, 0), status::kNoTarget);
  EXPECT_TRUE(Traced("Error (4) while initializing Vortin in JTAG mode"));
  EXPECT_FALSE(dev.InDebugMode());

  // A probe that cannot measure or drive NRST connects under reset without either.
  UseVersion(1, 12, vortin::kProductIdV1);
  Script(1);
  // Lacking the NRST command is no failure, unlike the refused one above: the attach goes on and
  // simply leaves the clock, voltage and reset steps out.
  EXPECT_EQ(dev.ConnectTarget(kSwd, 1, 0, 0), status::kOk);
  EXPECT_THAT(UpToFirstDhcsrWrite(), ElementsAre("MODE", "ENTER SWD", "W E000EDF0 A05F0003"));
}

TEST_F(Connection, EndDebugReleasesTheCoreOnlyWhenInDebug) {
  struct Case {
    const char *name;
    int j;
    std::uint8_t ap;
    int result;
    std::vector<std::string> sent;
  };
  // At J27 port 0 is released by writing DHCSR with the key and all control bits clear. From port
  // 1's cases, J28 closes the access port instead. At J27 port 1 is refused before even the mode
  // is asked, so the probe stays in debug.
  const Case cases[] = {
      {"port 0, older firmware", 27, 0, status::kOk, {"MODE", "W E000EDF0 A05F0000", "EXIT"}},
      {"port 1 needs J28", 27, 1, status::kNotSupported, {}},
      {"port 1", 28, 1, status::kOk, {"MODE", "CLOSEAP 1", "EXIT"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UseVersion(2, c.j);
    Script(1);
    ASSERT_EQ(dev.ConnectTarget(kSwd, 0, 1, 0), status::kOk);
    // Scripted again after the attach, so that the mode question now finds the probe in debug and
    // the attach traffic is gone from the records.
    Script(2);
    EXPECT_EQ(dev.EndDebug(c.ap), c.result);
    EXPECT_THAT(Sent(), ElementsAreArray(c.sent));
    EXPECT_EQ(dev.InDebugMode(), c.result != status::kOk);
  }
  // Out of debug mode nothing but the question is sent.
  Script(1);
  EXPECT_EQ(dev.EndDebug(0), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("MODE"));
}

TEST_F(Connection, CloseClearsTheLowPowerBitsThenReleasesAndCloses) {
  ASSERT_EQ(dev.ConnectTarget(kSwd, 0, 1, 0), status::kOk);
  Script(2);
  driver.Answer({0xF2, 0x07, 0x04, 0x20, 0x04, 0xE0}, 1, Le(0x00000107), -1);
  // The pair is an address and the bits to clear there: 0x107 without 0x7 is 0x100, so bit 8
  // survives. The cleanup goes through target memory, so it has to come before the port is closed
  // and debug is left.
  dev.SetCloseCleanup({{0xE0042004, 0x7}});
  EXPECT_EQ(dev.CloseConnection(0), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("R32 E0042004 4", "TS", "W32 E0042004 4", "TS", "MODE", "CLOSEAP 0", "EXIT"));
  // Block 2 is the W32, after the R32 and its TS.
  EXPECT_EQ(driver.Blocks()[2].data, Le(0x00000100));
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_FALSE(dev.InDebugMode());
}

}  // namespace
