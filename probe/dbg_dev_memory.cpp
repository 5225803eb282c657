// Target memory through the probe's 8-bit and 32-bit memory commands, and ranges split into them.
#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_commands.h"

namespace {

constexpr std::uint64_t kBlockSize = 1024;  // no 32-bit command crosses such a boundary

// Builds the block that the four memory commands share: address in bytes 2 to 5, length in 6 and
// 7, access port in 8. length is what the target is asked to move and dataLength what the data
// phase carries; they differ only for one-byte transfers of the 8-bit commands.
vortin::CommandBlock MemoryCommand(std::uint8_t command, std::uint32_t address, std::uint16_t length,
                                   std::uint8_t ap, std::uint8_t direction, void *data, std::uint32_t dataLength) {
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdDebug, command}, direction, data, dataLength);
  block.SetCommand32(2, address);
  block.SetCommand16(6, length);
  block.SetCommand(8, ap);
  return block;
}

}  // namespace

// As an example, 14 bytes at 0x3FB end at 0x409 and give 1 byte at 0x3FB, 4 wide at 0x3FC, 8 wide
// at 0x400 and 1 byte at 0x408, with offsets 0, 1, 5 and 13. A zero length gives an empty plan and
// true.
bool PlanMemoryTransfers(std::uint32_t address, std::uint32_t length, std::vector<MemoryTransfer> &plan) {
  plan.clear();
  // 64-bit arithmetic keeps the end from wrapping: 4 bytes at 0xFFFFFFFC end at exactly
  // 0x100000000, which is accepted, while 5 bytes are refused.
  const std::uint64_t start = address;
  const std::uint64_t end = start + length;
  if (end > 0x100000000ull) return false;
  std::uint64_t current = start;
  auto add = [&](std::uint64_t n, bool wide) {
    plan.push_back({static_cast<std::uint32_t>(current), static_cast<std::uint32_t>(current - start),
                    static_cast<std::uint16_t>(n), wide});
    current += n;
  };
  // The minimum keeps a short range inside its word: 1 byte at 0x3FD adds 1 byte, not the 3 up to
  // 0x400.
  if (current % 4 != 0 && current < end) add(std::min<std::uint64_t>(end - current, 4 - current % 4), false);
  while (current / kBlockSize != end / kBlockSize) add(kBlockSize - current % kBlockSize, true);
  // From here current and end lie in the same 1 KB block, so less than 1024 bytes are left;
  // rounding down to a multiple of 4 leaves at most 3 for the byte command.
  if (const std::uint64_t words = (end - current) & ~std::uint64_t{3}; words > 0) add(words, true);
  if (current < end) add(end - current, false);
  return true;
}

int DbgDev::ReadMemory_32Bit(std::uint32_t address, std::uint8_t *buffer, std::uint16_t length,
                             std::uint32_t *transferStatus, std::uint8_t ap) {
  if (length == 0) return status::kOk;
  if (length % 4 != 0 || address % 4 != 0) {
    log_.Trace("Misaligned value in ReadMemory_32Bit parameter (0x%06lx or 0x%06lx)",
               static_cast<unsigned long>(length), static_cast<unsigned long>(address));
    return status::kBadParameter;
  }
  if (!buffer) return status::kBadParameter;
  vortin::CommandBlock block =
      MemoryCommand(vortin::kDbgReadMemory32, address, length, ap, vortin::kDirFromProbe, buffer, length);
  int rc = SendCommand(&block, nullptr);
  if (rc == status::kOk) rc = GetLastTransferStatus(transferStatus);
  if (rc != status::kOk) {
    log_.Trace("Error (%d) in ReadMemory_32Bit (%ld bytes from 0x%06lx)", rc, static_cast<long>(length),
               static_cast<unsigned long>(address));
  } else if (length == 4) {
    log_.Trace("R at 0x%08lx: 0x%08lx", static_cast<unsigned long>(address),
               static_cast<unsigned long>(LoadLe32(buffer)));
  } else {
    log_.Trace("R %d bytes from 0x%08lx", static_cast<int>(length), static_cast<unsigned long>(address));
  }
  return rc;
}

int DbgDev::WriteMemory_32Bit(std::uint32_t address, const std::uint8_t *buffer, std::uint16_t length,
                              std::uint32_t *transferStatus, std::uint8_t ap) {
  if (length == 0) return status::kOk;
  if (length % 4 != 0 || address % 4 != 0) {
    log_.Trace("Misaligned value in WriteMemory_32Bit parameter (0x%06lx or 0x%06lx)",
               static_cast<unsigned long>(length), static_cast<unsigned long>(address));
    return status::kBadParameter;
  }
  if (!buffer) return status::kBadParameter;
  if (length == 4) {
    log_.Trace("W at 0x%08lx: 0x%08lx", static_cast<unsigned long>(address),
               static_cast<unsigned long>(LoadLe32(buffer)));
  } else {
    log_.Trace("W %d bytes from 0x%08lx", static_cast<int>(length), static_cast<unsigned long>(address));
  }
  // The driver only reads a to-probe data phase.
  vortin::CommandBlock block = MemoryCommand(vortin::kDbgWriteMemory32, address, length, ap, vortin::kDirToProbe,
                                             const_cast<std::uint8_t *>(buffer), length);
  int rc = SendCommand(&block, nullptr);
  if (rc == status::kOk) rc = GetLastTransferStatus(transferStatus);
  if (rc != status::kOk) {
    log_.Trace("Error (%d) in WriteMemory_32Bit (%ld bytes to 0x%06lx)", rc, static_cast<long>(length),
               static_cast<unsigned long>(address));
  }
  return rc;
}

