// The probe's side of SWO trace: starting and stopping its capture, and draining its buffer.
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_capabilities.h"
#include "probe/probe_commands.h"

int DbgDev::StartTrace(std::uint32_t traceClock, std::uint16_t bufferSize) {
  if (!probe_capabilities::CanCaptureTrace(version_)) return status::kNotSupported;
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgStartTrace},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  block.SetCommand16(2, bufferSize);
  block.SetCommand32(4, traceClock);
  return SendCommand(&block, answer);
}

int DbgDev::StopTrace() {
  if (!probe_capabilities::CanCaptureTrace(version_)) return status::kNotSupported;
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgStopTrace},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  return SendCommand(&block, answer);
}

int DbgDev::GetTraceBytesAvailable(std::uint16_t *count) {
  if (!count) return status::kBadParameter;
  if (!probe_capabilities::CanCaptureTrace(version_)) return status::kNotSupported;
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, vortin::kDbgTraceBytesAvailable},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  // The answer is the count itself, not a status word.
  const int rc = SendCommand(&block, nullptr);
  if (rc == status::kOk) *count = LoadLe16(answer);
  return rc;
}

int DbgDev::ReadTraceData(std::uint8_t *buffer, std::uint16_t count) {
  if (!probe_capabilities::CanCaptureTrace(version_)) return status::kNotSupported;
  if (count == 0) return status::kOk;
  if (!buffer) return status::kBadParameter;
  // The trace channel's read is the one block without command bytes.
  vortin::CommandBlock block = probe_commands::Make({}, vortin::kDirFromTrace, buffer, count);
  block.SetCommandLength(0);
  return SendCommand(&block, nullptr);
}
