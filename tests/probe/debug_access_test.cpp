// The debug primitives as command sequences: range splitting, registers, run control and resets,
// against the scripted driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "tests/probe/scripted_probe_test.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using probe_traffic::Describe;
using probe_traffic::Le;
using probe_traffic::ValueAnswer;
using probe_traffic::VersionBytes;

// The full address is part of the key because the reset sequences also read AIRCR with the same
// command. A key of F2 36 alone would let that read use up a DHCSR answer.
const std::vector<std::uint8_t> kReadDhcsr{0xF2, 0x36, 0xF0, 0xED, 0x00, 0xE0};

using DebugAccess = ScriptedProbeTest;

// ---- the plan of a range transfer

struct PlanCase {
  std::uint32_t address;
  std::uint32_t length;
  std::vector<std::string> plan;
};

// Turns a plan into text so that a mismatch prints readably. ok receives the planner's verdict.
std::vector<std::string> PlanText(std::uint32_t address, std::uint32_t length, bool &ok) {
  std::vector<MemoryTransfer> plan;
  ok = PlanMemoryTransfers(address, length, plan);
  std::vector<std::string> out;
  for (const auto &t : plan) {
    char line[48];
    std::snprintf(line, sizeof line, "%s %08X %u +%u", t.wide ? "32" : "8", t.address, t.length, t.offset);
    out.push_back(line);
  }
  return out;
}

// Bytes up to the next word boundary go out narrow, whole words go out wide up to the next 1 KB
// boundary, and the rest is narrow again. Ten bytes from 0x20000003 become 1, 8 and 1. 3000 bytes
// from 0x080003F0 become 16, 1024, 1024 and 936, with no narrow part because both ends are word
// aligned. Four bytes from 0x200003FE fill no whole word and stay narrow. The last rows end
// exactly at the top of the address space, which is allowed.
TEST(MemoryPlan, SplitsAtWordAndKilobyteBoundaries) {
  const PlanCase cases[] = {
      {0x20000003, 10, {"8 20000003 1 +0", "32 20000004 8 +1", "8 2000000C 1 +9"}},
      {0x080003F0, 3000, {"32 080003F0 16 +0", "32 08000400 1024 +16", "32 08000800 1024 +1040", "32 08000C00 936 +2064"}},
      {0x20000000, 0, {}},
      {0x20000001, 2, {"8 20000001 2 +0"}},
      {0x200003FE, 4, {"8 200003FE 2 +0", "8 20000400 2 +2"}},
      {0x20000000, 1024, {"32 20000000 1024 +0"}},
      {0x20000000, 2048, {"32 20000000 1024 +0", "32 20000400 1024 +1024"}},
      {0xFFFFFFFA, 6, {"8 FFFFFFFA 2 +0", "32 FFFFFFFC 4 +2"}},
      {0xFFFFFC00, 1024, {"32 FFFFFC00 1024 +0"}},
      {0xFFFFFFFF, 1, {"8 FFFFFFFF 1 +0"}},
  };
  for (const auto &c : cases) {
    bool ok = false;
    auto plan = PlanText(c.address, c.length, ok);
    EXPECT_TRUE(ok) << std::hex << c.address;
    EXPECT_THAT(plan, ElementsAreArray(c.plan)) << std::hex << c.address << " " << std::dec << c.length;
  }
}

TEST(MemoryPlan, RangesPastTheTopOfTheAddressSpaceAreRefused) {
  std::vector<MemoryTransfer> plan;
  // The end address may be 2^32 but not more. Both refused ranges end at 2^32 + 1.
  EXPECT_FALSE(PlanMemoryTransfers(0xFFFFFFFF, 2, plan));
  EXPECT_FALSE(PlanMemoryTransfers(0x80000000, 0x80000001, plan));
  // A refusal leaves the list empty, so a caller cannot run the first part of a range that does
  // not fit.
  EXPECT_THAT(plan, IsEmpty());
  // The largest range that fits from here. At 1 KB for each transfer the plan has 2^21 entries.
  EXPECT_TRUE(PlanMemoryTransfers(0x80000000, 0x80000000, plan));
}

