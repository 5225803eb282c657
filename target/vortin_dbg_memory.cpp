// Target memory as the rest of the program moves it: single words with one retry, and ranges in
// chunks with progress and a pause for the window between them.
#include <chrono>
#include <functional>
#include <thread>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "common/status_code.h"
#include "target/vortin_dbg.h"

namespace {

// Upper limit of one probe transfer. It is a multiple of four, so with a word-aligned start
// address each later chunk starts aligned too.
constexpr std::uint32_t kChunk = 4092;
constexpr std::uint32_t kReadProgressEvery = 32;
constexpr std::uint32_t kWriteProgressEvery = 16;
constexpr auto kRetryPause = std::chrono::milliseconds(10);

// Where in the range the probe's fault word points; a word outside the range names no place in it.
std::uint32_t FaultOffset(std::uint32_t faultWord, std::uint32_t address, std::uint32_t length) {
  // The end of the range is summed in 64 bits, since a range reaching the top of the address space
  // would wrap to a small number in 32. With address 0x20000000 and length 0x1000, a fault word of
  // 0x20000010 gives 0x10. A result of 0 can also mean that the very first byte failed.
  if (faultWord == 0 || faultWord < address || std::uint64_t(faultWord) >= std::uint64_t(address) + length) return 0;
  return faultWord - address;
}

// Counts in full chunks: a length of 40920 has ten, so chunk 5 reports 50. A length below one
// chunk would divide by zero, hence the 1.
int Percent(std::uint32_t chunk, std::uint32_t length) {
  const std::uint32_t whole = length / kChunk;
  return static_cast<int>(std::uint64_t(chunk) * 100 / (whole == 0 ? 1 : whole));
}

}  // namespace

int VortinDBG::ReadCoreState(int *state) {
  // Only an access port fault earns a second try, made at once; the second result is returned
  // whatever it is.
  const int rc = probe_->GetCoreState(state, settings_.access_port);
  return rc == status::kApFault ? probe_->GetCoreState(state, settings_.access_port) : rc;
}

std::uint32_t VortinDBG::ReadTargetWord(std::uint32_t address) {
  const std::uint8_t ap = settings_.access_port;
  std::uint8_t scratch[4];
  // A first access at the RAM base settles the access port before the real read.
  probe_->ReadMemory(device_.ram_base, scratch, 4, nullptr, ap);
  std::uint8_t bytes[4];
  if (probe_->ReadMemory(address, bytes, 4, nullptr, 0) == status::kOk) return LoadLe32(bytes);
  std::this_thread::sleep_for(kRetryPause);
  if (probe_->ReadMemory(address, bytes, 4, nullptr, ap) == status::kOk) return LoadLe32(bytes);
  return 0xFFFFFFFF;
}

int VortinDBG::WriteTargetWord(std::uint32_t address, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  int rc = probe_->WriteMemory(address, bytes, 4, nullptr, settings_.access_port);
  if (rc == status::kOk) return rc;
  std::this_thread::sleep_for(kRetryPause);
  return probe_->WriteMemory(address, bytes, 4, nullptr, settings_.access_port);
}

void VortinDBG::ShowProgress(bool toProgramBar, const char *text, int percent) {
  if (toProgramBar) {
    ui_.SetProgramProgress(percent);
  } else {
    ui_.UpdateWaitingPanel(text, percent);
  }
}

// Stops at the first chunk that fails, leaving the earlier ones transferred. errorOffset counts
// from the start of the whole range, not of the chunk, and is left alone on success.
int VortinDBG::MoveInChunks(std::uint32_t address, std::uint32_t length, std::uint32_t chunks,
                            std::uint32_t progressEvery, const char *text, std::uint32_t *transferStatus,
                            std::uint32_t *errorOffset, bool showProgress, bool toProgramBar,
                            const std::function<int(std::uint32_t offset, std::uint32_t size)> &move) {
  if (showProgress) {
    ShowProgress(toProgramBar, text, 0);
    ui_.PumpMessages();
  }
  for (std::uint32_t i = 0; i < chunks; ++i) {
    const std::uint32_t offset = i * kChunk;
    // For a length of 5000 the moves are 4092 bytes at offset 0 and 908 at offset 4092. The
    // subtraction is unsigned, so chunks must never be so high that an offset passes length.
    if (const int rc = move(offset, length - offset < kChunk ? length - offset : kChunk); rc != status::kOk) {
      // The fault word is taken from transferStatus after the move, so the offset needs both
      // pointers.
      if (transferStatus && errorOffset) *errorOffset = FaultOffset(*transferStatus, address, length);
      return rc;
    }
    if (showProgress && i % progressEvery == 0) {
      ShowProgress(toProgramBar, text, Percent(i, length));
      ui_.PumpMessages();
    }
  }
  if (showProgress) ShowProgress(toProgramBar, text, 100);
  return status::kOk;
}

int VortinDBG::ReadMemoryWithProgress(std::uint32_t address, std::uint32_t length, std::uint8_t *buffer,
                                      std::uint32_t *transferStatus, std::uint32_t *errorOffset, bool showProgress,
                                      bool toProgramBar) {
  // The last chunk may be empty.
  return MoveInChunks(address, length, length / kChunk + 1, kReadProgressEvery, "Reading from memory...",
                      transferStatus, errorOffset, showProgress, toProgramBar,
                      [&](std::uint32_t offset, std::uint32_t size) {
                        // Address and buffer advance by the same offset, so buffer must have room
                        // for the full length.
                        return probe_->ReadMemory(address + offset, buffer + offset, size, transferStatus,
                                                  settings_.access_port);
                      });
}

int VortinDBG::WriteMemoryWithProgress(std::uint32_t address, std::uint32_t length, const std::uint8_t *buffer,
                                       std::uint32_t *transferStatus, std::uint32_t *errorOffset,
                                       bool showProgress, bool toProgramBar) {
  // Exactly 4092 bytes is one write with no empty one behind it; 4093 makes two, of 4092 bytes and
  // 1.
  const std::uint32_t chunks = length == kChunk ? 1 : length / kChunk + 1;
  return MoveInChunks(address, length, chunks, kWriteProgressEvery, "Writing to memory...", transferStatus,
                      errorOffset, showProgress, toProgramBar, [&](std::uint32_t offset, std::uint32_t size) {
                        return probe_->WriteMemory(address + offset, buffer + offset, size, transferStatus,
                                                   settings_.access_port);
                      });
}

// The reset comes first because it gives the core registers new values and would undo earlier
// writes. Each failure returns before RunCore, so the core is not started on half-set registers.
int VortinDBG::StartProgram(std::uint32_t stackPointer, std::uint32_t entry) {
  const std::uint8_t ap = settings_.access_port;
  if (const int rc = ResetTarget(settings_.reset_mode, ap); rc != status::kOk) return rc;
  if (const int rc = probe_->WriteCoreRegister(kRegMsp, stackPointer, ap); rc != status::kOk) return rc;
  if (const int rc = probe_->WriteCoreRegister(kRegPc, entry, ap); rc != status::kOk) return rc;
  if (const int rc = probe_->WriteCoreRegister(kRegXpsr, HW_XPSR_T, ap); rc != status::kOk) return rc;
  return probe_->RunCore(0, ap);
}
