#include "sim/board/hw_watchdog.h"

#include "common/hw_constants.h"

namespace sim {

std::uint64_t WatchdogClock::Elapsed() {
  const std::uint64_t now = services_.NowNs();
  const std::uint64_t elapsed = now > last_ ? now - last_ : 0;
  last_ = now;
  if (debugUnit_ && debugUnit_->Freezes(freezeBit_) && services_.CoreHalted(0)) return 0;
  return elapsed;
}

// ---- Independent watchdog -----------------------------------------------------------------

IndependentWatchdog::IndependentWatchdog(BoardServices &services, const DebugUnit *debugUnit, bool hasWindow)
    : clock_(services, debugUnit, HW_DBGMCU_FZ_IWDG), hasWindow_(hasWindow) {}

void IndependentWatchdog::Reset() {
  started_ = expired_ = unlocked_ = false;
  pr_ = 0;
  rlr_ = winr_ = counter_ = 0xFFF;
  sinceStepNs_ = 0;
}

// The prescaler divides the LSI by 4 << PR, at most by 256.
std::uint64_t IndependentWatchdog::TickNs() const { return kLsiTickNs * (4ull << (pr_ < 6 ? pr_ : 6)); }

void IndependentWatchdog::RunOut() {
  expired_ = true;
  counter_ = 0;
  clock_.Services().RequestSystemReset();
}

// The board resets when the counter reaches 0.
void IndependentWatchdog::Update() {
  const std::uint64_t elapsed = clock_.Elapsed();
  if (!Running()) return;
  const std::uint64_t total = sinceStepNs_ + elapsed;
  const std::uint64_t steps = total / TickNs();
  sinceStepNs_ = total % TickNs();
  if (steps >= counter_) {
    RunOut();
  } else {
    counter_ -= std::uint32_t(steps);
  }
}

void IndependentWatchdog::Expire() {
  Update();
  if (Running()) RunOut();
}

std::uint32_t IndependentWatchdog::ReadRegister(std::uint32_t offset, Initiator) {
  Update();
  switch (offset) {
    case HW_IWDG_PR: return pr_;
    case HW_IWDG_RLR: return rlr_;
    case HW_IWDG_WINR: return hasWindow_ ? winr_ : 0;
    default: return 0;  // KR is write-only; SR: updates take effect at once
  }
}

void IndependentWatchdog::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  if (expired_) return;
  switch (offset) {
    case HW_IWDG_KR: {
      if ((lanes & 0xFFFF) != 0xFFFF) return;  // a key is written as a whole half-word at least
      const std::uint32_t key = value & 0xFFFF;
      if (key == HW_IWDG_KEY_START) {
        if (!started_) {
          started_ = true;
          counter_ = rlr_;
          sinceStepNs_ = 0;
        }
        unlocked_ = false;
      } else if (key == HW_IWDG_KEY_REFRESH) {
        // Refreshing while the counter is still above the window is too early.
        if (started_ && hasWindow_ && winr_ < 0xFFF && Counter() > winr_) {
          RunOut();
          return;
        }
        if (started_) counter_ = rlr_;
        unlocked_ = false;
      } else {
        unlocked_ = key == HW_IWDG_KEY_ACCESS;
      }
      return;
    }
    case HW_IWDG_PR:
      if (unlocked_) pr_ = Merge(pr_, value, lanes) & 0x7;
      return;
    case HW_IWDG_RLR:
      if (unlocked_) rlr_ = Merge(rlr_, value, lanes) & 0xFFF;
      return;
    case HW_IWDG_WINR:
      // A new window also reloads a running counter.
      if (hasWindow_ && unlocked_) {
        winr_ = Merge(winr_, value, lanes) & 0xFFF;
        if (started_) counter_ = rlr_;
      }
      return;
    default: return;
  }
}

// ---- Window watchdog ----------------------------------------------------------------------

namespace {
constexpr std::uint32_t kCounterMask = 0x7F;
constexpr std::uint32_t kT6 = 0x40;
constexpr std::uint32_t kCfrWindow = 0x7F;
constexpr std::uint32_t kCfrBits = 0x3FF;  // W 6:0, WDGTB 8:7, EWI 9
}  // namespace

WindowWatchdog::WindowWatchdog(BoardServices &services, const DebugUnit *debugUnit)
    : clock_(services, debugUnit, HW_DBGMCU_FZ_WWDG) {}

void WindowWatchdog::Reset() {
  active_ = expired_ = false;
  loaded_ = kCounterMask;
  cfr_ = kCfrWindow;
  runNs_ = 0;
}

// The counter steps every 4096 << WDGTB cycles of its clock, the core clock here.
std::uint64_t WindowWatchdog::TickNs() const {
  const std::uint64_t hz = clock_.Services().CoreClockHz() ? clock_.Services().CoreClockHz() : 1;
  return ((4096ull << ((cfr_ >> 7) & 3)) * 1'000'000'000ull + hz - 1) / hz;
}

std::uint32_t WindowWatchdog::Counter() const {
  if (!active_) return loaded_;
  const std::uint64_t steps = runNs_ / TickNs();
  return steps >= loaded_ ? 0 : std::uint32_t(loaded_ - steps);
}

void WindowWatchdog::RunOut() {
  expired_ = true;
  clock_.Services().RequestSystemReset();
}

void WindowWatchdog::Update() {
  const std::uint64_t elapsed = clock_.Elapsed();
  if (!Running()) return;
  runNs_ += elapsed;
  if ((Counter() & kT6) == 0) RunOut();
}

std::uint32_t WindowWatchdog::ReadRegister(std::uint32_t offset, Initiator) {
  Update();
  switch (offset) {
    case HW_WWDG_CR: return (active_ ? HW_WWDG_CR_WDGA : 0) | Counter();
    case HW_WWDG_CFR: return cfr_;
    default: return 0;
  }
}

void WindowWatchdog::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  if (expired_) return;
  if (offset == HW_WWDG_CFR) {
    // Keep the count so far when the prescaler changes.
    loaded_ = Counter();
    runNs_ = 0;
    cfr_ = Merge(cfr_, value, lanes) & kCfrBits;
    return;
  }
  if (offset != HW_WWDG_CR || (lanes & 0xFF) == 0) return;
  const std::uint32_t t = value & kCounterMask;
  // A running watchdog may be reloaded only inside its window, and never with T6 clear.
  if (active_ && Counter() > (cfr_ & kCfrWindow)) {
    RunOut();
    return;
  }
  if ((value & HW_WWDG_CR_WDGA) != 0) active_ = true;
  loaded_ = t;
  runNs_ = 0;
  if (active_ && (t & kT6) == 0) RunOut();
}

}  // namespace sim
