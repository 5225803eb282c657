// Carrying command blocks to the driver and turning its answers into status codes.
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_commands.h"
#include "probe/status_words.h"

// One lock serves all DbgDev objects. It lives on the heap so that threads still running at
// process exit find it intact.
std::mutex &ProbeLock() {
  static std::mutex *lock = new std::mutex;  // never destroyed
  return *lock;
}

int DbgDev::SendCommand(vortin::CommandBlock *block, const std::uint8_t *statusBuffer) {
  if (!block) return status::kBadParameter;
  if (!open_) return status::kNoUsbProbe;

  std::lock_guard lock(ProbeLock());
  const int result = flavour_ == kPrimary
                         ? primary_.SendCommand(openHandle_, block->Bytes(), vortin::kSendTimeoutMs)
                         : mass_.SendCommand(deviceHandle_, openHandle_, block->Bytes(), vortin::kSendTimeoutMs);
  std::uint8_t command[10];
  for (int i = 0; i < 10; ++i) command[i] = block->Command(i);
  if (result != 1) {
    log_.Trace("USB communication error (%d) after target cmd %s", result, CommandBytesText(command).c_str());
    return status::kUsbError;
  }
  if (!statusBuffer) return status::kOk;

  const std::uint16_t word = LoadLe16(statusBuffer);
  const StatusWordResult mapped = MapStatusWord(word, command);
  if (!mapped.trace.empty()) log_.Trace("%s", mapped.trace.c_str());
  return mapped.code;
}

int DbgDev::ReadProbeVersion() {
  std::uint8_t answer[6] = {};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdVersion, vortin::kVersionRead},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  if (const int rc = SendCommand(&block, nullptr); rc != status::kOk) return rc;
  // Replaced only after a successful read; the capability checks depend on this record.
  version_ = DecodeProbeVersion(answer);
  return status::kOk;
}
