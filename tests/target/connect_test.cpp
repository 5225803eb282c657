// The connection and the memory service of the target-access object as command sequences, against
// the scripted driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "target/vortin_dbg.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/target/scripted_target.h"

namespace {

using probe_traffic::Describe;
using probe_traffic::Le;
using probe_traffic::VersionBytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Debugging enabled and the core halted, with no reset flagged: the answer that ends a successful
// wait for the halt.
constexpr std::uint32_t kHalted = HW_DHCSR_S_HALT | HW_DHCSR_C_DEBUGEN;

// Each test starts with an open probe and a target that can be identified. The low 12 bits of
// 0x10076413 are 0x413, the device ID that the tests expect. The records are cleared last, so that
// the traffic of opening the probe does not count as a test's own.
struct TargetConnection : ::testing::Test {
  TargetConnection() : driver("primary") {}
  void SetUp() override {
    ASSERT_EQ(dbg.Probe().OpenProbe(driver.Folder(), 0), status::kOk);
    target.Word(HW_CPUID, 0x410FC241);
    target.Word(0xE0042000, 0x10076413);
    target.Word(0x1FFF7A20, 0x04000000);
    target.Word(0x1FFF7A22, 0x00000400);
    driver.ClearRecords();
  }
  void UseVersion(int v, int j) {
    driver.SetVersion(VersionBytes(v, j));
    // Changing the driver's answer is not enough; the version has to be read again for the probe
    // object to see it. The query itself is then dropped from the records.
    ASSERT_EQ(dbg.Probe().ReadProbeVersion(), status::kOk);
    driver.ClearRecords();
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto &s : driver.Blocks()) {
      const std::string line = Describe(s.block);
      // "TS" blocks are left out so that exact sequences list only the real commands. Blocks()
      // still holds them, so indexes into the two lists differ.
      if (line != "TS") out.push_back(line);
    }
    return out;
  }
  // The data of the first 32-bit write at address.
  std::vector<std::uint8_t> Written(std::uint32_t address) {
    for (const auto &s : driver.Blocks()) {
      // Matches command 0x08 only, shown as "W32" by Sent(). The register writes shown as "W" use
      // command 0x35 and are not found here.
      if (s.block.Command(1) == 0x08 && s.block.Command32(2) == address) return s.data;
    }
    return {};
  }
  ScriptedDriver driver;
  ScriptedTarget target{driver};
  ScriptedUserInterface ui;
  cErrLog log;
  VortinDBG dbg{ui, "/opt/dravil/bin", log};
};

// ---- resets by reset mode

TEST_F(TargetConnection, ResetModes) {
  // A software reset that sees the reset and then the halt.
  target.Dhcsr({HW_DHCSR_S_RESET_ST, kHalted});
  EXPECT_EQ(dbg.ResetTarget(1, 0), status::kOk);
  EXPECT_THAT(Sent(), Contains("W E000ED0C 05FA0004"));

  driver.ClearRecords();
  target.Dhcsr({HW_DHCSR_S_RESET_ST, kHalted});
  EXPECT_EQ(dbg.ResetTarget(2, 0), status::kOk);
  // The upper half 05FA is the key without which the core ignores the write. The lower half picks
  // the reset: 4 in mode 1 requests a system reset, 1 in mode 2 resets the core alone.
  EXPECT_THAT(Sent(), Contains("W E000ED0C 05FA0001"));

  // The hardware reset drives NRST low first; a refused drive ends it there.
  driver.ClearRecords();
  driver.AnswerStatus({0xF2, 0x3C}, 0x05);
  EXPECT_EQ(dbg.ResetTarget(0, 0), status::kNoTarget);
  EXPECT_THAT(Sent(), ElementsAre("NRST 0"));

  // Any failure of the other resets is a reset failure; an unknown mode sends nothing.
  target.Install();
  // Driver result 0 without a limit on its uses makes every register write fail, so one rule
  // covers both resets below.
  driver.Answer({0xF2, 0x35}, 0, {}, -1);
  EXPECT_EQ(dbg.ResetTarget(1, 0), status::kResetFailed);
  EXPECT_EQ(dbg.ResetTarget(2, 0), status::kResetFailed);
  driver.ClearRecords();
  EXPECT_EQ(dbg.ResetTarget(3, 0), status::kResetFailed);
  EXPECT_THAT(Sent(), IsEmpty());
}

// ---- attaching by the settings

