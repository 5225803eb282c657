// The independent watchdog (LSI-clocked, reloaded by key) and the window watchdog (clocked from
// the core clock, armed only by firmware). Both count on board time, stand still while the core is
// halted and the debug unit's freeze bit for them is set, and reset the board when they run out.
#pragma once

#include <cstdint>

#include "sim/board/board_services.h"
#include "sim/board/hw_debug_unit.h"
#include "sim/board/hw_registers.h"

namespace sim {

// Board time that passes while a watchdog is not frozen.
class WatchdogClock {
 public:
  WatchdogClock(BoardServices &services, const DebugUnit *debugUnit, std::uint32_t freezeBit)
      : services_(services), debugUnit_(debugUnit), freezeBit_(freezeBit) {}
  // Nanoseconds of running time since the previous call (0 while frozen).
  std::uint64_t Elapsed();
  void Restart() { last_ = services_.NowNs(); }
  BoardServices &Services() const { return services_; }

 private:
  BoardServices &services_;
  const DebugUnit *debugUnit_;
  std::uint32_t freezeBit_;
  std::uint64_t last_ = 0;
};

class IndependentWatchdog : public RegisterBlock {
 public:
  static constexpr std::uint32_t kLsiHz = 32000;
  static constexpr std::uint64_t kLsiTickNs = 1'000'000'000ull / kLsiHz;

  IndependentWatchdog(BoardServices &services, const DebugUnit *debugUnit, bool hasWindow);

  void Reset();  // stopped, registers at their reset values
  void Update(); // counts to the current board time; runs out when due
  void Expire(); // a started watchdog runs out now
  bool Running() const { return started_ && !expired_; }
  std::uint32_t Counter() const { return counter_; }  // the down-counter, in prescaled LSI ticks

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  std::uint64_t TickNs() const;
  void RunOut();

  WatchdogClock clock_;
  bool hasWindow_;
  bool started_ = false, expired_ = false, unlocked_ = false;
  std::uint32_t pr_ = 0, rlr_ = 0xFFF, winr_ = 0xFFF;
  // The counter steps down at the prescaled rate in force; a new prescaler applies from then on.
  std::uint32_t counter_ = 0xFFF;
  std::uint64_t sinceStepNs_ = 0;
};

class WindowWatchdog : public RegisterBlock {
 public:
  WindowWatchdog(BoardServices &services, const DebugUnit *debugUnit);

  void Reset();
  void Update();
  bool Running() const { return active_ && !expired_; }
  std::uint32_t Counter() const;  // T[6:0]

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  std::uint64_t TickNs() const;
  void RunOut();

  WatchdogClock clock_;
  bool active_ = false, expired_ = false;
  std::uint32_t loaded_ = 0x7F;  // T at the last write
  std::uint32_t cfr_ = 0x7F;
  std::uint64_t runNs_ = 0;      // running time since that write
};

}  // namespace sim
