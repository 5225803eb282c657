// VortinUpgrade, run as its own process as the program starts it, upgrading the probes of the
// simulator inside this one; and the simulator's side of an upgrade.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/sim/driver/sim_link.h"
#include "tests/support/run_program.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Puts the tool's path in front of the caller's arguments, so tests pass only the options. A
// negative exit code means the process gave no normal exit; that is recorded with EXPECT because a
// function that returns a value cannot use ASSERT, and the caller still gets the run to examine.
ProgramRun RunUpgrade(std::vector<std::string> args = {}) {
  args.insert(args.begin(), (simtest::DriverFolder() / "VortinUpgrade").string());
  ProgramRun run = RunProgramCaptured(args);
  EXPECT_GE(run.exitCode, 0) << "VortinUpgrade did not finish: " << run.out << run.err;
  return run;
}

// Cuts one probe's line out of the simulator's own status reply, without its newline. The space
// after the name keeps Probe1 from matching a longer name such as Probe10. An unknown probe gives
// an empty string, which makes the callers' HasSubstr checks fail.
std::string ProbeStatus(SimLink &link, const std::string &probe) {
  const std::string status = link.Control("status");
  const std::size_t at = status.find("probe " + probe + " ");
  return at == std::string::npos ? "" : status.substr(at, status.find('\n', at) - at);
}

// The control folder is named relative to the configuration file and found through
// VORTIN_SIM_CONFIG alone: no --dir, no --pid.
TEST(UpgradeTool, UpgradesTheOutOfDateProbesAndLeavesTheRestAlone) {
  // One probe for each outcome: Probe1 is behind, Probe2 is current and has a space in its serial,
  // Probe3 will be held open, and Probe4 is first generation, with a newest version of its own.
  SimConfigFile file(
      "[Simulator]\ncontrol_socket=control ; beside this file\n"
      "[Board1]\ndevice=0x413\npreset=blank\n"
      "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J22S7\nboard=Board1\n"
      "[Probe2]\nserial=SIMPROBE02 SPARE\nfirmware=V2J40S7\n"
      "[Probe3]\nserial=SIMPROBE03\nfirmware=V2J21S0\n"
      "[Probe4]\nserial=SIMPROBE04\nfirmware=V1J12S0\nproduct_id=0x3744\n");
  SimLink holder;  // a program connected to Probe3 (enumerated by serial: the third)
  // kFirmwareNotLatest still leaves the probe open: its version can be read, and it counts as in
  // use until CloseProbe.
  ASSERT_EQ(holder.Open(2), status::kFirmwareNotLatest);
  ASSERT_EQ(holder.Dev().Version().J, 21);
  // The folder must be named exactly "control", so the text from the semicolon on is not part of
  // the value.
  ASSERT_TRUE(std::filesystem::exists(file.Path().parent_path() / "control"));

  const ProgramRun first = RunUpgrade();
  // One probe left behind is enough for exit code 1, though two others were upgraded in the same
  // run.
  EXPECT_EQ(first.exitCode, 1) << first.err;
  EXPECT_EQ(first.out,
            "Probe1 serial SIMPROBE01 firmware V2J22S7: upgraded to V2J40S7\n"
            "Probe2 serial SIMPROBE02 SPARE firmware V2J40S7: up to date\n"
            "Probe3 serial SIMPROBE03 firmware V2J21S0: not upgraded: probe Probe3 is in use (a program has it open: "
            "disconnect it first)\n"
            "Probe4 serial SIMPROBE04 firmware V1J12S0: upgraded to V1J13S0\n");
  EXPECT_EQ(first.err, "");

  SimLink link;
  // Asks the simulator itself, so the tool's printed claims are not the only evidence.
  EXPECT_THAT(ProbeStatus(link, "Probe1"), HasSubstr("firmware V2J40S7 product 0x3748 plugged"));
  EXPECT_THAT(ProbeStatus(link, "Probe3"), HasSubstr("firmware V2J21S0"));
  // The program's next connect reads the new version.
  ASSERT_EQ(link.Open(0), status::kOk);
  EXPECT_EQ(link.Dev().Version().J, 40);
  EXPECT_EQ(link.Dev().Version().S, 7);
  link.Dev().CloseProbe();
  // V1J13 opens with kOk, not kFirmwareNotLatest, because it is the newest for its generation.
  ASSERT_EQ(link.Open(3), status::kOk);
  EXPECT_EQ(link.Dev().Version().V, 1);
  EXPECT_EQ(link.Dev().Version().J, 13);
  link.Dev().CloseProbe();

  // Disconnected, the last one can go too; --list only looks.
  holder.Dev().CloseProbe();
  const ProgramRun listed = RunUpgrade({"--list"});
  // Listing an out-of-date probe is not a failure, unlike an upgrade that leaves one behind.
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("Probe3 serial SIMPROBE03 firmware V2J21S0: out of date (newest V2J40S7)\n"));
  EXPECT_THAT(listed.out, HasSubstr("Probe1 serial SIMPROBE01 firmware V2J40S7: up to date\n"));
  EXPECT_THAT(ProbeStatus(link, "Probe3"), HasSubstr("firmware V2J21S0"));

  const ProgramRun second = RunUpgrade();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("Probe3 serial SIMPROBE03 firmware V2J21S0: upgraded to V2J40S7\n"));
  EXPECT_THAT(second.out, HasSubstr("Probe1 serial SIMPROBE01 firmware V2J40S7: up to date\n"));
  EXPECT_EQ(RunUpgrade().exitCode, 0) << "all up to date is done";
}