TEST_F(TargetConnection, ConnectTargetResetsIdentifiesAndSetsUpTheDevice) {
  dbg.Settings().reset_mode = 1;
  // The first answer serves the halt while attaching; the other two are the reset and the halt
  // after it, as in ResetModes.
  target.Dhcsr({kHalted, HW_DHCSR_S_RESET_ST, kHalted});
  target.Word(0xE0042008, 0x00000001);
  target.Word(0xE0042004, 0x00000020);
  ASSERT_EQ(dbg.ConnectTarget(1, 0, 1, 0, 0), status::kOk);
  EXPECT_EQ(dbg.Device().device_id, 0x413u);
  EXPECT_THAT(Sent(), Contains("W E000ED0C 05FA0004"));
  // Both registers are read, changed and written back, so bits that were already set survive: 0x1
  // with 0x1800 added gives 0x1801, and 0x20 with 0x7 added gives 0x27.
  EXPECT_EQ(Written(0xE0042008), Le(0x1801));
  EXPECT_EQ(Written(0xE0042004), Le(0x27));
}

TEST_F(TargetConnection, HotPlugNeitherHaltsNorResets) {
  ASSERT_EQ(dbg.ConnectTarget(1, 0, 0, 1, 0), status::kOk);
  const auto sent = Sent();
  // A05F is the key for writing this register. 0001 only enables debugging, while 0003 would also
  // halt the core.
  EXPECT_THAT(sent, Contains("W E000EDF0 A05F0001"));
  EXPECT_THAT(sent, Not(Contains("W E000EDF0 A05F0003")));
  EXPECT_THAT(sent, Not(Contains("W E000ED0C 05FA0004")));
  EXPECT_EQ(dbg.Device().device_id, 0x413u);
}

TEST_F(TargetConnection, FailedIdentificationSkipsTheSetUp) {
  target.Word(0xE0042000, 0);  // no valid ID anywhere
  // A device that cannot be identified is no connection error: the call returns kOk and only the
  // identified flag tells. The setup writes depend on that flag, so none are sent.
  EXPECT_EQ(dbg.ConnectTarget(1, 0, 1, 1, 0), status::kOk);
  EXPECT_FALSE(dbg.Device().identified);
  EXPECT_TRUE(Written(0xE0042008).empty());
}

TEST_F(TargetConnection, ConnectOpensSetsTheClockAndReportsAnOldFirmware) {
  dbg.Settings().hot_plug = 1;
  dbg.Settings().swd_clock_index = 3;
  driver.SetVersion(VersionBytes(2, 21));  // older than the latest, and no clock setting
  // The old firmware shows in the result, and the clock command is left out instead of being sent
  // and refused.
  EXPECT_EQ(dbg.Connect(driver.Folder()), status::kFirmwareNotLatest);
  const auto sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "VERSION");
  EXPECT_THAT(sent, Not(Contains("SWD 7")));

  driver.SetVersion(VersionBytes(2, 40));
  driver.ClearRecords();
  EXPECT_EQ(dbg.Connect(driver.Folder()), status::kOk);
  // Clock index 3 goes out as the value 7.
  EXPECT_THAT(Sent(), Contains("SWD 7"));
  EXPECT_TRUE(dbg.Probe().InDebugMode());
}

TEST_F(TargetConnection, SecondCoreOfTheDualCoreDevice) {
  // The check for the second core depends on a device ID known before connecting, so it is set by
  // hand here.
  dbg.MutableDevice().device_id = 0x495;  // identified before
  dbg.Settings().access_port = 1;
  dbg.Settings().hot_plug = 1;
  target.Word(HW_0X495_PWR_CR4, 0x00000001);

  target.Word(HW_0X495_FLASH_SFR, 1u << 12);  // second core's debugging disabled by option
  EXPECT_EQ(dbg.Connect(driver.Folder()), status::kApFault);
  ASSERT_EQ(ui.Lines().size(), 1u);
  EXPECT_EQ(ui.Lines()[0].text, "CPU2 debug access is disabled (DDS option bit).\nCannot connect to Access Port 1");
  EXPECT_EQ(ui.Lines()[0].kind, 5);
  EXPECT_FALSE(ui.Lines()[0].popup);
  // The refusal comes before the write that would start the second core.
  EXPECT_TRUE(Written(HW_0X495_PWR_CR4).empty());

  // Bit 12 is now clear, so the connection may go on. The control word is again read and written
  // back: 0x1 with 0x8000 added gives 0x8001.
  target.Word(HW_0X495_FLASH_SFR, 0x000001FF);
  driver.ClearRecords();
  EXPECT_EQ(dbg.Connect(driver.Folder()), status::kOk);
  EXPECT_EQ(Written(HW_0X495_PWR_CR4), Le(0x8001));
  // The final attach goes through port 1.
  std::uint8_t lastRunPort = 0xFF;
  for (const auto &s : driver.Blocks()) {
    // Keeps the port of the last write that enables debugging without a halt; earlier ones may use
    // another port. 0xFF remains if there was none.
    if (s.block.Command(1) == 0x35 && s.block.Command32(6) == 0xA05F0001) lastRunPort = s.block.Command(10);
  }
  EXPECT_EQ(lastRunPort, 1);
  EXPECT_EQ(dbg.Device().device_id, 0x495u);
}

