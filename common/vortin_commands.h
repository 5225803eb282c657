// The probe's command set: the first command bytes of each command and the status words the probe
// answers with. Shared by the program, which sends them, and the simulated probe, which executes them.
#pragma once

#include <cstdint>

namespace vortin {

// First command byte of each command family.
inline constexpr std::uint8_t kCmdVersion = 0xF1;       // F1 80: read version
inline constexpr std::uint8_t kCmdDebug = 0xF2;         // F2 xx: debug commands below
inline constexpr std::uint8_t kCmdLeaveMode0 = 0xF3;    // F3 07
inline constexpr std::uint8_t kCmdLeaveMode3 = 0xF4;    // F4 01
inline constexpr std::uint8_t kCmdGetMode = 0xF5;
inline constexpr std::uint8_t kCmdTargetVoltage = 0xF7;

// Second command byte of the fixed two-byte forms.
inline constexpr std::uint8_t kVersionRead = 0x80;
inline constexpr std::uint8_t kLeaveMode0 = 0x07;
inline constexpr std::uint8_t kLeaveMode3 = 0x01;

// Second command byte of the debug commands (first byte kCmdDebug).
inline constexpr std::uint8_t kDbgReadMemory32 = 0x07;
inline constexpr std::uint8_t kDbgWriteMemory32 = 0x08;
inline constexpr std::uint8_t kDbgReadMemory8 = 0x0C;
inline constexpr std::uint8_t kDbgWriteMemory8 = 0x0D;
inline constexpr std::uint8_t kDbgExitDebug = 0x21;
inline constexpr std::uint8_t kDbgEnterDebug = 0x30;
inline constexpr std::uint8_t kDbgReadCoreRegister = 0x33;
inline constexpr std::uint8_t kDbgWriteCoreRegister = 0x34;
inline constexpr std::uint8_t kDbgWriteDebugRegister = 0x35;
inline constexpr std::uint8_t kDbgReadDebugRegister = 0x36;
inline constexpr std::uint8_t kDbgReadAllCoreRegisters = 0x3A;
inline constexpr std::uint8_t kDbgLastTransferStatus = 0x3B;
inline constexpr std::uint8_t kDbgDriveNrst = 0x3C;
inline constexpr std::uint8_t kDbgLastTransferStatusLong = 0x3E;
inline constexpr std::uint8_t kDbgStartTrace = 0x40;
inline constexpr std::uint8_t kDbgStopTrace = 0x41;
inline constexpr std::uint8_t kDbgTraceBytesAvailable = 0x42;
inline constexpr std::uint8_t kDbgSetSwdClock = 0x43;
inline constexpr std::uint8_t kDbgSetJtagClock = 0x44;
inline constexpr std::uint8_t kDbgReadDapRegister = 0x45;
inline constexpr std::uint8_t kDbgCloseAccessPort = 0x4B;

// Third command byte of enter-debug: the wire protocol.
inline constexpr std::uint8_t kEnterSwd = 0xA3;
inline constexpr std::uint8_t kEnterJtag = 0xA4;

// NRST drive levels (third command byte of kDbgDriveNrst).
inline constexpr std::uint8_t kNrstLow = 0;
inline constexpr std::uint8_t kNrstHigh = 1;
inline constexpr std::uint8_t kNrstPulse = 2;

// Largest length of one 8-bit memory command.
inline constexpr int kMaxMemory8Length = 64;

// Status words, the first two bytes of a status-checked data phase (little-endian).
inline constexpr std::uint16_t kStatusOk = 0x80;
inline constexpr std::uint16_t kStatusUnknownJtagChain = 0x04;
inline constexpr std::uint16_t kStatusNoDevice = 0x05;
inline constexpr std::uint16_t kStatusNoIdcode = 0x09;
inline constexpr std::uint16_t kStatusCoreRegisterVerify = 0x0D;
inline constexpr std::uint16_t kStatusApFault11 = 0x11;
inline constexpr std::uint16_t kStatusApFault18 = 0x18;
inline constexpr std::uint16_t kStatusApFault19 = 0x19;
inline constexpr std::uint16_t kStatusApFault1A = 0x1A;
inline constexpr std::uint16_t kStatusApInUse = 0x1B;
inline constexpr std::uint16_t kStatusTraceApOwner = 0x1C;
inline constexpr std::uint16_t kStatusBadApIndex = 0x1D;
inline constexpr std::uint16_t kStatusTcpId30 = 0x30;
inline constexpr std::uint16_t kStatusTcpId31 = 0x31;

// Product id of a first-generation probe; any other id is a second-generation one.
inline constexpr std::uint16_t kProductIdV1 = 0x3744;

}  // namespace vortin
