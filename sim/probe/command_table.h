// The probe's command set as data: how each command is recognised, the data phase it moves, the
// probe modes and firmware it needs. Used to execute, to check and to describe command blocks.
#pragma once

#include <cstdint>
#include <string>

#include "common/vortin_driver.h"

namespace sim {

enum class Command {
  kReadVersion,
  kLeaveMode0,
  kLeaveMode3,
  kGetMode,
  kEnterDebug,
  kExitDebug,
  kCloseAccessPort,
  kReadDebugRegister,
  kWriteDebugRegister,
  kReadCoreRegister,
  kWriteCoreRegister,
  kReadAllCoreRegisters,
  kReadDapRegister,
  kLastTransferStatus,
  kLastTransferStatusLong,
  kReadMemory32,
  kWriteMemory32,
  kReadMemory8,
  kWriteMemory8,
  kReadTargetVoltage,
  kDriveNrst,
  kSetSwdClock,
  kSetJtagClock,
  kStartTrace,
  kStopTrace,
  kTraceBytesAvailable,
  kReadTraceData,
  kUnknown,
};

struct CommandInfo {
  Command command;
  const char *name;
  std::uint8_t commandLength;  // the block's length field
  std::uint8_t direction;
  int dataLength;              // fixed data-phase length; -1: given by the command, -2: any length
  int minV, minJ;              // firmware that knows the command (0: every firmware)
  unsigned modes;              // probe modes (bit n: mode n) in which it is valid; 0: any
  bool statusWord;             // the data phase starts with a status word
};

const CommandInfo &InfoOf(Command command);
Command Identify(const vortin::CommandBlock &block);

// Bytes the data phase of this block must have; -2 when any length is fine.
int ExpectedDataLength(const vortin::CommandBlock &block);

// Why a block does not fit the command set; empty when it does.
std::string MalformedReason(const vortin::CommandBlock &block);

// One line naming the command and its arguments, for the simulator's log and its queries.
std::string DescribeCommand(const vortin::CommandBlock &block);

}  // namespace sim