TEST_F(TargetConnection, CloseClearsTheDevicesLowPowerBits) {
  ASSERT_EQ(dbg.ConnectTarget(1, 0, 1, 1, 0), status::kOk);
  target.Word(0xE0042004, 0x00000107);
  target.Mode(2, 2);
  driver.ClearRecords();
  EXPECT_EQ(dbg.CloseConnection(0), status::kOk);
  // Only the three low bits that attaching had set are cleared: 0x107 becomes 0x100, and the bit
  // above them stays.
  EXPECT_EQ(Written(0xE0042004), Le(0x100));
  EXPECT_FALSE(dbg.Probe().IsOpen());

  // With the setting off nothing is touched.
  dbg.Settings().debug_in_low_power = 0;
  // Closing also closed the probe, so it must be opened again before the second half.
  ASSERT_EQ(dbg.Probe().OpenProbe(driver.Folder(), 0), status::kOk);
  target.Mode(1, 1);
  ASSERT_EQ(dbg.ConnectTarget(1, 0, 0, 1, 0), status::kOk);
  target.Mode(2, 2);
  driver.ClearRecords();
  EXPECT_EQ(dbg.CloseConnection(0), status::kOk);
  EXPECT_TRUE(Written(0xE0042004).empty());
}

TEST_F(TargetConnection, VectorResetAndResetAndRun) {
  EXPECT_TRUE(dbg.VectorReset());
  // Found by Written(), so this reset goes out as a 32-bit memory write, unlike mode 2 of
  // ResetTarget, which writes the same value with the register command.
  EXPECT_EQ(Written(HW_AIRCR), Le(0x05FA0001));

  driver.ClearRecords();
  target.Dhcsr({HW_DHCSR_S_RESET_ST, kHalted});
  EXPECT_TRUE(dbg.ResetAndRun());
  // The last write releases the halt and leaves debugging enabled.
  EXPECT_EQ(Sent().back(), "W E000EDF0 A05F0001");

  driver.ClearRecords();
  driver.Answer({0xF2, 0x35}, 0, {}, -1);
  EXPECT_FALSE(dbg.ResetAndRun());
  EXPECT_EQ(Sent().back(), "W E000EDF0 A05F0001");  // run whatever the reset gave
}

// ---- memory

TEST_F(TargetConnection, WordReadsSettleThePortThenRetryThroughTheConfiguredOne) {
  dbg.Settings().access_port = 1;
  target.Word(0x40023C14, 0x0FFFAAED);
  EXPECT_EQ(dbg.ReadTargetWord(0x40023C14), 0x0FFFAAEDu);
  auto blocks = driver.Blocks();
  // Two reads, each followed by a status query, which puts the second read at index 2.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].block.Command32(2), 0x20000000u);  // the RAM base, through port 1
  EXPECT_EQ(blocks[0].block.Command(8), 1);
  EXPECT_EQ(blocks[2].block.Command32(2), 0x40023C14u);  // the word, through port 0
  EXPECT_EQ(blocks[2].block.Command(8), 0);

  driver.ClearRecords();
  target.Unreadable(0x40023C14);
  // A failed read gives all ones, so the value alone cannot be told from a word that really holds
  // 0xFFFFFFFF.
  EXPECT_EQ(dbg.ReadTargetWord(0x40023C14), 0xFFFFFFFFu);
  EXPECT_THAT(Sent(), ElementsAre("R32 20000000 4", "R32 40023C14 4", "R32 40023C14 4"));
  // The first two reads keep their ports; only the retry of the word goes through port 1.
  EXPECT_EQ(driver.Blocks().back().block.Command(8), 1);

  driver.ClearRecords();
  // The rule is used up by the first write, so the second one succeeds. Unlike a read, a write has
  // no settling access in front.
  driver.Answer({0xF2, 0x08}, 0, {}, 1);
  EXPECT_EQ(dbg.WriteTargetWord(0x40023C04, 0x45670123), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("W32 40023C04 4", "W32 40023C04 4"));
  // The last block is the status query, so the one before it is the repeated write.
  EXPECT_EQ(driver.Blocks()[driver.Blocks().size() - 2].data, Le(0x45670123));
}