// Sends the commands through SimLink::Control with the control channel switched off, so these
// rules are checked without the tool or a control folder.
TEST(UpgradeTool, TheSimulatorUpgradesOnlyAProbeThatIsThereAndFree) {
  SimConfigFile file(
      "[Simulator]\ncontrol_socket=off\n"
      "[Board1]\ndevice=0x413\npreset=blank\n"
      "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J14S0\nboard=Board1\n"
      "[Probe2]\nserial=SIMPROBE02\nfirmware=V2J14S0\nplugged=0\n"
      "[Probe3]\nserial=SIMPROBE03\nfirmware=V2J14S0\nbusy=1\n"
      "[Probe4]\nserial=SIMPROBE04\nfirmware=V2J45S1\nproduct_id=0x374B\n");
  SimLink link;
  EXPECT_EQ(link.Control("probe.upgrade Nobody"), "ERROR no probe Nobody");
  EXPECT_EQ(link.Control("probe.upgrade Probe2"), "ERROR probe Probe2 is unplugged");
  EXPECT_THAT(link.Control("probe.upgrade Probe3"), HasSubstr("ERROR probe Probe3 is in use"));
  EXPECT_EQ(link.Control("probe.upgrade Probe4"), "OK\nprobe Probe4 firmware V2J45S1") << "a newer one is kept";

  // The upgrade restarts the probe: it comes back in its power-up mode, out of debug mode.
  ASSERT_EQ(link.Open(0), status::kFirmwareNotLatest);
  // Leaves the power-up mode on purpose; otherwise the "mode 1" check below would hold even
  // without a restart.
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  // An open probe would be refused as in use, as Probe3 is.
  link.Dev().CloseProbe();
  EXPECT_EQ(link.Control("probe.upgrade Probe1"), "OK\nprobe Probe1 firmware V2J40S7");
  EXPECT_THAT(ProbeStatus(link, "Probe1"), HasSubstr("firmware V2J40S7 product 0x3748 plugged mode 1"));
  // A refused upgrade must leave the version as it was.
  EXPECT_THAT(ProbeStatus(link, "Probe2"), HasSubstr("firmware V2J14S0"));
  EXPECT_THAT(ProbeStatus(link, "Probe3"), HasSubstr("firmware V2J14S0"));
}

TEST(UpgradeTool, SaysWhyItReachesNoSimulator) {
  TempFolder root;
  // Stands in for a control folder in which no simulator has registered.
  const std::filesystem::path empty = root / "empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  struct Case {
    const char *config;  // the text VORTIN_SIM_CONFIG names; nullptr: a file that is not there
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 2 means that no simulator was reached, 1 that the command line was wrong. The
  // upper-case OFF also checks that the value's case does not matter.
  const Case cases[] = {
      {"[Simulator]\ncontrol_socket=OFF\n", {}, 2, "turns its control channel off (control_socket=off)"},
      {nullptr, {}, 2, "(named by VORTIN_SIM_CONFIG): cannot be read"},
      {"[Simulator]\ncontrol_socket=nowhere\n", {}, 2, "there is no control folder"},
      {"", {"--dir", empty.string()}, 2, "VortinUpgrade: no simulator process is running\n"},
      {"", {"--dir", empty.string(), "--pid", "1"}, 2, "VortinUpgrade: no simulator in process 1\n"},
      {"", {"--pid", "one"}, 1, "bad process id 'one'"},
      {"", {"--dir"}, 1, "--dir needs a value"},
      {"", {"--frobnicate"}, 1, "unknown option --frobnicate (try --help)"},
      {"", {"Probe1"}, 1, "unknown argument Probe1"},
  };
  for (const Case &c : cases) {
    SimConfigFile file(c.config ? c.config : "");
    // The file is created first and then deleted, so the variable still names a path but nothing
    // is there to read.
    if (!c.config) std::filesystem::remove(file.Path());
    const ProgramRun run = RunUpgrade(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // Failures go to the error stream alone; standard output stays empty.
    EXPECT_EQ(run.out, "");
  }

  // The loop's configuration files are gone by now, so --version and --help must answer without a
  // simulator to talk to.
  const ProgramRun version = RunUpgrade({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // MatchesRegex has to match the whole output, so any extra line fails the test.
  EXPECT_THAT(version.out, MatchesRegex("VortinUpgrade [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  const ProgramRun help = RunUpgrade({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: VortinUpgrade [--dir FOLDER] [--pid N] [--list]"));
  EXPECT_THAT(help.out, HasSubstr("(V1J13S0 for first-generation probes, V2J40S7 for the\nothers)"));
}

}  // namespace
