// Debug registers, core registers, access-port registers and the status of the last transfer.
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_capabilities.h"
#include "probe/probe_commands.h"

namespace {

// The three masks share no bit, so they split one xPSR value into its views: 0x61000003 gives APSR
// 0x60000000, IPSR 3 and EPSR 0x01000000.
constexpr std::uint32_t kApsrMask = 0xF8000000u;
constexpr std::uint32_t kIpsrMask = 0x000001FFu;
constexpr std::uint32_t kEpsrMask = 0x0700FC00u;

}  // namespace

int DbgDev::ReadDebugRegister(std::uint32_t address, std::uint32_t *value, std::uint8_t ap) {
  if (!value) {
    log_.Trace("NULL pointer in ReadDebugRegister");
    return status::kBadParameter;
  }
  std::uint8_t answer[8] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgReadDebugRegister},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  block.SetCommand32(2, address);
  block.SetCommand(6, ap);
  const int rc = SendCommand(&block, answer);
  if (rc != status::kOk) return rc;
  *value = LoadLe32(answer + 4);
  log_.Trace("R at 0x%08lx: 0x%08lx", static_cast<unsigned long>(address), static_cast<unsigned long>(*value));
  return rc;
}

// The write is traced before it is sent, so a failed one shows in the log too; ReadDebugRegister
// traces after success, when it has a value to show.
int DbgDev::WriteDebugRegister(std::uint32_t address, std::uint32_t value, std::uint8_t ap) {
  log_.Trace("W at 0x%08lx: 0x%08lx", static_cast<unsigned long>(address), static_cast<unsigned long>(value));
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgWriteDebugRegister},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  // The address fills bytes 2 to 5 and the value 6 to 9, which puts the access port at byte 10,
  // against byte 6 in the read command.
  block.SetCommand32(2, address);
  block.SetCommand32(6, value);
  block.SetCommand(10, ap);
  return SendCommand(&block, answer);
}

int DbgDev::ReadCoreRegister(int registerNumber, std::uint32_t *value, std::uint8_t ap) {
  if (!value) return status::kBadParameter;
  std::uint8_t answer[8] = {};
  vortin::CommandBlock block = probe_commands::Make(
      {vortin::kCmdDebug, vortin::kDbgReadCoreRegister, static_cast<std::uint8_t>(registerNumber), ap},
      vortin::kDirFromProbe, answer, sizeof answer);
  const int rc = SendCommand(&block, answer);
  if (rc != status::kOk) return rc;
  *value = LoadLe32(answer + 4);
  log_.Trace("R regId %d: 0x%08lx", registerNumber, static_cast<unsigned long>(*value));
  return rc;
}

int DbgDev::WriteCoreRegister(int registerNumber, std::uint32_t value, std::uint8_t ap) {
  log_.Trace("W regId %d: 0x%08lx", registerNumber, static_cast<unsigned long>(value));
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make(
      {vortin::kCmdDebug, vortin::kDbgWriteCoreRegister, static_cast<std::uint8_t>(registerNumber)},
      vortin::kDirFromProbe, answer, sizeof answer);
  block.SetCommand32(3, value);
  block.SetCommand(7, ap);
  const int rc = SendCommand(&block, answer);
  const std::uint16_t word = LoadLe16(answer);
  // The probe reads the register back; some registers (PC bit 0, xPSR) never read as written.
  if (rc == status::kUnexpectedStatus && word == vortin::kStatusCoreRegisterVerify) {
    log_.Trace("Core register write verif error (ignored),writing 0x%04lx to reg %d", static_cast<unsigned long>(value),
               registerNumber);
    return status::kOk;
  }
  return rc;
}

int DbgDev::ReadAllCoreRegisters(std::uint8_t ap) {
  coreRegisters_ = {};
  std::uint8_t answer[88] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgReadAllCoreRegisters, ap},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  const int rc = SendCommand(&block, answer);
  // The record takes whatever came back, even from a failed command.
  for (int i = 0; i < 15; ++i) coreRegisters_.R[i] = LoadLe32(answer + 4 + 4 * i);
  coreRegisters_.PC = LoadLe32(answer + 64);
  coreRegisters_.xPSR = LoadLe32(answer + 68);
  coreRegisters_.MSP = LoadLe32(answer + 72);
  coreRegisters_.PSP = LoadLe32(answer + 76);
  coreRegisters_.APSR = coreRegisters_.xPSR & kApsrMask;
  coreRegisters_.IPSR = coreRegisters_.xPSR & kIpsrMask;
  coreRegisters_.EPSR = coreRegisters_.xPSR & kEpsrMask;
  return rc;
}

int DbgDev::ReadDapRegister(std::uint16_t accessPort, std::uint16_t registerAddress, std::uint32_t *value) {
  if (!value) return status::kBadParameter;
  if (!probe_capabilities::CanReadDap(version_)) {
    log_.Trace("The detected Vexa32 firmware version (V%d.J%d) does not support the DAP read command.", version_.V,
               version_.J);
    return status::kNotSupported;
  }
  std::uint8_t answer[8] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgReadDapRegister},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  block.SetCommand16(2, accessPort);
  block.SetCommand16(4, registerAddress);
  const int rc = SendCommand(&block, answer);
  if (rc == status::kOk) *value = LoadLe32(answer + 4);
  return rc;
}

int DbgDev::GetLastTransferStatus(std::uint32_t *faultWord) {
  const bool longForm = probe_capabilities::HasLongTransferStatus(version_);
  std::uint8_t answer[12] = {};
  vortin::CommandBlock block = probe_commands::Make(
      {vortin::kCmdDebug, longForm ? vortin::kDbgLastTransferStatusLong : vortin::kDbgLastTransferStatus},
      vortin::kDirFromProbe, answer, longForm ? 12 : 2);
  const int rc = SendCommand(&block, answer);
  if (faultWord) *faultWord = longForm ? LoadLe32(answer + 4) : 0;
  return rc;
}