TEST_F(TargetConnection, RangesMoveInChunksWithProgress) {
  std::vector<std::uint8_t> buffer(64 * 4092);
  ASSERT_EQ(dbg.ReadMemoryWithProgress(0x20000000, 8184, buffer.data(), nullptr, nullptr, false, false),
            status::kOk);
  EXPECT_THAT(Sent(), Contains("R32 20000FFC 4"));  // the second chunk starts at 4092
  // With the progress flag off, nothing reaches the user interface.
  EXPECT_TRUE(ui.Calls().empty());

  // 65 chunks: progress every 32nd read chunk and every 16th written one, each followed by a pump.
  struct Case {
    bool write;
    bool toBar;
    std::vector<std::string> calls;
    int pumps;
  };
  // At 4092 bytes a chunk, 32 chunks are half of the length and 16 a quarter, hence steps of 50
  // for reading and 25 for writing. The first and last entries frame the transfer, which is why 0
  // and 100 appear twice. The pumps are one fewer than the calls.
  const Case cases[] = {
      {false, false,
       {"panel.update 0 Reading from memory...", "panel.update 0 Reading from memory...",
        "panel.update 50 Reading from memory...", "panel.update 100 Reading from memory...",
        "panel.update 100 Reading from memory..."},
       4},
      {true, true,
       {"program.progress 0", "program.progress 0", "program.progress 25", "program.progress 50",
        "program.progress 75", "program.progress 100", "program.progress 100"},
       6},
  };
  for (const Case &c : cases) {
    // A new interface and target object for each case, so that calls and pumps count from zero.
    ScriptedUserInterface local;
    VortinDBG other{local, "", log};
    ASSERT_EQ(other.Probe().OpenProbe(driver.Folder(), 0), status::kOk);
    const std::uint32_t length = 64 * 4092;
    const int rc = c.write ? other.WriteMemoryWithProgress(0x20000000, length, buffer.data(), nullptr, nullptr,
                                                           true, c.toBar)
                           : other.ReadMemoryWithProgress(0x20000000, length, buffer.data(), nullptr, nullptr,
                                                          true, c.toBar);
    EXPECT_EQ(rc, status::kOk);
    EXPECT_EQ(local.Calls(), c.calls);
    EXPECT_EQ(local.Pumps(), c.pumps);
  }
}

TEST_F(TargetConnection, FaultOffsetOnlyInsideTheRange) {
  std::vector<std::uint8_t> buffer(8192);
  struct Case {
    std::uint32_t fault;
    std::uint32_t offset;
  };
  // The range is 0x20000000 to 0x20001FFF. The first fault lies inside and gives 0x20001234 -
  // 0x20000000 = 0x1234. The others lie above it, just below it and at zero, and give 0.
  for (const Case &c : {Case{0x20001234, 0x1234}, Case{0x30000000, 0}, Case{0x1FFFFFFC, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.fault);
    // The status comes first and the fault address follows in bytes 4 to 7, low byte first.
    std::vector<std::uint8_t> answer{0x11, 0, 0, 0};
    for (std::uint8_t b : Le(c.fault)) answer.push_back(b);
    driver.Answer({0xF2, 0x3E}, 1, answer, 1);
    // The odd start value shows that the call itself writes the offset, even when the result is 0.
    std::uint32_t transferStatus = 0, offset = 0xDEAD;
    EXPECT_EQ(dbg.ReadMemoryWithProgress(0x20000000, 8192, buffer.data(), &transferStatus, &offset, false, false),
              status::kApFault);
    EXPECT_EQ(transferStatus, c.fault);
    EXPECT_EQ(offset, c.offset);
  }
  // The short transfer status names no address.
  UseVersion(2, 14);
  // Firmware this old is asked with command 0x3B, whose answer carries a status but no address, so
  // the offset must be 0 although the transfer failed.
  driver.AnswerStatus({0xF2, 0x3B}, 0x11, 1);
  std::uint32_t transferStatus = 0, offset = 0xDEAD;
  EXPECT_EQ(dbg.WriteMemoryWithProgress(0x20000000, 8192, buffer.data(), &transferStatus, &offset, false, false),
            status::kApFault);
  EXPECT_EQ(offset, 0u);
}

TEST_F(TargetConnection, StartProgramResetsThenStartsAtTheEntry) {
  dbg.Settings().reset_mode = 1;
  target.Dhcsr({HW_DHCSR_S_RESET_ST, kHalted});
  EXPECT_EQ(dbg.StartProgram(0x20001000, 0x08000101), status::kOk);
  auto sent = Sent();
  const auto reset = std::find(sent.begin(), sent.end(), "W E000ED0C 05FA0004");
  ASSERT_NE(reset, sent.end());
  // The registers are set after the reset, which would overwrite them, and before the core runs.
  // 17 is the main stack pointer, 15 the program counter and 16 the status register, where
  // 0x01000000 sets the Thumb bit; a Cortex-M core faults on its first instruction without it.
  EXPECT_THAT(std::vector<std::string>(sent.end() - 4, sent.end()),
              ElementsAre("WC 17 20001000", "WC 15 08000101", "WC 16 01000000", "W E000EDF0 A05F0001"));
}

}  // namespace