// Checks rules in place of fixed plans: transfers follow each other without gap or overlap, wide
// ones are aligned and stay within 1 KB, and narrow ones are shorter than a word.
TEST(MemoryPlan, EveryRangeIsCoveredByCommandsThatKeepTheRules) {
  // The fixed seed gives the same ranges on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Odd rounds use the whole address space. Even rounds stay in a 4 KB window, where the 1 KB
    // boundaries are met at many alignments.
    const std::uint32_t address = i % 2 ? random() : 0x20000000 + random() % 4096;
    const std::uint32_t length = random() % 5000;
    std::vector<MemoryTransfer> plan;
    if (!PlanMemoryTransfers(address, length, plan)) {
      // The sum is formed in 64 bits because in 32 bits it would wrap to a small number. A refusal
      // is accepted only for a range that really passes the top.
      EXPECT_GT(std::uint64_t{address} + length, 0x100000000ull);
      continue;
    }
    // 64 bits let next reach 2^32 when a range ends at the top.
    std::uint64_t next = address;
    std::uint32_t offset = 0;
    for (const auto &t : plan) {
      ASSERT_EQ(t.address, static_cast<std::uint32_t>(next));
      ASSERT_EQ(t.offset, offset);
      ASSERT_GT(t.length, 0);
      if (t.wide) {
        ASSERT_EQ(t.address % 4, 0u);
        ASSERT_EQ(t.length % 4, 0u);
        // Compares the 1 KB block of the first and the last byte. For 1024 bytes from 0x08000400
        // the last byte is at 0x080007FF, and both addresses give 0x20001.
        ASSERT_EQ(t.address >> 10, (next + t.length - 1) >> 10) << "crosses 1 KB";
      } else {
        // A narrow transfer only fills up a partial word, so it is at most 3 bytes long.
        ASSERT_LT(t.length, 4);
      }
      next += t.length;
      offset += t.length;
    }
    // The loop has shown that the transfers are contiguous, so an equal total means that the range
    // is covered exactly.
    ASSERT_EQ(offset, length);
  }
}

// ---- memory commands

