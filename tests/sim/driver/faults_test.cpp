// Each fault of the catalogue, added at run time through the control call, has the effect the
// program must cope with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/little_endian.h"
#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;
using ::testing::Contains;
using ::testing::StartsWith;

const std::string kSetup =
    "[Board1]\ndevice=0x413\npreset=demo\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

struct Faults : ::testing::Test {
  Faults() : file(kSetup) {}
  void Connect() {
    ASSERT_EQ(link.Open(), status::kOk);
    ASSERT_EQ(link.EnterDebug(), status::kOk);
    // Past the power-on reset.
    ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, 0));
  }
  void Add(const std::string &rule) { ASSERT_THAT(link.Control("fault.add " + rule), StartsWith("OK")); }
  void Halt() {
    ASSERT_EQ(link.Halt(), status::kOk);
    ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
  }
  SimConfigFile file;
  SimLink link;
};

TEST_F(Faults, AnswersOfSingleCommands) {
  Connect();
  std::uint32_t v;
  Add("cmd:F2 36 => usb_error");
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kUsbError);
  EXPECT_THAT(link.Log().Lines(), Contains(StartsWith("USB communication error (0) after target cmd F2 36")));
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kOk);  // one-shot

  struct Case {
    const char *word;
    int code;
  };
  for (const Case &c : {Case{"0x11", status::kApFault}, Case{"0x1B", status::kApInUse},
                        Case{"0x1D", status::kBadParameter}, Case{"0x42", status::kUnexpectedStatus}}) {
    Add(std::string("cmd:F2 36 => status:") + c.word);
    EXPECT_EQ(link.ReadDebug(HW_CPUID, v), c.code) << c.word;
  }
  // Address-matched, on the third matching read only.
  Add("cmd:F2 36 addr:0xE0042000 nth:3 => status:0x11");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(link.ReadDebug(0xE0042000, v), i == 3 ? status::kApFault : status::kOk);
}

TEST_F(Faults, OpenVersionDeviceInfoAndClose) {
  Add("=> open_fail");
  EXPECT_EQ(link.Open(), status::kNoProbe);
  EXPECT_EQ(link.Log().Lines().back(), "Vortin device USB connection failure");
  Add("=> version_fail");
  EXPECT_EQ(link.Open(), status::kUsbError);
  EXPECT_THAT(link.Log().Lines(), Contains("Vortin get version failure"));
  EXPECT_FALSE(link.Dev().IsOpen());
  Add("=> devinfo_fail");
  std::uint8_t record[vortin::kDeviceInfoSize];
  EXPECT_EQ(link.Dev().GetDeviceInfo(0, record, sizeof record), status::kNoDeviceInfo);
  EXPECT_EQ(link.Dev().GetDeviceInfo(0, record, sizeof record), status::kOk);
  ASSERT_EQ(link.Open(), status::kOk);
  Add("=> close_fail");
  EXPECT_EQ(link.Dev().CloseProbe(), status::kOk);
  EXPECT_EQ(link.Log().Lines().back(), "Error closing USB communication");
}

TEST_F(Faults, TargetAbsentOrOutOfReach) {
  Connect();
  // Detached: nothing answers and the supply reads 0 V.
  Add("=> no_target 0");
  EXPECT_EQ(link.EnterDebug(), status::kNoTarget);
  std::uint8_t volts[8] = {};
  ASSERT_EQ(link.Send({0xF7}, 1, volts, 8, false), status::kOk);
  EXPECT_EQ(LoadLe16(volts + 4), 0);
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));
  EXPECT_EQ(link.EnterDebug(), status::kOk);

  // A clock limit below the probe's default clock, then a slower clock.
  Add("cmd:F2 30 => clock_limit:1000");
  EXPECT_EQ(link.EnterDebug(), status::kNoTarget);
  std::uint8_t a[2];
  ASSERT_EQ(link.Send({0xF2, 0x43, 0x03, 0x00}, 1, a, 2, true), status::kOk);  // 0.9 MHz
  Add("cmd:F2 30 => clock_limit:1000");
  EXPECT_EQ(link.EnterDebug(), status::kOk);
}

TEST_F(Faults, RunControlFaults) {
  Connect();
  Halt();
  ASSERT_EQ(link.WriteDebug(HW_DEMCR, 0), status::kOk);

  // Lockup after a reset, recovered by a halt; then one that a halt does not recover.
  // (Conditions stay on until cleared: the reset they shape ends after the command that starts it.)
  Add("=> lockup_after_reset 0");
  ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_LOCKUP, HW_DHCSR_S_LOCKUP));
  ASSERT_EQ(link.Halt(), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT | HW_DHCSR_S_LOCKUP, HW_DHCSR_S_HALT));
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));

  Add("=> lockup_stuck 0");
  ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_LOCKUP, HW_DHCSR_S_LOCKUP));
  ASSERT_EQ(link.Halt(), status::kOk);
  EXPECT_FALSE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT, 0.3));
  // Only a reset ends a stuck lockup.
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));
  ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ), status::kOk);
  Halt();

  // Halt and reset requests that have no effect.
  ASSERT_EQ(link.Run(), status::kOk);
  Add("=> halt_ignored 0");
  ASSERT_EQ(link.Halt(), status::kOk);
  EXPECT_FALSE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT, 0.3));
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));
  Halt();
  Add("=> reset_ignored 0");
  ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ), status::kOk);
  EXPECT_FALSE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, HW_DHCSR_S_RESET_ST, 0.3));
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));

  // A core register write that reads back differently.
  Add("=> core_reg_verify:1");
  EXPECT_EQ(link.WriteCore(1, 0x1234), vortin::kStatusCoreRegisterVerify);
  EXPECT_EQ(link.WriteCore(2, 0x1234), vortin::kStatusOk);
}

