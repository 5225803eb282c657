/*
 * Builds command blocks by hand and checks how they are named, judged and put into words, with no
 * link or probe involved. Block makes each one from command bytes, a direction and a data length;
 * the tests then pass it to Identify, MalformedReason or DescribeCommand. An empty reason means
 * that a block is well formed, so the tables compare exact text rather than a flag.
 */
#include "sim/probe/command_table.h"

#include <gtest/gtest.h>

#include "probe/probe_commands.h"

namespace {

using sim::Command;

// Lets a table row give just the bytes that matter. The length is the size of the data phase,
// which is separate from any count encoded in the command bytes.
vortin::CommandBlock Block(std::initializer_list<std::uint8_t> bytes, std::uint8_t dir, std::uint32_t length) {
  // Static, so a data pointer kept in a returned block outlives this call. All blocks share it;
  // lengths must stay within 4096, and the largest used here is 1024.
  static std::uint8_t buffer[4096];
  return probe_commands::Make(bytes, dir, buffer, length);
}

TEST(CommandTable, RecognisesEveryCommandOfTheSet) {
  struct Case {
    vortin::CommandBlock block;
    Command command;
  };
  // A trace read carries no command bytes: its direction and a zero command length are what
  // identify it.
  vortin::CommandBlock traceRead = Block({}, vortin::kDirFromTrace, 100);
  traceRead.SetCommandLength(0);
  // This command is well formed with a length field of 0, whereas read debug register with the
  // same 0 is rejected in MalformedBlocks.
  vortin::CommandBlock closeAp = Block({0xF2, 0x4B, 0x01}, vortin::kDirFromProbe, 2);
  closeAp.SetCommandLength(0);
  const Case cases[] = {
      {Block({0xF1, 0x80}, 1, 6), Command::kReadVersion},
      {Block({0xF3, 0x07}, 1, 0), Command::kLeaveMode0},
      {Block({0xF4, 0x01}, 1, 0), Command::kLeaveMode3},
      {Block({0xF5}, 1, 2), Command::kGetMode},
      {Block({0xF2, 0x30, 0xA3}, 1, 2), Command::kEnterDebug},
      {Block({0xF2, 0x21}, 1, 0), Command::kExitDebug},
      {closeAp, Command::kCloseAccessPort},
      {Block({0xF2, 0x36}, 1, 8), Command::kReadDebugRegister},
      {Block({0xF2, 0x35}, 1, 2), Command::kWriteDebugRegister},
      {Block({0xF2, 0x33}, 1, 8), Command::kReadCoreRegister},
      {Block({0xF2, 0x34}, 1, 2), Command::kWriteCoreRegister},
      {Block({0xF2, 0x3A}, 1, 88), Command::kReadAllCoreRegisters},
      {Block({0xF2, 0x45}, 1, 8), Command::kReadDapRegister},
      {Block({0xF2, 0x3B}, 1, 2), Command::kLastTransferStatus},
      {Block({0xF2, 0x3E}, 1, 12), Command::kLastTransferStatusLong},
      {Block({0xF2, 0x07}, 1, 0), Command::kReadMemory32},
      {Block({0xF2, 0x08}, 0, 0), Command::kWriteMemory32},
      {Block({0xF2, 0x0C}, 1, 0), Command::kReadMemory8},
      {Block({0xF2, 0x0D}, 0, 0), Command::kWriteMemory8},
      {Block({0xF7}, 1, 8), Command::kReadTargetVoltage},
      {Block({0xF2, 0x3C, 0x02}, 1, 2), Command::kDriveNrst},
      {Block({0xF2, 0x43}, 1, 2), Command::kSetSwdClock},
      {Block({0xF2, 0x44}, 1, 2), Command::kSetJtagClock},
      {Block({0xF2, 0x40}, 1, 2), Command::kStartTrace},
      {Block({0xF2, 0x41}, 1, 2), Command::kStopTrace},
      {Block({0xF2, 0x42}, 1, 2), Command::kTraceBytesAvailable},
      {traceRead, Command::kReadTraceData},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(sim::InfoOf(c.command).name);
    EXPECT_EQ(sim::Identify(c.block), c.command);
    EXPECT_EQ(sim::MalformedReason(c.block), "");
  }
  // The second byte counts too: F1 80 is read version, but F1 81 is unknown.
  EXPECT_EQ(sim::Identify(Block({0xF2, 0x99}, 1, 2)), Command::kUnknown);
  EXPECT_EQ(sim::Identify(Block({0xF1, 0x81}, 1, 6)), Command::kUnknown);
}

TEST(CommandTable, MalformedBlocks) {
  struct Case {
    vortin::CommandBlock block;
    const char *reason;
  };
  // Valid bytes, direction and data length, so that only the command length field can be at fault.
  vortin::CommandBlock badLength = Block({0xF2, 0x36}, 1, 8);
  badLength.SetCommandLength(0);
  const Case cases[] = {
      {Block({0xF2, 0x99}, 1, 2), "unknown command bytes"},
      {badLength, "command length field does not fit the command"},
      {Block({0xF2, 0x36}, 0, 8), "direction does not fit the command"},
      {Block({0xF2, 0x36}, 1, 2), "data length does not fit the command"},
      // 32-bit read of 8 bytes at 0x20000002: misaligned.
      {Block({0xF2, 0x07, 0x02, 0x00, 0x00, 0x20, 0x08, 0x00}, 1, 8), "32-bit memory access not word aligned"},
      // 32-bit read of 16 bytes at 0x200003F8: crosses 0x20000400.
      {Block({0xF2, 0x07, 0xF8, 0x03, 0x00, 0x20, 0x10, 0x00}, 1, 16),
       "32-bit memory access crosses a 1 KB boundary"},
      {Block({0xF2, 0x0C, 0x00, 0x00, 0x00, 0x20, 0x41, 0x00}, 1, 65), "8-bit memory access longer than 64 bytes"},
      // A one-byte 8-bit access moves two bytes.
      {Block({0xF2, 0x0D, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00}, 0, 1), "data length does not fit the command"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(sim::MalformedReason(c.block), c.reason);
  }
  // The last 1 KB block ends exactly at its boundary: fine.
  EXPECT_EQ(sim::MalformedReason(Block({0xF2, 0x07, 0xF8, 0x03, 0x00, 0x20, 0x08, 0x00}, 1, 8)), "");
  // The accepted counterpart of the last table row: the count in the command is still 1, but the
  // data phase is 2 bytes.
  EXPECT_EQ(sim::MalformedReason(Block({0xF2, 0x0D, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00}, 0, 2)), "");
}

TEST(CommandTable, DescribesArguments) {
  // Arguments are little-endian: F0 ED 00 E0 reads as 0xE000EDF0, and the byte after it is the
  // access port.
  EXPECT_EQ(sim::DescribeCommand(Block({0xF2, 0x36, 0xF0, 0xED, 0x00, 0xE0, 0x00}, 1, 8)),
            "read debug register 0xE000EDF0 AP0");
  // A write puts the value between address and access port: 03 00 5F A0 gives 0xA05F0003, then 01
  // gives AP1.
  EXPECT_EQ(sim::DescribeCommand(Block({0xF2, 0x35, 0xF0, 0xED, 0x00, 0xE0, 0x03, 0x00, 0x5F, 0xA0, 0x01}, 1, 2)),
            "write debug register 0xE000EDF0 = 0xA05F0003 AP1");
  EXPECT_EQ(sim::DescribeCommand(Block({0xF2, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x04, 0x00}, 1, 1024)),
            "read memory, 32-bit 0x08000000 len 1024 AP0");
  EXPECT_EQ(sim::DescribeCommand(Block({0xF2, 0x30, 0xA4}, 1, 2)), "enter debug mode JTAG");
}

}  // namespace