TEST_F(DebugAccess, WriteMemoryOfTenBytesAtAnOddAddress) {
  const std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The nonzero start value shows that a successful write sets the fault address to 0.
  std::uint32_t fault = 99;
  EXPECT_EQ(dev.WriteMemory(0x20000003, data, 10, &fault, 0), status::kOk);
  EXPECT_EQ(fault, 0u);
  EXPECT_THAT(Sent(), ElementsAre("W8 20000003 1", "TS", "W32 20000004 8", "TS", "W8 2000000C 1", "TS"));
  // The transfer status queries are blocks too, so the three writes are found at 0, 2 and 4.
  const auto blocks = driver.Blocks();
  EXPECT_THAT(blocks[0].data, ElementsAre(1, 0));  // one byte and its pad
  EXPECT_THAT(blocks[2].data, ElementsAre(2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_THAT(blocks[4].data, ElementsAre(10, 0));
  // Direction is stated from the host's side: a memory write carries its data to the probe.
  EXPECT_EQ(blocks[2].block.Direction(), vortin::kDirToProbe);
  EXPECT_TRUE(Traced("W 8 bytes from 0x20000004"));
}

// The start and the length are both multiples of 4, so no byte command is needed at either end.
TEST_F(DebugAccess, ReadMemoryAcrossKilobyteBlocksUsesWordCommandsOnly) {
  std::vector<std::uint8_t> buffer(3000);
  EXPECT_EQ(dev.ReadMemory(0x080003F0, buffer.data(), 3000, nullptr, 0), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("R32 080003F0 16", "TS", "R32 08000400 1024", "TS", "R32 08000800 1024", "TS",
                                  "R32 08000C00 936", "TS"));
}

TEST_F(DebugAccess, ReadMemoryEndingAtTheTopAndPastIt) {
  // The two answers are keyed by the byte and the word read commands, so each piece can be told
  // apart in the buffer.
  driver.Answer({0xF2, 0x0C}, 1, {0xAA, 0xBB});
  driver.Answer({0xF2, 0x07}, 1, {0x11, 0x22, 0x33, 0x44});
  std::uint8_t buffer[6] = {};
  EXPECT_EQ(dev.ReadMemory(0xFFFFFFFA, buffer, 6, nullptr, 0), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("R8 FFFFFFFA 2", "TS", "R32 FFFFFFFC 4", "TS"));
  // Each piece lands at its own offset: two bytes from the narrow read, then four from the wide
  // one.
  EXPECT_THAT(buffer, ElementsAre(0xAA, 0xBB, 0x11, 0x22, 0x33, 0x44));
  // A read of a single word is traced as a value, with the byte at the lowest address in the
  // lowest place.
  EXPECT_TRUE(Traced("R at 0xfffffffc: 0x44332211"));

  driver.ClearRecords();
  // One byte more than the read above ends at 2^32 + 1, and the whole request is refused before
  // the part that would fit is read.
  EXPECT_EQ(dev.ReadMemory(0xFFFFFFFA, buffer, 7, nullptr, 0), status::kBadParameter);
  EXPECT_EQ(dev.WriteMemory(0xFFFFFFFF, buffer, 2, nullptr, 0), status::kBadParameter);
  EXPECT_THAT(Sent(), IsEmpty());
}

// The probe is asked for two bytes although the caller wants one. The second must be dropped,
// since the caller's buffer has no room for it.
TEST_F(DebugAccess, OneByteReadTakesTheFirstOfTwoBytes) {
  driver.Answer({0xF2, 0x0C}, 1, {0x5A, 0xA5});
  std::uint8_t byte[1] = {0};
  EXPECT_EQ(dev.ReadMemory(0x20000001, byte, 1, nullptr, 0), status::kOk);
  EXPECT_EQ(byte[0], 0x5A);
  EXPECT_EQ(driver.Blocks()[0].block.DataLength(), 2u);
}

// The word functions need both address and length to be multiples of 4, and the byte functions
// refuse 65 bytes. A length of zero is no error: it succeeds and sends nothing.
TEST_F(DebugAccess, BadShapesAreRefusedWithoutTraffic) {
  std::uint8_t buffer[128] = {};
  EXPECT_EQ(dev.ReadMemory_32Bit(0x20000002, buffer, 8, nullptr, 0), status::kBadParameter);
  // The trace gives the length first and the address second.
  EXPECT_TRUE(Traced("Misaligned value in ReadMemory_32Bit parameter (0x000008 or 0x20000002)"));
  EXPECT_EQ(dev.WriteMemory_32Bit(0x20000000, buffer, 6, nullptr, 0), status::kBadParameter);
  EXPECT_TRUE(Traced("Misaligned value in WriteMemory_32Bit parameter (0x000006 or 0x20000000)"));
  EXPECT_EQ(dev.ReadMemory_8Bit(0x20000000, buffer, 65, nullptr, 0), status::kBadParameter);
  EXPECT_EQ(dev.WriteMemory_8Bit(0x20000000, buffer, 65, nullptr, 0), status::kBadParameter);
  EXPECT_EQ(dev.ReadMemory_32Bit(0x20000000, buffer, 0, nullptr, 0), status::kOk);
  EXPECT_EQ(dev.ReadMemory(0x20000000, nullptr, 4, nullptr, 0), status::kBadParameter);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(DebugAccess, FirstFailureEndsTheRangeAndIsTraced) {
  // The first status query succeeds and the second reports the fault, so the range ends after two
  // of its four planned commands.
  driver.AnswerStatus({0xF2, 0x3E}, 0x80, 1);
  driver.AnswerStatus({0xF2, 0x3E}, 0x11, 1);  // access-port fault after the second command
  std::vector<std::uint8_t> buffer(3000);
  EXPECT_EQ(dev.ReadMemory(0x080003F0, buffer.data(), 3000, nullptr, 0), status::kApFault);
  EXPECT_THAT(Sent(), ElementsAre("R32 080003F0 16", "TS", "R32 08000400 1024", "TS"));
  // 33 is the returned status code, not the 0x11 from the probe, and the address is printed
  // without leading zeros.
  EXPECT_TRUE(Traced("Error (33) in ReadMemory_32Bit (1024 bytes from 0x8000400)"));

  driver.ClearRecords();
  // The 0 makes the send itself fail, unlike a command that is delivered and then refused with a
  // status.
  driver.Answer({0xF2, 0x0D}, 0, {});
  const std::uint8_t one[1] = {7};
  EXPECT_EQ(dev.WriteMemory_8Bit(0x20000001, one, 1, nullptr, 0), status::kUsbError);
  EXPECT_THAT(Sent(), ElementsAre("W8 20000001 1"));  // no transfer status after a failed send
  EXPECT_TRUE(Traced("Error (3) in WriteMemory_8Bit (1 bytes from 0x20000001)"));
}

// The newer query F2 3E returns 12 bytes that include the fault address. With J14 the query is F2
// 3B, which returns only a 2-byte status, so the fault address is reported as 0.
TEST_F(DebugAccess, TransferStatusFormByFirmware) {
  driver.Answer({0xF2, 0x3E}, 1, ValueAnswer(0x20004000));
  std::uint32_t fault = 0;
  EXPECT_EQ(dev.GetLastTransferStatus(&fault), status::kOk);
  EXPECT_EQ(fault, 0x20004000u);
  EXPECT_EQ(driver.Blocks()[0].block.DataLength(), 12u);

  UseVersion(2, 14);
  // The 0x44 lies where the longer form keeps the fault address. A result of 0 shows that it is
  // not read.
  driver.Answer({0xF2, 0x3B}, 1, {0x80, 0x00, 0x00, 0x00, 0x44});
  fault = 5;
  EXPECT_EQ(dev.GetLastTransferStatus(&fault), status::kOk);
  EXPECT_EQ(fault, 0u);
  const auto blocks = driver.Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].block.Command(1), 0x3B);
  EXPECT_EQ(blocks[0].block.DataLength(), 2u);
  // A caller that does not need the fault address may pass null.
  EXPECT_EQ(dev.GetLastTransferStatus(nullptr), status::kOk);
}

// ---- registers

TEST_F(DebugAccess, CoreRegisterWriteVerifyWarningIsIgnored) {
  struct Case {
    std::uint16_t word;
    int code;
  };
  for (const Case c : {Case{0x80, status::kOk}, Case{0x0E, status::kUnexpectedStatus}, Case{0x0D, status::kOk}}) {
    driver.AnswerStatus({0xF2, 0x34}, c.word);
    EXPECT_EQ(dev.WriteCoreRegister(15, 0x08000101, 0), c.code) << c.word;
    EXPECT_EQ(Traced("Core register write verif error (ignored),writing 0x8000101 to reg 15"), c.word == 0x0D);
  }
  EXPECT_TRUE(Traced("W regId 15: 0x08000101"));
  const auto blocks = driver.Blocks();
  // The command starts at the second byte of the block. After the register number comes 0x08000101
  // with its low byte first, followed by the access port.
  EXPECT_THAT(std::vector<std::uint8_t>(blocks[0].block.Bytes() + 1, blocks[0].block.Bytes() + 10),
              ElementsAre(0xF2, 0x34, 15, 0x01, 0x01, 0x00, 0x08, 0, 0));
}

TEST_F(DebugAccess, DebugAndCoreRegisterReads) {
  driver.Answer({0xF2, 0x36}, 1, ValueAnswer(0x410FC241));
  driver.Answer({0xF2, 0x33}, 1, ValueAnswer(0x20001FF0));
  std::uint32_t value = 0;
  EXPECT_EQ(dev.ReadDebugRegister(HW_CPUID, &value, 1), status::kOk);
  EXPECT_EQ(value, 0x410FC241u);
  EXPECT_TRUE(Traced("R at 0xe000ed00: 0x410fc241"));
  EXPECT_EQ(dev.ReadCoreRegister(13, &value, 0), status::kOk);
  EXPECT_EQ(value, 0x20001FF0u);
  EXPECT_TRUE(Traced("R regId 13: 0x20001ff0"));
  // The port follows the two command bytes and the four address bytes, which puts it at index 6.
  EXPECT_EQ(driver.Blocks()[0].block.Command(6), 1);  // access port

  EXPECT_EQ(dev.ReadDebugRegister(HW_CPUID, nullptr, 0), status::kBadParameter);
  EXPECT_TRUE(Traced("NULL pointer in ReadDebugRegister"));
  EXPECT_EQ(dev.ReadCoreRegister(0, nullptr, 0), status::kBadParameter);
  // Only the two good reads are in the records, so the null pointers were refused before anything
  // was sent.
  EXPECT_EQ(driver.Blocks().size(), 2u);
}

// The answer is a 4-byte status, sixteen registers, then xPSR, MSP and PSP, all with the low byte
// first. R15 is recorded as PC.
TEST_F(DebugAccess, ReadAllCoreRegistersFillsTheRecordEvenOnFailure) {
  std::vector<std::uint8_t> answer{0x80, 0x00, 0x00, 0x00};
  for (std::uint32_t r = 0; r < 16; ++r)
    for (std::uint8_t b : Le(0x1000 + r)) answer.push_back(b);
  for (std::uint32_t v : {0xF9000003u, 0x20002000u, 0x20003000u})
    for (std::uint8_t b : Le(v)) answer.push_back(b);
  // The status and the nineteen values take 80 bytes. The last 8 are filled with a pattern that
  // would stand out if it reached a checked register.
  answer.resize(88, 0xEE);
  driver.Answer({0xF2, 0x3A}, 1, answer);
  EXPECT_EQ(dev.ReadAllCoreRegisters(0), status::kOk);
  const CoreRegisters &r = dev.CoreRegisterRecord();
  EXPECT_EQ(r.R[0], 0x1000u);
  EXPECT_EQ(r.R[14], 0x100Eu);
  EXPECT_EQ(r.PC, 0x100Fu);
  EXPECT_EQ(r.xPSR, 0xF9000003u);
  // xPSR is split by bit fields: F9000003 gives the flags F8000000, the exception number 3 and the
  // Thumb bit 01000000.
  EXPECT_EQ(r.APSR, 0xF8000000u);
  EXPECT_EQ(r.IPSR, 0x3u);
  EXPECT_EQ(r.EPSR, 0x01000000u);
  EXPECT_EQ(r.MSP, 0x20002000u);
  EXPECT_EQ(r.PSP, 0x20003000u);

  // Only the status byte changes; the register bytes stay the same.
  answer[0] = 0x05;
  driver.Answer({0xF2, 0x3A}, 1, answer);
  EXPECT_EQ(dev.ReadAllCoreRegisters(0), status::kNoTarget);
  // The record holds plausible values even after a failed read, so callers must check the returned
  // code and not the record.
  EXPECT_EQ(dev.CoreRegisterRecord().R[3], 0x1003u);
}

// The gates look at the V number as well as the J number: V1.J40 is refused although its J number
// is higher than those that pass under V2.
TEST_F(DebugAccess, FirmwareGatesRefuseWithoutTraffic) {
  std::uint32_t value = 0;
  double volts = 0;
  UseVersion(2, 23);
  EXPECT_EQ(dev.ReadDapRegister(0, 0xFC, &value), status::kNotSupported);
  EXPECT_TRUE(Traced("The detected Vexa32 firmware version (V2.J23) does not support the DAP read command."));
  UseVersion(2, 12);
  EXPECT_EQ(dev.TargetHardReset(0), status::kNotSupported);
  EXPECT_EQ(dev.ReadTargetVoltage(&volts), status::kNotSupported);
  UseVersion(1, 40, vortin::kProductIdV1);
  EXPECT_EQ(dev.TargetHardReset(1), status::kNotSupported);
  EXPECT_EQ(dev.ReadTargetVoltage(&volts), status::kNotSupported);
  EXPECT_EQ(dev.ReadDapRegister(0, 0xFC, &value), status::kNotSupported);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(DebugAccess, DapRegisterVoltageAndNrstCommands) {
  driver.Answer({0xF2, 0x45}, 1, ValueAnswer(0x24770011));
  std::uint32_t value = 0;
  // Port and register have different values, so swapping the two 16-bit fields would be noticed.
  EXPECT_EQ(dev.ReadDapRegister(0x0102, 0x00FC, &value), status::kOk);
  EXPECT_EQ(value, 0x24770011u);
  auto b = driver.Blocks()[0].block;
  EXPECT_EQ(b.Command16(2), 0x0102);
  EXPECT_EQ(b.Command16(4), 0x00FC);

  // The first word is the reference and the second the measurement. 1375 against 1000 is reported
  // as 3.3 V, a factor of 2.4 on the ratio.
  std::vector<std::uint8_t> voltage = Le(1000);
  for (std::uint8_t x : Le(1375)) voltage.push_back(x);
  driver.Answer({0xF7}, 1, voltage);
  double volts = 0;
  EXPECT_EQ(dev.ReadTargetVoltage(&volts), status::kOk);
  EXPECT_DOUBLE_EQ(volts, 3.3);
  // With a reference of zero there is nothing to divide by. The call still returns kOk and leaves
  // volts alone, so a caller has to set a start value that it can recognise.
  driver.Answer({0xF7}, 1, {0, 0, 0, 0, 1});
  volts = -1;
  EXPECT_EQ(dev.ReadTargetVoltage(&volts), status::kOk);
  EXPECT_EQ(volts, -1);  // no reference, no reading

  driver.ClearRecords();
  EXPECT_EQ(dev.TargetHardReset(2), status::kOk);
  // 0 drives NRST low, 1 releases it and 2 pulses it. Anything else is refused before a command is
  // sent.
  EXPECT_EQ(dev.TargetHardReset(3), status::kBadParameter);
  EXPECT_THAT(Sent(), ElementsAre("NRST 2"));
  EXPECT_TRUE(Traced("Hardware reset pulse"));
  EXPECT_TRUE(Traced("Unexpected parameter (3) in TargetHardReset"));
}

// ---- run control

TEST_F(DebugAccess, CoreStateTakesTheBitsInOrder) {
  struct Case {
    std::uint32_t dhcsr;
    int state;
  };
  const Case cases[] = {{0x02030000, 4}, {0x000B0000, 1}, {0x000C0000, 2}, {0x00040000, 3}, {0x01000001, 0}};
  for (const Case &c : cases) {
    driver.Answer(kReadDhcsr, 1, ValueAnswer(c.dhcsr));
    int state = -1;
    EXPECT_EQ(dev.GetCoreState(&state, 0), status::kOk);
    EXPECT_EQ(state, c.state) << std::hex << c.dhcsr;
  }
  EXPECT_EQ(dev.GetCoreState(nullptr, 0), status::kBadParameter);
}

TEST_F(DebugAccess, HaltCoreOutcomes) {
  // Without retry: one attempt; reset that ends in halt is success.
  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_RESET_ST), 1);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_HALT), 1);
  EXPECT_EQ(dev.HaltCore(0, 0), status::kOk);
  // The second read happens because the first one saw a reset, which may end with the core halted.
  EXPECT_THAT(Sent(), ElementsAre("W E000EDF0 A05F0003", "R E000EDF0", "R E000EDF0"));

  driver.ClearRecords();
  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_RESET_ST), 1);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0), 1);
  EXPECT_EQ(dev.HaltCore(0, 0), status::kHaltFailed);
  EXPECT_TRUE(Traced("Target not HALTED after halt sequence + reset (status=0)"));

  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_SLEEP), 1);
  EXPECT_EQ(dev.HaltCore(0, 0), status::kHaltFailed);
  // The status in the trace is the core state number, here 3 for sleeping. Without a reset there
  // is no second look at the core.
  EXPECT_TRUE(Traced("Target is neither HALTED nor under RESET after init sequence (status=3)"));

  // With retry: repeats until halted.
  driver.ClearRecords();
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0), 3);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_HALT), 1);
  EXPECT_EQ(dev.HaltCore(1, 0), status::kOk);
  // Four rounds, each a halt request and a read: three find the core running and the fourth finds
  // it halted.
  EXPECT_EQ(Sent().size(), 8u);

  // A failed write ends the retries at once; repeating is only for a core that answers but does
  // not halt.
  driver.AnswerStatus({0xF2, 0x35}, 0x05);
  EXPECT_EQ(dev.HaltCore(1, 0), status::kNoTarget);
}