TEST_F(Faults, ResetsHeldAndForced) {
  Connect();
  Add("=> external_reset 0");
  for (int i = 0; i < 3; ++i) EXPECT_NE(link.ReadDebug(HW_DHCSR) & HW_DHCSR_S_RESET_ST, 0u);
  std::uint32_t v;
  EXPECT_EQ(link.ReadDebug(0x20000000, v), status::kApFault);  // the system bus is held too
  ASSERT_THAT(link.Control("fault.clear"), StartsWith("OK"));
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, 0));

  // A started watchdog that expires now.
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_START), status::kOk);
  Add("=> watchdog_expire");
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, HW_DHCSR_S_RESET_ST));

  // A power cycle: RAM loses what was written.
  Halt();
  std::uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(link.WriteMemory32(0x20001000, word, 4), status::kOk);
  Add("=> power_cycle");
  link.EnterDebug();  // the power cycle happens before this command; the debug port is off after it
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, 0));
  EXPECT_NE(link.ReadDebug(0x20001000), 0x44332211u);
}

TEST_F(Faults, ProbeSideMeasurementsAndTrace) {
  Connect();
  std::uint8_t volts[8];
  Add("=> voltage_unmeasurable");
  ASSERT_EQ(link.Send({0xF7}, 1, volts, 8, false), status::kOk);
  EXPECT_EQ(LoadLe16(volts), 0);
  Add("=> voltage:2.5");
  ASSERT_EQ(link.Send({0xF7}, 1, volts, 8, false), status::kOk);
  const int w0 = LoadLe16(volts), w1 = LoadLe16(volts + 4);
  EXPECT_NEAR(2.0 * w1 * 1.2 / w0, 2.5, 0.01);

  std::uint8_t a[2];
  ASSERT_EQ(link.Send({0xF2, 0x40, 0x00, 0x10, 0x80, 0x84, 0x1E, 0x00}, 1, a, 2, true), status::kOk);
  Add("=> trace_count_over");
  std::uint8_t count[2];
  ASSERT_EQ(link.Send({0xF2, 0x42}, 1, count, 2, false), status::kOk);
  EXPECT_EQ(LoadLe16(count), 4097);
}

TEST_F(Faults, UnpluggedProbeFailsEverySendUntilReopened) {
  Connect();
  Add("=> probe_unplug");
  std::uint32_t v;
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kUsbError);
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kUsbError);
  int count = -1;
  EXPECT_EQ(link.Dev().EnumerateProbes({}, &count, 0), status::kNoUsbProbe);
  ASSERT_THAT(link.Control("probe.plug Probe1"), StartsWith("OK"));
  link.Dev().CloseProbe();
  ASSERT_EQ(link.Dev().EnumerateProbes({}, &count, 0), status::kOk);
  ASSERT_EQ(link.Open(), status::kOk);
  int mode = -1;
  ASSERT_EQ(link.GetMode(mode), status::kOk);
  EXPECT_EQ(mode, 1);  // back at its power-up mode
  EXPECT_EQ(link.EnterDebug(), status::kOk);
}

TEST_F(Faults, ExclusiveOpenReplugAndTraceNoise) {
  link.Dev().SetExclusiveOpen(true);
  Add("=> open_excl_fail");
  EXPECT_EQ(link.Open(), status::kNoProbe);  // the primary set opens exclusively through its one open call
  EXPECT_EQ(link.Log().Lines().back(), "Vortin device USB connection failure");
  Connect();

  // A probe that drops off the bus and comes back: the old handle stays dead.
  Add("cmd:F5 => probe_replug");
  int mode;
  EXPECT_EQ(link.GetMode(mode), status::kUsbError);
  std::uint32_t v;
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kUsbError);
  link.Dev().CloseProbe();
  ASSERT_EQ(link.Open(), status::kOk);
  EXPECT_EQ(link.EnterDebug(), status::kOk);

  // Noise in the captured stream: an overflow packet, and bytes of no packet.
  std::uint8_t a[2];
  ASSERT_EQ(link.Send({0xF2, 0x40, 0x00, 0x10, 0x80, 0x84, 0x1E, 0x00}, 1, a, 2, true), status::kOk);
  Add("cmd:F2 42 => itm_overflow");
  Add("cmd:F2 42 => swo_garbage");
  std::uint8_t count[2];
  ASSERT_EQ(link.Send({0xF2, 0x42}, 1, count, 2, false), status::kOk);
  const int n = LoadLe16(count);
  ASSERT_GE(n, 2);
  std::vector<std::uint8_t> bytes(n);
  ASSERT_EQ(link.Send({}, vortin::kDirFromTrace, bytes.data(), n, false, 0), status::kOk);
  EXPECT_THAT(bytes, Contains(0x70));
}

TEST_F(Faults, HungTransferFailsAfterItsTimeOut) {
  Connect();
  Add("cmd:F2 36 => usb_hang");
  std::uint32_t v;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kUsbError);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(vortin::kSendTimeoutMs));
  EXPECT_EQ(link.ReadDebug(HW_CPUID, v), status::kOk);
}

TEST_F(Faults, ConfigurationThatCannotBeReadLeavesNoProbe) {
  // Written over the test's configuration before the library first reads it.
  std::ofstream(file.Path()) << "[Board1]\ndevice=0x413\nvoltge=3.3\n";
  int count = -1;
  EXPECT_EQ(link.Dev().EnumerateProbes(simtest::DriverFolder(), &count, 0), status::kNoUsbProbe);
}

}  // namespace
