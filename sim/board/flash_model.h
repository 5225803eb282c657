// What every simulated flash controller shares: the key-sequence locks, the busy state timed on
// board time, the test faults of program and erase, and the program rule of the controllers that
// can only clear bits.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "sim/board/flash_durations.h"
#include "sim/board/mmio.h"

namespace sim {

// A lock opened by writing its two keys in order. A wrong key, or a key in the wrong order, is
// answered with a bus error and jams the lock: every further key write is refused too, until the
// next system reset.
class KeyLock {
 public:
  KeyLock(std::uint32_t key1, std::uint32_t key2) : key1_(key1), key2_(key2) {}
  bool Locked() const { return locked_; }
  bool Jammed() const { return jammed_; }
  // A key write of size bytes: false when it is refused (a bus error), which jams the lock. Keys
  // written to an open lock are accepted and change nothing; any other value locks and jams it.
  bool Write(std::uint32_t value, unsigned size);
  void Lock() {
    locked_ = true;
    firstSeen_ = false;
  }
  void Reset() {
    Lock();
    jammed_ = false;
  }

 private:
  std::uint32_t key1_, key2_;
  bool locked_ = true, firstSeen_ = false, jammed_ = false;
};

// What a controller's busy state is busy with.
enum class FlashOperation { kProgram, kErase, kOption };

// Faults of program and erase a test sets on a board.
enum class FlashFault {
  kBusyStuck,     // operations stay busy while the fault is on (parameter: 0 every operation,
                  // 1 + FlashOperation one kind)
  kProgramError,  // a program covering the address fails (parameter: address)
  kEraseError,    // an erase of the sector fails (parameter: sector number as the program counts)
  kWeakCell,      // the byte at the address programs bit 0 inverted (parameter: address)
};

struct FlashFaults {
  std::set<FlashOperation> stuck;  // the operations that stay busy
  std::set<std::uint32_t> programErrors, eraseErrors, weakCells;

  void Set(FlashFault fault, bool on, std::uint32_t parameter);
  bool Stuck(FlashOperation operation) const { return stuck.count(operation) != 0; }
  bool ProgramFails(std::uint32_t address, unsigned size) const;
  bool EraseFails(std::uint32_t sector) const { return eraseErrors.count(sector) != 0; }
  bool WeakCell(std::uint32_t address) const { return weakCells.count(address) != 0; }
};

// The busy state of one operation. BSY shows for the operation's duration on board time, and on at
// least one status read, so that a zero duration is still seen once.
class FlashBusy {
 public:
  // Starts an operation ending at nowNs + durationNs; resultFlags join the status when it ends.
  void Start(std::uint64_t nowNs, std::uint64_t durationNs, std::uint32_t resultFlags, FlashOperation operation);
  bool Active() const { return active_; }
  // A status read: true while an operation is on (Settle first); the read counts as seen.
  bool ShowBusy() {
    if (active_) seen_ = true;
    return active_;
  }
  // Ends a due operation: its time is over and a status read has seen it busy (one the faults make
  // stuck never ends). True when it ended by this call, with its result flags in flags.
  bool Settle(std::uint64_t nowNs, const FlashFaults &faults, std::uint32_t &flags);
  // A write that has to wait for the operation: it ends now (unless stuck). Same result as Settle.
  bool Finish(const FlashFaults &faults, std::uint32_t &flags);
  void Clear() { active_ = false; }

  // Ends a due operation and hands its result flags to complete.
  template <typename Complete>
  void Update(std::uint64_t nowNs, const FlashFaults &faults, Complete &&complete) {
    std::uint32_t flags = 0;
    if (Settle(nowNs, faults, flags)) complete(flags);
  }
  // A write that has to wait for the operation (the bus stalls): it ends now and hands its flags
  // to complete. False when it is stuck busy and never ends; the write is then dropped.
  template <typename Complete>
  bool WaitFor(std::uint64_t nowNs, const FlashFaults &faults, Complete &&complete) {
    Update(nowNs, faults, complete);
    if (!active_) return true;
    std::uint32_t flags = 0;
    if (!Finish(faults, flags)) return false;
    complete(flags);
    return true;
  }

 private:
  bool active_ = false, seen_ = false;
  std::uint64_t endNs_ = 0;
  std::uint32_t resultFlags_ = 0;
  FlashOperation operation_ = FlashOperation::kProgram;
};

// Where the bus sends stores into one memory of a controller: to its program function, with the
// address. The array itself reads as the memory does; the port is never read.
class FlashArrayPort : public MmioDevice {
 public:
  using Program = std::function<void(std::uint32_t address, unsigned size, std::uint32_t value)>;
  FlashArrayPort(std::uint32_t base, Program program) : base_(base), program_(std::move(program)) {}
  std::uint32_t Read(std::uint32_t, unsigned, Initiator) override { return 0; }
  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) override {
    program_(base_ + offset, size, value);
  }

 private:
  std::uint32_t base_;
  Program program_;
};

// Programming that can only clear bits: a cell keeps the AND of its old and new values, and a
// value that asks for a 0 to become 1 is an error the controller reports.
inline std::uint8_t AndProgram(std::uint8_t old, std::uint8_t value) { return std::uint8_t(old & value); }
inline bool RaisesBit(std::uint8_t old, std::uint8_t value) { return (value & ~old) != 0; }

// The erase time of a sector of the given size: the 128-Kbyte figure scaled by (size + 64 KB) /
// 192 KB, so that 16 KB takes about 0.4 of it and 256 KB 1.7.
std::uint64_t SectorEraseNs(const FlashDurations &durations, std::uint32_t sectorBytes);

}  // namespace sim
