/*
 * Feeds single text lines to the control command parser and checks the structure it fills, or the
 * error text it gives back. Parse() is the path for lines that must succeed, while the table of
 * bad lines calls the parser directly and expects a refusal. Parsing by itself touches no board or
 * probe; a board swap is applied to a configuration in a second step, tested here as well.
 */
#include "sim/control/control_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/control/sim_config.h"

namespace {

using sim::ControlVerb;
using ::testing::HasSubstr;

// A failed parse is recorded but does not stop the test, so the caller then compares whatever the
// command holds. The line and the error are in the failure message.
sim::ControlCommand Parse(const std::string &line) {
  sim::ControlCommand c;
  std::string error;
  EXPECT_TRUE(sim::ParseControlCommand(line, c, error)) << line << ": " << error;
  return c;
}

TEST(ControlCommand, NamesAndArguments) {
  struct Case {
    const char *line;
    ControlVerb verb;
    const char *probe;
    const char *board;
  };
  // The second line shows that leading and trailing blanks, a tab as separator and an upper-case
  // verb are accepted, while the name keeps its case. A field the command does not use stays
  // empty.
  const Case cases[] = {
      {"probe.plug Probe1", ControlVerb::kProbePlug, "Probe1", ""},
      {"  PROBE.UNPLUG\tProbe2 ", ControlVerb::kProbeUnplug, "Probe2", ""},
      {"probe.remove P3", ControlVerb::kProbeRemove, "P3", ""},
      {"probe.upgrade Probe1", ControlVerb::kProbeUpgrade, "Probe1", ""},
      {"board.attach Probe1 BoardB", ControlVerb::kBoardAttach, "Probe1", "BoardB"},
      {"board.detach Probe1", ControlVerb::kBoardDetach, "Probe1", ""},
      {"power_cycle Board1", ControlVerb::kPowerCycle, "", "Board1"},
      {"factory_reset Board1", ControlVerb::kFactoryReset, "", "Board1"},
      {"board Board1", ControlVerb::kBoard, "", "Board1"},
      {"status", ControlVerb::kStatus, "", ""},
      {"counters", ControlVerb::kCounters, "", ""},
      {"violations", ControlVerb::kViolations, "", ""},
      {"faults", ControlVerb::kFaults, "", ""},
      {"help", ControlVerb::kHelp, "", ""},
  };
  for (const Case &c : cases) {
    const sim::ControlCommand command = Parse(c.line);
    EXPECT_EQ(command.verb, c.verb) << c.line;
    EXPECT_EQ(command.probe, c.probe) << c.line;
    EXPECT_EQ(command.board, c.board) << c.line;
  }
  // Without a number the count falls back to a default, and a fault.clear without an id gives 0.
  EXPECT_EQ(Parse("last_commands").count, sim::kDefaultLastCommands);
  EXPECT_EQ(Parse("last_commands 5").count, 5u);
  EXPECT_EQ(Parse("fault.clear").faultId, 0);
  EXPECT_EQ(Parse("fault.clear 7").faultId, 7);
}

TEST(ControlCommand, ProbeAddTakesTheKeysOfAProbeSection) {
  // The firmware text is split into its numbers, so V1J12S0 gives V 1 and J 12, and the product id
  // may be written in hex.
  const sim::ControlCommand c = Parse("probe.add Spare serial=ABCDEF firmware=V1J12S0 product_id=0x3744 board=Board2");
  EXPECT_EQ(c.verb, ControlVerb::kProbeAdd);
  EXPECT_EQ(c.newProbe.name, "Spare");
  EXPECT_EQ(c.newProbe.serial, "ABCDEF");
  EXPECT_EQ(c.newProbe.V, 1);
  EXPECT_EQ(c.newProbe.J, 12);
  EXPECT_EQ(c.newProbe.productId, 0x3744);
  EXPECT_EQ(c.newProbe.board, "Board2");

  const sim::ControlCommand plain = Parse("probe.add Spare");
  // With no keys at all, the serial is derived from the name, the probe has no board, and it
  // starts plugged in.
  EXPECT_EQ(plain.newProbe.serial, sim::DefaultSerial("Spare"));
  EXPECT_TRUE(plain.newProbe.board.empty());
  EXPECT_TRUE(plain.newProbe.plugged);
}

TEST(ControlCommand, SetAndFaultAdd) {
  const sim::ControlCommand volts = Parse("set Board1 voltage 2.5");
  EXPECT_EQ(volts.setting, sim::BoardSetting::kVoltage);
  EXPECT_DOUBLE_EQ(volts.value, 2.5);
  EXPECT_EQ(Parse("set Board1 external_reset 1").setting, sim::BoardSetting::kExternalReset);
  // Numbers for a setting may be decimal, fractional or hex; they all arrive in the same value
  // field.
  const sim::ControlCommand cmd = Parse("set Board1 firmware_cmd 0x2");
  EXPECT_EQ(cmd.setting, sim::BoardSetting::kFirmwareCommand);
  EXPECT_EQ(cmd.value, 2);

  // The 07 after the blank still belongs to cmd, which makes two command bytes. The match ends at
  // the arrow, and the 3 after the action is the count.
  const sim::ControlCommand fault = Parse("fault.add cmd:F2 07 addr:0x08000000-0x080FFFFF => status:0x11 3");
  EXPECT_EQ(fault.verb, ControlVerb::kFaultAdd);
  EXPECT_EQ(fault.fault.action, sim::FaultAction::kStatus);
  EXPECT_EQ(fault.fault.count, 3u);
  EXPECT_EQ(fault.fault.match.command.size(), 2u);
}

TEST(ControlCommand, BoardSwapResetsWhatBelongsToTheOldDevice) {
  const sim::ControlCommand c = Parse("board.swap Board1 device=0x413 flash_kb=512");
  // The parser keeps the keys as a list; they reach the board's options when ApplyBoardSwap()
  // runs.
  ASSERT_EQ(c.boardKeys.size(), 2u);
  sim::BoardConfig board;
  // Set to something other than -1 so that the value found after the swap shows a reset. The flash
  // size is given in the command and replaces 1024 with 512.
  board.options.revision = 0x1007;
  board.options.flashKb = 1024;
  board.options.coreClockHz = 8'000'000;
  std::string error;
  ASSERT_TRUE(sim::ApplyBoardSwap(c, board, error)) << error;
  EXPECT_EQ(board.options.revision, -1);
  EXPECT_EQ(board.options.flashKb, 512u);
  EXPECT_EQ(board.options.coreClockHz, 8'000'000u);  // the board's, not the device's
}

// The message is a part of the expected error, not its full text, so wording around it may change
// freely.
struct BadLine {
  const char *line;
  const char *message;
};

class ControlCommandErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ControlCommandErrors, SayWhatWasExpected) {
  sim::ControlCommand c;
  std::string error;
  EXPECT_FALSE(sim::ParseControlCommand(GetParam().line, c, error));
  EXPECT_THAT(error, HasSubstr(GetParam().message));
}