// DHCSR ignores a write whose upper half is not the key A05F. In the lower half 1 is debug enable,
// 2 halt, 4 step and 8 mask interrupts, so RunCore(1) writes 9 and RunCore(0) writes 1.
TEST_F(DebugAccess, RunAndStepKeepTheDebugKey) {
  EXPECT_EQ(dev.RunCore(1, 0), status::kOk);
  EXPECT_EQ(dev.RunCore(0, 0), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("W E000EDF0 A05F0009", "W E000EDF0 A05F0001"));

  driver.ClearRecords();
  // Status bits in the upper half of the read value must not reach the key.
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0x03030003), 1);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0x01030005), 1);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0x0003000D), 1);
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0x0003000D), 1);
  EXPECT_EQ(dev.StepCore(0, 0), status::kOk);
  // The first write is the value read plus the mask bit: 3 becomes B. The second starts the step,
  // with interrupts unmasked because the argument is 0. The last one takes the D just read and
  // clears step and mask, which leaves 1.
  EXPECT_THAT(Sent(), ElementsAre("R E000EDF0", "W E000EDF0 A05F000B", "W E000EDF0 A05F0005", "R E000EDF0",
                                  "R E000EDF0", "R E000EDF0", "W E000EDF0 A05F0001"));

  driver.ClearRecords();
  // The second zero answers the read after the step. It shows no halted core, so StepCore gives up
  // without a final write.
  driver.Answer(kReadDhcsr, 1, ValueAnswer(0), 2);
  EXPECT_EQ(dev.StepCore(1, 0), status::kUnexpectedStatus);
  EXPECT_THAT(Sent(), ElementsAre("R E000EDF0", "W E000EDF0 A05F0008", "W E000EDF0 A05F000D", "R E000EDF0"));
}

