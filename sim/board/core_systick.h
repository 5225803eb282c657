// The SysTick timer of a core, counting in host time at the board's core clock (CLKSOURCE=1) or
// at the external reference of an eighth of it (CLKSOURCE=0). Time is passed in, so the counter
// is a pure function of the register writes and the clock.
#pragma once

#include <cstdint>

namespace sim {

class SysTick {
 public:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  explicit SysTick(std::uint32_t coreClockHz);

  void Reset(std::uint64_t nowNs);

  std::uint32_t ReadCsr(std::uint64_t nowNs);  // clears COUNTFLAG
  std::uint32_t PeekCsr(std::uint64_t nowNs);
  void WriteCsr(std::uint64_t nowNs, std::uint32_t value);
  std::uint32_t ReadRvr() const { return reload_; }
  void WriteRvr(std::uint64_t nowNs, std::uint32_t value);
  std::uint32_t ReadCvr(std::uint64_t nowNs);
  void WriteCvr(std::uint64_t nowNs);  // any write clears the counter and COUNTFLAG
  std::uint32_t ReadCalib() const;

  // The counter stops while the core is halted by the debugger.
  void SetFrozen(std::uint64_t nowNs, bool frozen);

  // Accounts for the time up to nowNs. Returns true when the count reached zero with TICKINT
  // set since the previous call (the SysTick exception became pending).
  bool Advance(std::uint64_t nowNs);
  // When the count next reaches zero with TICKINT set, or kNever.
  std::uint64_t NextInterruptNs(std::uint64_t nowNs);

  // Pending state of the exception (ICSR.PENDSTSET); nothing takes it, so it stays until cleared.
  bool Pending() const { return pending_; }
  void SetPending(bool pending) { pending_ = pending; }
  // Software set the pending state (ICSR.PENDSTSET): an interrupt event as if the count ran out.
  void Raise() {
    if (!pending_) ++interrupts_;
    pending_ = true;
  }
  // Counts every time the exception became pending: a core asleep wakes when it changes.
  std::uint64_t InterruptCount() const { return interrupts_; }

 private:
  bool Counting() const { return enabled_ && !frozen_; }
  std::uint64_t TickHz() const;
  std::uint64_t TicksSinceBase(std::uint64_t nowNs) const;
  std::uint32_t ValueAt(std::uint64_t ticks) const;
  std::uint64_t ZerosUpTo(std::uint64_t ticks) const;
  std::uint64_t FirstZeroTick() const;
  // Folds the time counted so far into the base value, so that a register change applies from now.
  void Rebase(std::uint64_t nowNs);

  std::uint32_t coreClockHz_;
  bool enabled_ = false;
  bool tickInt_ = false;
  bool coreClock_ = false;  // CLKSOURCE
  bool countFlag_ = false;
  bool frozen_ = false;
  bool pending_ = false;
  std::uint32_t reload_ = 0;
  std::uint32_t value_ = 0;  // the counter at baseNs_
  std::uint64_t baseNs_ = 0;
  std::uint64_t zerosSeen_ = 0;  // zero crossings since baseNs_ already accounted for
  std::uint64_t interrupts_ = 0;
};

}  // namespace sim
