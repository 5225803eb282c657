/*
 * Steps the key locks, decides when a busy operation ends and looks up the faults set on it. Start
 * stores the result flags in advance; Settle or Finish hands them out once, at the end. Stuck is
 * asked at that moment, so lifting the fault lets a waiting operation end.
 */
#include "sim/board/flash_model.h"

namespace sim {

bool KeyLock::Write(std::uint32_t value, unsigned size) {
  if (jammed_) return false;
  const bool isKey = size == 4 && (value == key1_ || value == key2_);
  if (!locked_ && isKey) return true;
  if (size == 4 && locked_ && !firstSeen_ && value == key1_) {
    firstSeen_ = true;
    return true;
  }
  if (size == 4 && locked_ && firstSeen_ && value == key2_) {
    locked_ = firstSeen_ = false;
    return true;
  }
  // Key 1 twice, key 2 first or a key not written as a whole word all end here; even an open lock
  // closes.
  Lock();
  jammed_ = true;
  return false;
}

void FlashBusy::Start(std::uint64_t nowNs, std::uint64_t durationNs, std::uint32_t resultFlags,
                      FlashOperation operation) {
  active_ = true;
  operation_ = operation;
  seen_ = false;
  endNs_ = nowNs + durationNs;
  resultFlags_ = resultFlags;
}

bool FlashBusy::Settle(std::uint64_t nowNs, const FlashFaults &faults, std::uint32_t &flags) {
  // Without seen_, a zero duration would end in the update before the first status read, and BSY
  // would never show.
  if (!active_ || !seen_ || nowNs < endNs_) return false;
  return Finish(faults, flags);
}

bool FlashBusy::Finish(const FlashFaults &faults, std::uint32_t &flags) {
  if (!active_ || faults.Stuck(operation_)) return false;
  active_ = false;
  flags = resultFlags_;
  return true;
}

void FlashFaults::Set(FlashFault fault, bool on, std::uint32_t parameter) {
  std::set<std::uint32_t> *set = nullptr;
  switch (fault) {
    case FlashFault::kBusyStuck:
      for (FlashOperation operation : {FlashOperation::kProgram, FlashOperation::kErase, FlashOperation::kOption}) {
        if (parameter != 0 && parameter != 1 + std::uint32_t(operation)) continue;
        if (on) {
          stuck.insert(operation);
        } else {
          stuck.erase(operation);
        }
      }
      return;
    case FlashFault::kProgramError: set = &programErrors; break;
    case FlashFault::kEraseError: set = &eraseErrors; break;
    case FlashFault::kWeakCell: set = &weakCells; break;
  }
  if (on) {
    set->insert(parameter);
  } else {
    set->erase(parameter);
  }
}

bool FlashFaults::ProgramFails(std::uint32_t address, unsigned size) const {
  // The lowest faulty address at or above the start decides: a 4-byte program at 0x100 fails for
  // 0x103, not for 0x104.
  const auto it = programErrors.lower_bound(address);
  return it != programErrors.end() && std::uint64_t(*it) < std::uint64_t(address) + size;
}

std::uint64_t SectorEraseNs(const FlashDurations &durations, std::uint32_t sectorBytes) {
  constexpr std::uint64_t k64K = 64 * 1024;
  // Multiplying before dividing keeps the fraction: 16 KB at 3,000,000 ns gives 1,250,000 ns.
  return durations.sectorEraseNs * (sectorBytes + k64K) / (3 * k64K);
}

}  // namespace sim