TEST_F(DebugAccess, SoftwareBreakpointSavesTheHalfWord) {
  driver.Answer({0xF2, 0x0C}, 1, {0x70, 0x47});
  std::uint16_t saved = 0;
  EXPECT_EQ(dev.SetSoftwareBreakpoint(0x20000102, &saved, 0), status::kOk);
  // The bytes 70 47 form 0x4770, as the low byte is stored first.
  EXPECT_EQ(saved, 0x4770);
  EXPECT_THAT(Sent(), ElementsAre("R8 20000102 2", "TS", "W8 20000102 2", "TS"));
  EXPECT_THAT(driver.Blocks()[2].data, ElementsAre(0xBE, 0xBE));

  driver.ClearRecords();
  // The read itself is delivered, but its transfer status reports a fault, so the half-word in
  // hand cannot be relied on.
  driver.AnswerStatus({0xF2, 0x3E}, 0x11);
  EXPECT_EQ(dev.SetSoftwareBreakpoint(0x20000102, &saved, 0), status::kApFault);
  EXPECT_THAT(Sent(), ElementsAre("R8 20000102 2", "TS"));  // nothing written over unsaved code
}

// ---- resets

struct ResetCase {
  const char *name;
  int hardware;
  int coreOnly;
  std::vector<std::uint32_t> dhcsrReads;  // answers to the DHCSR reads, in order
  int code;
  std::vector<std::string> sent;
  const char *trace;
};

