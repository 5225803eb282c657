// What the controllers of every group keep alike: the board's memories, clock and durations, the
// main flash they program, the busy state of the operation in progress, the test faults and the
// listener told of every change. A group's controller adds its registers, locks and rules.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/board/board_services.h"
#include "sim/board/flash_controller.h"
#include "sim/board/flash_durations.h"
#include "sim/board/flash_model.h"
#include "sim/board/hw_memories.h"
#include "sim/board/hw_registers.h"

namespace sim {

class FlashControllerBase : public RegisterBlock, public FlashController {
 public:
  MmioDevice &Registers() override { return *this; }
  std::uint64_t ProtectionGeneration() const override { return protectionGeneration_; }
  // The flash and its aliases at level 1 or 2 after an intrusion: no instruction comes from them.
  bool FetchBlocked(std::uint32_t address, unsigned size) const override {
    return FlashOffsetOf(address, size) >= 0 && ProtectionRefuses();
  }
  FlashFaults &Faults() override { return faults_; }
  void SetChangeListener(std::function<void(std::uint32_t, std::uint32_t)> listener) override {
    changed_ = std::move(listener);
  }

 protected:
  FlashControllerBase(BoardMemories &memories, BoardServices &services, const FlashDurations &durations);

  // Ends the operation in progress once it is due; its result flags go to Complete.
  void Update();
  // A write that has to wait for the operation in progress (the bus stalls): it ends now, except
  // that one stuck busy never ends, and then the write is dropped (false).
  bool WaitForOperation();
  // An operation ended with these result flags (0: it went well).
  virtual void Complete(std::uint32_t flags) = 0;
  // The offset into the main flash of [address, address + size) when it lies in the flash or one
  // of its aliases; -1 elsewhere.
  std::int64_t FlashOffsetOf(std::uint32_t address, unsigned size) const;
  // Read-out protection at level 1 or 2 after a debug intrusion: the flash is closed and refuses
  // program and erase.
  bool ProtectionRefuses() const { return ProtectionLevel() >= 1 && services_.DebugIntrusion(); }
  // The options in force changed (a load, or a commit that applies at once).
  void ProtectionChanged() { ++protectionGeneration_; }
  // Tells the listener that [begin, end) changed.
  void Changed(std::uint32_t begin, std::uint32_t end) const {
    if (changed_) changed_(begin, end);
  }

  BoardMemories &memories_;
  BoardServices &services_;
  FlashDurations durations_;
  std::uint32_t flashBase_ = 0, flashSize_ = 0;  // the main flash; none: size 0
  std::uint8_t *flash_ = nullptr;
  FlashBusy busy_;
  FlashFaults faults_;

 private:
  std::function<void(std::uint32_t, std::uint32_t)> changed_;
  std::uint64_t protectionGeneration_ = 0;
};

}  // namespace sim
