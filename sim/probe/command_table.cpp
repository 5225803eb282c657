/*
 * Turns a raw command block into a Command value and holds the rules that each command must meet.
 * Identify reads the first command bytes and the direction, and the value it returns selects a row
 * of one constant table through InfoOf. ExpectedDataLength, MalformedReason and DescribeCommand
 * all start with that same lookup, so they agree on what a block is. Nothing here keeps state or
 * changes the block, so the calls can come in any order.
 */
#include "sim/probe/command_table.h"

#include <array>
#include <cstdio>

#include "common/vortin_commands.h"

namespace sim {

namespace {

// Masks with bit n set for mode n: debug is mode 2, so 4, and idle or debug is 2 + 4 = 6. Zero
// means that the mode is not tested at all, not that no mode fits.
constexpr unsigned kAnyMode = 0;
constexpr unsigned kDebugMode = 1u << 2;
constexpr unsigned kIdleOrDebug = (1u << 1) | (1u << 2);

using vortin::kDirFromProbe;
using vortin::kDirFromTrace;
using vortin::kDirToProbe;

// InfoOf indexes this table by enumerator value, so the rows must stay in the order of enum
// Command, and a new command needs its row at the same position. Where a value follows the status
// word it starts at byte 4, so a single register takes 8 bytes and all 21 core registers take 4 +
// 21 * 4 = 88. The memory commands have no status word because their data phase is only memory
// bytes; their outcome is asked for afterwards with a last transfer status command.
constexpr std::array kCommands{
    CommandInfo{Command::kReadVersion, "read version", 10, kDirFromProbe, 6, 0, 0, kAnyMode, false},
    CommandInfo{Command::kLeaveMode0, "leave mode 0", 10, kDirFromProbe, 0, 0, 0, kAnyMode, false},
    CommandInfo{Command::kLeaveMode3, "leave mode 3", 10, kDirFromProbe, 0, 0, 0, kAnyMode, false},
    CommandInfo{Command::kGetMode, "get current mode", 10, kDirFromProbe, 2, 0, 0, kAnyMode, false},
    CommandInfo{Command::kEnterDebug, "enter debug mode", 10, kDirFromProbe, 2, 0, 0, kIdleOrDebug, true},
    CommandInfo{Command::kExitDebug, "exit debug mode", 10, kDirFromProbe, 0, 0, 0, kAnyMode, false},
    CommandInfo{Command::kCloseAccessPort, "close access port", 0, kDirFromProbe, 2, 2, 28, kDebugMode, true},
    CommandInfo{Command::kReadDebugRegister, "read debug register", 10, kDirFromProbe, 8, 0, 0, kDebugMode, true},
    CommandInfo{Command::kWriteDebugRegister, "write debug register", 10, kDirFromProbe, 2, 0, 0, kDebugMode, true},
    CommandInfo{Command::kReadCoreRegister, "read core register", 10, kDirFromProbe, 8, 0, 0, kDebugMode, true},
    CommandInfo{Command::kWriteCoreRegister, "write core register", 10, kDirFromProbe, 2, 0, 0, kDebugMode, true},
    CommandInfo{Command::kReadAllCoreRegisters, "read all core registers", 10, kDirFromProbe, 88, 0, 0, kDebugMode,
                true},
    CommandInfo{Command::kReadDapRegister, "read DAP register", 10, kDirFromProbe, 8, 2, 24, kDebugMode, true},
    CommandInfo{Command::kLastTransferStatus, "last transfer status", 10, kDirFromProbe, 2, 0, 0, kDebugMode, true},
    CommandInfo{Command::kLastTransferStatusLong, "last transfer status, long form", 10, kDirFromProbe, 12, 2, 15,
                kDebugMode, true},
    CommandInfo{Command::kReadMemory32, "read memory, 32-bit", 10, kDirFromProbe, -1, 0, 0, kDebugMode, false},
    CommandInfo{Command::kWriteMemory32, "write memory, 32-bit", 10, kDirToProbe, -1, 0, 0, kDebugMode, false},
    CommandInfo{Command::kReadMemory8, "read memory, 8-bit", 10, kDirFromProbe, -1, 0, 0, kDebugMode, false},
    CommandInfo{Command::kWriteMemory8, "write memory, 8-bit", 10, kDirToProbe, -1, 0, 0, kDebugMode, false},
    CommandInfo{Command::kReadTargetVoltage, "read target voltage", 10, kDirFromProbe, 8, 2, 13, kIdleOrDebug, false},
    CommandInfo{Command::kDriveNrst, "drive NRST", 10, kDirFromProbe, 2, 2, 13, kIdleOrDebug, true},
    CommandInfo{Command::kSetSwdClock, "set SWD clock", 10, kDirFromProbe, 2, 2, 22, kIdleOrDebug, true},
    CommandInfo{Command::kSetJtagClock, "set JTAG clock", 10, kDirFromProbe, 2, 2, 24, kIdleOrDebug, true},
    CommandInfo{Command::kStartTrace, "start trace", 10, kDirFromProbe, 2, 2, 13, kIdleOrDebug, true},
    CommandInfo{Command::kStopTrace, "stop trace", 10, kDirFromProbe, 2, 2, 13, kIdleOrDebug, true},
    CommandInfo{Command::kTraceBytesAvailable, "trace bytes available", 10, kDirFromProbe, 2, 2, 13, kIdleOrDebug,
                false},
    CommandInfo{Command::kReadTraceData, "read trace data", 0, kDirFromTrace, -2, 2, 13, kIdleOrDebug, false},
    CommandInfo{Command::kUnknown, "unknown command", 10, kDirFromProbe, -2, 0, 0, kAnyMode, false},
};

// Second step of Identify, for blocks whose first byte is the debug group. A command added to the
// table also needs its case here, or its blocks stay unknown.
Command DebugCommand(std::uint8_t c1) {
  switch (c1) {
    case vortin::kDbgReadMemory32: return Command::kReadMemory32;
    case vortin::kDbgWriteMemory32: return Command::kWriteMemory32;
    case vortin::kDbgReadMemory8: return Command::kReadMemory8;
    case vortin::kDbgWriteMemory8: return Command::kWriteMemory8;
    case vortin::kDbgExitDebug: return Command::kExitDebug;
    case vortin::kDbgEnterDebug: return Command::kEnterDebug;
    case vortin::kDbgReadCoreRegister: return Command::kReadCoreRegister;
    case vortin::kDbgWriteCoreRegister: return Command::kWriteCoreRegister;
    case vortin::kDbgWriteDebugRegister: return Command::kWriteDebugRegister;
    case vortin::kDbgReadDebugRegister: return Command::kReadDebugRegister;
    case vortin::kDbgReadAllCoreRegisters: return Command::kReadAllCoreRegisters;
    case vortin::kDbgLastTransferStatus: return Command::kLastTransferStatus;
    case vortin::kDbgDriveNrst: return Command::kDriveNrst;
    case vortin::kDbgLastTransferStatusLong: return Command::kLastTransferStatusLong;
    case vortin::kDbgStartTrace: return Command::kStartTrace;
    case vortin::kDbgStopTrace: return Command::kStopTrace;
    case vortin::kDbgTraceBytesAvailable: return Command::kTraceBytesAvailable;
    case vortin::kDbgSetSwdClock: return Command::kSetSwdClock;
    case vortin::kDbgSetJtagClock: return Command::kSetJtagClock;
    case vortin::kDbgReadDapRegister: return Command::kReadDapRegister;
    case vortin::kDbgCloseAccessPort: return Command::kCloseAccessPort;
    default: return Command::kUnknown;
  }
}

// These are the commands with length -1 in the table, whose data length comes from the block
// itself.
bool IsMemory(Command c) {
  return c == Command::kReadMemory32 || c == Command::kWriteMemory32 || c == Command::kReadMemory8 ||
         c == Command::kWriteMemory8;
}

}  // namespace

// The index is not checked. Each enumerator has a row, kUnknown included, so the result of
// Identify can be passed straight in.
const CommandInfo &InfoOf(Command command) { return kCommands[static_cast<std::size_t>(command)]; }

Command Identify(const vortin::CommandBlock &b) {
  const std::uint8_t c0 = b.Command(0), c1 = b.Command(1);
  // A trace read carries no command bytes, so it is recognised by its empty command and its
  // direction. This must come before the switch, which would otherwise interpret bytes that the
  // block does not claim to have.
  if (b.CommandLength() == 0 && b.Direction() == vortin::kDirFromTrace) return Command::kReadTraceData;
  switch (c0) {
    case vortin::kCmdVersion: return c1 == vortin::kVersionRead ? Command::kReadVersion : Command::kUnknown;
    case vortin::kCmdLeaveMode0: return c1 == vortin::kLeaveMode0 ? Command::kLeaveMode0 : Command::kUnknown;
    case vortin::kCmdLeaveMode3: return c1 == vortin::kLeaveMode3 ? Command::kLeaveMode3 : Command::kUnknown;
    // The mode and voltage commands are known by their first byte alone; the second is not looked
    // at.
    case vortin::kCmdGetMode: return Command::kGetMode;
    case vortin::kCmdTargetVoltage: return Command::kReadTargetVoltage;
    case vortin::kCmdDebug: return DebugCommand(c1);
    default: return Command::kUnknown;
  }
}

// The table's -1 never leaves this function: memory commands get the length from bytes 6 and 7 of
// the command instead.
int ExpectedDataLength(const vortin::CommandBlock &b) {
  const Command c = Identify(b);
  const CommandInfo &info = InfoOf(c);
  if (!IsMemory(c)) return info.dataLength;
  const int length = b.Command16(6);
  const bool bytes = c == Command::kReadMemory8 || c == Command::kWriteMemory8;
  // A single byte in an 8-bit access still moves a data phase of 2, while the command's own length
  // stays 1. Other lengths are unchanged, so 3 gives 3.
  return bytes && length == 1 ? 2 : length;
}

// The checks run from general to specific and the first failure is the one reported. Unknown
// commands must leave first, since their table row describes no real command to compare with.
std::string MalformedReason(const vortin::CommandBlock &b) {
  const Command c = Identify(b);
  if (c == Command::kUnknown) return "unknown command bytes";
  const CommandInfo &info = InfoOf(c);
  if (b.CommandLength() != info.commandLength) return "command length field does not fit the command";
  if (b.Direction() != info.direction) return "direction does not fit the command";
  const int expected = ExpectedDataLength(b);
  // A negative expectation means that any length fits, so the comparison is skipped; this also
  // keeps -2 from being converted to a huge unsigned number.
  if (expected >= 0 && b.DataLength() != static_cast<std::uint32_t>(expected))
    return "data length does not fit the command";
  // A command without a data phase may leave its buffer null, and so may one of free length that
  // asks for 0 bytes.
  if (expected != 0 && b.DataLength() > 0 && !b.Data()) return "no data buffer";
  if (c == Command::kReadMemory32 || c == Command::kWriteMemory32) {
    const std::uint32_t address = b.Command32(2), length = b.Command16(6);
    if (address % 4 || length % 4) return "32-bit memory access not word aligned";
    // Compares the 1 KB blocks of the first and last byte. At 0x200003FC, 4 bytes end at
    // 0x200003FF and fit, while 8 end at 0x20000403 and cross. Length 0 is left out because
    // address - 1 would lie in the previous block for an aligned address.
    if (length && (address & ~0x3FFu) != ((address + length - 1) & ~0x3FFu))
      return "32-bit memory access crosses a 1 KB boundary";
  }
  if ((c == Command::kReadMemory8 || c == Command::kWriteMemory8) && b.Command16(6) > vortin::kMaxMemory8Length)
    return "8-bit memory access longer than 64 bytes";
  return {};
}

// Argument offsets must match those SimProbe::Run uses, or the log would show something other than
// what was executed. Text that exceeds the buffer is cut, not overrun. Malformed blocks are
// described too, so unexpected argument values print as "?" or as plain numbers.
std::string DescribeCommand(const vortin::CommandBlock &b) {
  const Command c = Identify(b);
  char text[160];
  const char *name = InfoOf(c).name;
  switch (c) {
    case Command::kReadMemory32:
    case Command::kWriteMemory32:
    case Command::kReadMemory8:
    case Command::kWriteMemory8:
      // The access port index has no fixed place: it follows the other arguments. Here it is byte
      // 8, after a 4-byte address and a 2-byte length.
      std::snprintf(text, sizeof text, "%s 0x%08X len %u AP%u", name, b.Command32(2), b.Command16(6), b.Command(8));
      break;
    case Command::kReadDebugRegister:
      std::snprintf(text, sizeof text, "%s 0x%08X AP%u", name, b.Command32(2), b.Command(6));
      break;
    case Command::kWriteDebugRegister:
      // The value fills bytes 6 to 9, which moves the access port to byte 10; the matching read
      // has it in byte 6.
      std::snprintf(text, sizeof text, "%s 0x%08X = 0x%08X AP%u", name, b.Command32(2), b.Command32(6),
                    b.Command(10));
      break;
    case Command::kReadCoreRegister:
      std::snprintf(text, sizeof text, "%s %u AP%u", name, b.Command(2), b.Command(3));
      break;
    case Command::kWriteCoreRegister:
      // The value starts at the odd offset 3, directly after the register number, so the access
      // port is byte 7.
      std::snprintf(text, sizeof text, "%s %u = 0x%08X AP%u", name, b.Command(2), b.Command32(3), b.Command(7));
      break;
    case Command::kEnterDebug:
      std::snprintf(text, sizeof text, "%s %s", name,
                    b.Command(2) == vortin::kEnterJtag ? "JTAG" : b.Command(2) == vortin::kEnterSwd ? "SWD" : "?");
      break;
    case Command::kCloseAccessPort:
    case Command::kReadAllCoreRegisters:
      std::snprintf(text, sizeof text, "%s AP%u", name, b.Command(2));
      break;
    case Command::kReadDapRegister:
      std::snprintf(text, sizeof text, "%s port %u reg 0x%02X", name, b.Command16(2), b.Command16(4));
      break;
    case Command::kDriveNrst:
      std::snprintf(text, sizeof text, "%s %s", name,
                    b.Command(2) == 0 ? "low" : b.Command(2) == 1 ? "high" : b.Command(2) == 2 ? "pulse" : "?");
      break;
    case Command::kSetSwdClock:
    case Command::kSetJtagClock:
      std::snprintf(text, sizeof text, "%s divider %u", name, b.Command16(2));
      break;
    case Command::kStartTrace:
      std::snprintf(text, sizeof text, "%s buffer %u clock %u Hz", name, b.Command16(2), b.Command32(4));
      break;
    case Command::kReadTraceData:
      // There are no command bytes to show here, so the size comes from the data phase.
      std::snprintf(text, sizeof text, "%s %u bytes", name, b.DataLength());
      break;
    case Command::kUnknown:
      // The raw bytes are the only clue to what the caller meant.
      std::snprintf(text, sizeof text, "%s %02X %02X %02X %02X", name, b.Command(0), b.Command(1), b.Command(2),
                    b.Command(3));
      break;
    default:
      // Commands whose arguments are not listed above, or that have none, are logged by name only.
      std::snprintf(text, sizeof text, "%s", name);
      break;
  }
  return text;
}

}  // namespace sim