// DEMCR is armed first so that the core stops at the reset vector. AIRCR then takes its key 05FA
// with 4 for a system reset or 1 for the core alone. The first DHCSR read must show the reset and
// a later one the halt. Success ends with the Thumb bit written to xPSR (register 16) and DEMCR
// cleared. The pin row sends no reset request: it sees the reset already active and releases NRST.
// The failing rows stop before the xPSR write, so DEMCR keeps the value 1.
TEST_F(DebugAccess, ResetWithVectorCatchSequences) {
  const std::uint32_t reset = HW_DHCSR_S_RESET_ST, halt = HW_DHCSR_S_HALT, lockup = HW_DHCSR_S_LOCKUP;
  const ResetCase cases[] = {
      {"system", 0, 0, {reset, halt}, status::kOk,
       {"W E000EDFC 00000001", "W E000ED0C 05FA0004", "R E000ED0C", "R E000EDF0", "R E000EDF0", "WC 16 01000000",
        "W E000EDFC 00000000"},
       "Sys reset req"},
      {"core only", 0, 1, {reset, halt}, status::kOk,
       {"W E000EDFC 00000001", "W E000ED0C 05FA0001", "R E000ED0C", "R E000EDF0", "R E000EDF0", "WC 16 01000000",
        "W E000EDFC 00000000"},
       "Activating vector catch system"},
      {"pin held low", 1, 0, {reset, reset, halt}, status::kOk,
       {"W E000EDFC 00000001", "R E000EDF0", "R E000EDF0", "NRST 1", "R E000EDF0", "WC 16 01000000",
        "W E000EDFC 00000000"},
       "Driving NRST high"},
      {"lockup recovered", 0, 0, {reset, lockup, halt}, status::kOk,
       {"W E000EDFC 00000001", "W E000ED0C 05FA0004", "R E000ED0C", "R E000EDF0", "R E000EDF0",
        "W E000EDF0 A05F0003", "R E000EDF0", "WC 16 01000000", "W E000EDFC 00000000"},
       "Workaround OK: device is now Halted"},
      {"lockup stuck", 0, 0, {reset, lockup, lockup}, status::kHaltFailed,
       {"W E000EDFC 00000001", "W E000ED0C 05FA0004", "R E000ED0C", "R E000EDF0", "R E000EDF0",
        "W E000EDF0 A05F0003", "R E000EDF0"},
       "Workaround KO: device still not Halted"},
      {"runs on", 0, 0, {reset, 0}, status::kHaltFailed,
       {"W E000EDFC 00000001", "W E000ED0C 05FA0004", "R E000ED0C", "R E000EDF0", "R E000EDF0"},
       "Target was reset but core is not halted"},
  };
  for (const ResetCase &c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearRecords();
    // Each value answers one read, and every row uses up exactly the values it queues. A row that
    // read less would leave answers behind for the next one.
    for (std::uint32_t v : c.dhcsrReads) driver.Answer(kReadDhcsr, 1, ValueAnswer(v));
    EXPECT_EQ(dev.ResetWithVectorCatch(c.hardware, c.coreOnly, 0), c.code);
    EXPECT_THAT(Sent(), ElementsAreArray(c.sent));
    EXPECT_TRUE(Traced(c.trace));
  }
}

TEST_F(DebugAccess, ResetThatNeverComesReportsAfterTheLimit) {
  // The core answers every read as halted and never shows the reset bit, so a halted core alone
  // must not count as a completed reset.
  driver.Answer(kReadDhcsr, 1, ValueAnswer(HW_DHCSR_S_HALT), -1);
  EXPECT_EQ(dev.WaitForReset(2.0, 0), status::kResetFailed);
  EXPECT_TRUE(Traced("System reset has not raised up after 2 seconds"));

  // The failed DEMCR write skips the reset request; its code is the result.
  driver.ClearRecords();
  // The key includes the low half of the DEMCR address, so this failure applies to that register
  // and not to every debug register write.
  driver.AnswerStatus({0xF2, 0x35, 0xFC, 0xED}, 0x05);
  EXPECT_EQ(dev.ResetWithVectorCatch(0, 0, 0), status::kNoTarget);
  EXPECT_THAT(Sent(), ElementsAre("W E000EDFC 00000001"));
}

}  // namespace