int DbgDev::ReadMemory_8Bit(std::uint32_t address, std::uint8_t *buffer, std::uint16_t length,
                            std::uint32_t *transferStatus, std::uint8_t ap) {
  if (length > vortin::kMaxMemory8Length || !buffer) return status::kBadParameter;
  // A one-byte read moves two bytes; the caller's buffer holds at least two.
  const std::uint32_t dataLength = length == 1 ? 2 : length;
  vortin::CommandBlock block =
      MemoryCommand(vortin::kDbgReadMemory8, address, length, ap, vortin::kDirFromProbe, buffer, dataLength);
  int rc = SendCommand(&block, nullptr);
  if (rc == status::kOk) rc = GetLastTransferStatus(transferStatus);
  if (rc != status::kOk) {
    log_.Trace("Error (%d) in ReadMemory_8Bit (%ld bytes from 0x%06lx)", rc, static_cast<long>(length),
               static_cast<unsigned long>(address));
  }
  return rc;
}

int DbgDev::WriteMemory_8Bit(std::uint32_t address, const std::uint8_t *buffer, std::uint16_t length,
                             std::uint32_t *transferStatus, std::uint8_t ap) {
  // The length check also protects the copy into data below, which holds kMaxMemory8Length bytes.
  // A null buffer is accepted only with length 0.
  if (length > vortin::kMaxMemory8Length || (!buffer && length > 0)) return status::kBadParameter;
  // A one-byte write moves the byte and a zero pad byte.
  std::uint8_t data[vortin::kMaxMemory8Length] = {};
  if (length > 0) std::memcpy(data, buffer, length);
  const std::uint32_t dataLength = length == 1 ? 2 : length;
  vortin::CommandBlock block =
      MemoryCommand(vortin::kDbgWriteMemory8, address, length, ap, vortin::kDirToProbe, data, dataLength);
  int rc = SendCommand(&block, nullptr);
  if (rc == status::kOk) rc = GetLastTransferStatus(transferStatus);
  if (rc != status::kOk) {
    log_.Trace("Error (%d) in WriteMemory_8Bit (%ld bytes from 0x%06lx)", rc, static_cast<long>(length),
               static_cast<unsigned long>(address));
  }
  return rc;
}

// Runs the plan in order and stops at the first failure, so the pieces already read stay in
// buffer. transferStatus is handed to each piece in turn and so reflects the latest one queried.
int DbgDev::ReadMemory(std::uint32_t address, std::uint8_t *buffer, std::uint32_t length,
                       std::uint32_t *transferStatus, std::uint8_t ap) {
  std::vector<MemoryTransfer> plan;
  if (!PlanMemoryTransfers(address, length, plan) || (!buffer && length > 0)) return status::kBadParameter;
  for (const MemoryTransfer &t : plan) {
    int rc;
    if (t.wide) {
      rc = ReadMemory_32Bit(t.address, buffer + t.offset, t.length, transferStatus, ap);
    } else {
      std::uint8_t local[8] = {};  // the caller's buffer may have room for fewer than two bytes
      // A byte piece has at most 3 bytes by the plan, so local has room, and the caller's bytes
      // change only if the read succeeds.
      rc = ReadMemory_8Bit(t.address, local, t.length, transferStatus, ap);
      if (rc == status::kOk) std::memcpy(buffer + t.offset, local, t.length);
    }
    if (rc != status::kOk) return rc;
  }
  return status::kOk;
}

// A failure leaves the earlier pieces written to the target, with no rollback. Byte pieces can use
// buffer directly, because WriteMemory_8Bit copies and pads them itself.
int DbgDev::WriteMemory(std::uint32_t address, const std::uint8_t *buffer, std::uint32_t length,
                        std::uint32_t *transferStatus, std::uint8_t ap) {
  std::vector<MemoryTransfer> plan;
  if (!PlanMemoryTransfers(address, length, plan) || (!buffer && length > 0)) return status::kBadParameter;
  for (const MemoryTransfer &t : plan) {
    const int rc = t.wide ? WriteMemory_32Bit(t.address, buffer + t.offset, t.length, transferStatus, ap)
                          : WriteMemory_8Bit(t.address, buffer + t.offset, t.length, transferStatus, ap);
    if (rc != status::kOk) return rc;
  }
  return status::kOk;
}
