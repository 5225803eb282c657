/*
 * Derives a down-counter from elapsed time instead of ticking it: value_ is the count at baseNs_,
 * and later counts follow from the ticks since then. Advance turns zero crossings not yet
 * accounted for into COUNTFLAG and a pending interrupt. Changes to the clock, reload value or
 * running state call Advance, then Rebase, and only then store the new setting, so that past time
 * is counted under the old one. Times passed in must not go backwards.
 */
#include "sim/board/core_systick.h"

#include "common/hw_constants.h"

namespace sim {

namespace {
constexpr std::uint32_t kCounterMask = 0x00FFFFFFu;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000u;
}  // namespace

SysTick::SysTick(std::uint32_t coreClockHz) : coreClockHz_(coreClockHz ? coreClockHz : 1) {}

void SysTick::Reset(std::uint64_t nowNs) {
  // interrupts_ is left alone, since a sleeping core detects a wake-up by a change in that count.
  enabled_ = tickInt_ = coreClock_ = countFlag_ = pending_ = false;
  reload_ = value_ = 0;
  baseNs_ = nowNs;
  zerosSeen_ = 0;
  // frozen_ follows the core's halt state, which the core sets again after a reset.
}

std::uint64_t SysTick::TickHz() const {
  std::uint64_t hz = coreClock_ ? coreClockHz_ : coreClockHz_ / 8;
  // Other methods divide by this, and a core clock below 8 Hz would make the reference 0.
  return hz ? hz : 1;
}

std::uint64_t SysTick::TicksSinceBase(std::uint64_t nowNs) const {
  if (!Counting() || nowNs <= baseNs_) return 0;
  // In 64 bits the product would overflow after about 184 s at 100 MHz.
  unsigned __int128 ticks = static_cast<unsigned __int128>(nowNs - baseNs_) * TickHz() / kNsPerSecond;
  return static_cast<std::uint64_t>(ticks);
}

// The counter counts value_ down to zero, reloads with reload_ on the next tick and counts on:
// a period of reload_ + 1 ticks. A reload value of 0 stops it at zero.
std::uint32_t SysTick::ValueAt(std::uint64_t ticks) const {
  if (ticks <= value_) return value_ - static_cast<std::uint32_t>(ticks);
  if (reload_ == 0) return 0;
  std::uint64_t period = std::uint64_t{reload_} + 1;
  // With value_ 2 and reload_ 3, ticks 0 to 7 read 2, 1, 0, 3, 2, 1, 0, 3.
  std::uint64_t intoPeriod = (ticks - value_ - 1) % period;
  return reload_ - static_cast<std::uint32_t>(intoPeriod);
}

std::uint64_t SysTick::FirstZeroTick() const {
  if (value_ != 0) return value_;
  if (reload_ == 0) return kNever;
  // From zero, one tick loads reload_ and reload_ more count it down.
  return std::uint64_t{reload_} + 1;
}

std::uint64_t SysTick::ZerosUpTo(std::uint64_t ticks) const {
  std::uint64_t first = FirstZeroTick();
  if (first == kNever || ticks < first) return 0;
  if (reload_ == 0) return 1;
  return 1 + (ticks - first) / (std::uint64_t{reload_} + 1);
}

bool SysTick::Advance(std::uint64_t nowNs) {
  if (!Counting()) return false;
  std::uint64_t zeros = ZerosUpTo(TicksSinceBase(nowNs));
  if (zeros == zerosSeen_) return false;
  zerosSeen_ = zeros;
  countFlag_ = true;
  if (!tickInt_) return false;
  pending_ = true;
  // Several crossings since the last call add one interrupt, not one each.
  ++interrupts_;
  return true;
}

std::uint64_t SysTick::NextInterruptNs(std::uint64_t nowNs) {
  Advance(nowNs);
  if (!Counting() || !tickInt_) return kNever;
  std::uint64_t first = FirstZeroTick();
  if (first == kNever) return kNever;
  std::uint64_t next;
  if (zerosSeen_ == 0) {
    next = first;
  } else if (reload_ == 0) {
    return kNever;
  } else {
    // The crossings already seen are skipped: first 2, reload_ 3 and one seen give tick 6.
    next = first + zerosSeen_ * (std::uint64_t{reload_} + 1);
  }
  // Rounds up, so that the tick has happened by the returned time: at 168 MHz tick 1 falls at 5.95
  // ns and gives 6, as 5 would still count 0 ticks.
  unsigned __int128 ns = (static_cast<unsigned __int128>(next) * kNsPerSecond + TickHz() - 1) / TickHz();
  std::uint64_t at = baseNs_ + static_cast<std::uint64_t>(ns);
  return at > nowNs ? at : nowNs;
}

void SysTick::Rebase(std::uint64_t nowNs) {
  if (Counting()) {
    std::uint64_t ticks = TicksSinceBase(nowNs);
    value_ = ValueAt(ticks);
    // Keep the fraction of the current tick, so that frequent register reads do not slow the count.
    unsigned __int128 consumed = static_cast<unsigned __int128>(ticks) * kNsPerSecond / TickHz();
    baseNs_ += static_cast<std::uint64_t>(consumed);
  } else {
    baseNs_ = nowNs;
  }
  // Crossings are now counted from the new base; the callers run Advance first, or those before it
  // would be lost.
  zerosSeen_ = 0;
}

std::uint32_t SysTick::PeekCsr(std::uint64_t nowNs) {
  Advance(nowNs);
  return (enabled_ ? HW_SYST_CSR_ENABLE : 0u) | (tickInt_ ? HW_SYST_CSR_TICKINT : 0u) |
         (coreClock_ ? HW_SYST_CSR_CLKSOURCE : 0u) | (countFlag_ ? HW_SYST_CSR_COUNTFLAG : 0u);
}

std::uint32_t SysTick::ReadCsr(std::uint64_t nowNs) {
  // The flag is cleared after it is sampled, so this read still reports it.
  std::uint32_t value = PeekCsr(nowNs);
  countFlag_ = false;
  return value;
}

void SysTick::WriteCsr(std::uint64_t nowNs, std::uint32_t value) {
  Advance(nowNs);
  Rebase(nowNs);
  enabled_ = (value & HW_SYST_CSR_ENABLE) != 0;
  tickInt_ = (value & HW_SYST_CSR_TICKINT) != 0;
  coreClock_ = (value & HW_SYST_CSR_CLKSOURCE) != 0;
  baseNs_ = Counting() ? baseNs_ : nowNs;
}

void SysTick::WriteRvr(std::uint64_t nowNs, std::uint32_t value) {
  Advance(nowNs);
  Rebase(nowNs);
  reload_ = value & kCounterMask;
}

std::uint32_t SysTick::ReadCvr(std::uint64_t nowNs) {
  Advance(nowNs);
  return ValueAt(TicksSinceBase(nowNs));
}

void SysTick::WriteCvr(std::uint64_t nowNs) {
  // A crossing before the write still makes its interrupt pending; the write itself raises none.
  Advance(nowNs);
  value_ = 0;
  baseNs_ = nowNs;
  zerosSeen_ = 0;
  countFlag_ = false;
}

std::uint32_t SysTick::ReadCalib() const {
  // TENMS: reference ticks in 10 ms; the reference is exact, so SKEW and NOREF are clear.
  std::uint32_t tenMs = coreClockHz_ / 8 / 100;
  return tenMs ? (tenMs - 1) & kCounterMask : 0;
}

void SysTick::SetFrozen(std::uint64_t nowNs, bool frozen) {
  if (frozen == frozen_) return;
  Advance(nowNs);
  Rebase(nowNs);
  // Changed only after Rebase, which would otherwise see the counter as stopped and drop the time
  // it ran.
  frozen_ = frozen;
  baseNs_ = nowNs;
}

}  // namespace sim