// A few cases sit right at a limit: the long serial has 37 characters, one more than allowed, and
// a count of 0 is refused although it is a number. A swap without a device gets the usage text,
// while a well-formed device number with no model gets an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCommandErrors,
    ::testing::Values(
        BadLine{"", "empty command"}, BadLine{"probe.plg Probe1", "unknown command 'probe.plg'"},
        BadLine{"probe.plug", "usage: probe.plug P"}, BadLine{"probe.plug Probe1 Probe2", "usage: probe.plug P"},
        BadLine{"probe.plug Pro/be", "bad probe name 'Pro/be'"},
        BadLine{"probe.upgrade", "usage: probe.upgrade P"},
        BadLine{"probe.upgrade Probe1 now", "usage: probe.upgrade P"},
        BadLine{"board.attach Probe1", "usage: board.attach P B"},
        BadLine{"probe.add Spare serial", "expected key=value, found 'serial'"},
        BadLine{"probe.add Spare colour=red", "unknown key 'colour'"},
        BadLine{"probe.add Spare serial=0123456789012345678901234567890123456", "longer than 36"},
        BadLine{"board.swap Board1", "usage: board.swap"},
        BadLine{"board.swap Board1 flash_kb=512", "usage: board.swap"},
        BadLine{"board.swap Board1 device=0x999", "device 0x999 has no model"},
        BadLine{"set Board1 voltage", "usage: set B"}, BadLine{"set Board1 voltage high", "bad voltage 'high'"},
        BadLine{"set Board1 external_reset 2", "bad value '2' for external_reset"},
        BadLine{"set Board1 colour red", "unknown setting 'colour'"},
        BadLine{"fault.add usb_error", "a fault is written <match> => <action> [count]"},
        BadLine{"fault.add => usb_eror", "unknown fault action"}, BadLine{"fault.clear x", "bad fault id 'x'"},
        BadLine{"last_commands 0", "bad count '0'"}, BadLine{"status now", "usage: status"}));

TEST(ControlCommand, HelpListsEveryFaultAction) {
  const std::string help = sim::kControlHelp;
  // The names come from the catalogue itself, so an action added there without a mention in the
  // help text fails here.
  for (const sim::FaultActionInfo &info : sim::FaultCatalogue()) EXPECT_THAT(help, HasSubstr(info.name));
}

}  // namespace
