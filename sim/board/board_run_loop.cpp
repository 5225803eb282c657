// The board's own life: the run thread executing its running cores, the pacer that ends slices
// when something time-driven is due, resets and their phases, and the pause protocol that lets a
// debug access in.
#include <algorithm>

#include "common/hw_constants.h"
#include "sim/board/board_impl.h"

namespace sim {

// ---- Debug access ----

Board::Impl::Access::Access(Impl &impl) : impl_(impl), debugLock_(impl.debugMutex_) {
  impl_.pauseRequests_.fetch_add(1);
  // The run thread notices the request between slices; asking the running core to stop makes that
  // soon. The request is repeated until the lock is ours: a slice may begin just after a request
  // that found none running.
  for (unsigned spin = 0; !impl_.mutex_.try_lock(); ++spin) {
    impl_.StopExecuting();
    if (spin < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  impl_.Service(impl_.NowNs());
}

Board::Impl::Access::~Access() {
  impl_.Service(impl_.NowNs());
  impl_.pauseRequests_.fetch_sub(1);
  impl_.mutex_.unlock();
  impl_.cv_.notify_all();
}

void Board::Impl::StopExecuting() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  if (executingCore_) executingCore_->RequestStop();
}

// ---- Power and resets ----

void Board::Impl::PowerOn(bool hardwareFresh) {
  powered_ = true;
  linkUp_ = false;  // the debug port powers up with the next enter-debug
  intrusion_ = false;
  StartSystemReset(ResetCause::kPowerOn, hardwareFresh);
  nextTickNs_ = NowNs() + kTickNs;
}

void Board::Impl::PowerOff() {
  powered_ = false;
  linkUp_ = false;
  systemReset_ = false;
  systemResetPending_ = false;
  for (auto &core : cores_) core->EnterReset(ResetKind::kPowerOn);
}

bool Board::Impl::ResetHeld() const {
  return nrstLow_ || NowNs() < nrstPulseEndNs_ || options_.externalReset || externalResetFault_;
}

void Board::Impl::StartSystemReset(ResetCause cause, bool hardwareFresh) {
  const std::uint64_t now = NowNs();
  if (cause == ResetCause::kPowerOn) {
    if (!hardwareFresh) hardware_->PowerOnReset();
  } else {
    hardware_->SystemReset(cause);
  }
  // An option reload resets the debug domain as a power-on does (the debug registers' settings,
  // the debug port's power request); a JTAG link survives it, an SWD link does not.
  const bool debugDomain = cause == ResetCause::kPowerOn || cause == ResetCause::kOptionReload;
  const ResetKind kind = debugDomain ? ResetKind::kPowerOn : ResetKind::kSystem;
  if (cause == ResetCause::kOptionReload && !linkJtag_) linkUp_ = false;
  optionReloadPending_ = false;
  for (std::size_t i = 0; i < cores_.size(); ++i) {
    cores_[i]->EnterReset(kind);
    coreResetEndNs_[i] = 0;
    coreResetPending_[i] = false;
    bootHeld_[i] = false;
  }
  systemReset_ = true;
  systemResetPending_ = false;
  resetLockup_ = resetStuck_ = false;
  LatchResetFaults();
  resetEndNs_ = now + kResetNs;
  if (nrstPulseEndNs_ > now) resetEndNs_ = std::max(resetEndNs_, nrstPulseEndNs_ + kResetNs);
  lastRan_ = -1;
  ++resets_;
}

void Board::Impl::ApplyCpuProtection() {
  const std::uint64_t generation = hardware_->ProtectionGeneration();
  const int level = hardware_->ProtectionLevel();
  if (generation == cpuProtectionGeneration_ && intrusion_ == cpuProtectionIntrusion_ &&
      level == cpuProtectionLevel_) {
    return;
  }
  cpuProtectionGeneration_ = generation;
  cpuProtectionIntrusion_ = intrusion_;
  cpuProtectionLevel_ = level;
  for (std::size_t index = 0; index < cores_.size(); ++index) {
    Core *core = cores_[index].get();
    const std::uint32_t page = core->PageSize();
    for (const auto &[base, size] : hardware_->FlashWindows()) {
      // Runs of pages alike, one engine call each.
      std::uint32_t runStart = 0;
      bool runRead = true, runExecute = true;
      for (std::uint32_t offset = 0; offset <= size; offset += page) {
        const bool end = offset == size || size - offset < page;
        const bool read = !end && !hardware_->ReadBlocked(base + offset, page, int(index));
        const bool execute = !end && !hardware_->FetchBlocked(base + offset, page);
        if (offset != 0 && (end || read != runRead || execute != runExecute)) {
          core->SetMemoryAccess(base + runStart, offset - runStart, runRead, runExecute);
          runStart = offset;
        }
        if (end) break;
        runRead = read;
        runExecute = execute;
      }
    }
  }
}

bool Board::Impl::ResetInProgress() const {
  if (systemReset_) return true;
  for (std::uint64_t end : coreResetEndNs_) {
    if (end != 0) return true;
  }
  return false;
}

void Board::Impl::LatchResetFaults() {
  resetLockup_ = resetLockup_ || lockupAfterReset_ || lockupStuck_;
  resetStuck_ = resetStuck_ || lockupStuck_;
}

void Board::Impl::HoldReleased() { resetEndNs_ = std::max(resetEndNs_, NowNs() + kResetNs); }

bool Board::Impl::BootEnabled(std::size_t core) {
  if (model_->id != kBootGatedDevice || core != 1) return true;
  std::uint32_t cr4 = 0;
  return hardware_->SystemBus().Read(HW_0X495_PWR_CR4, 4, cr4, Initiator::kDebug) &&
         (cr4 & HW_0X495_PWR_CR4_C2BOOT) != 0;
}

void Board::Impl::LeaveCoreReset(std::size_t core) {
  if (!BootEnabled(core)) {
    bootHeld_[core] = true;  // CPU2 waits in reset for CPU1 to enable its boot
    return;
  }
  bootHeld_[core] = false;
  Core::LeaveOptions options;
  options.forceLockup = resetLockup_;
  options.stuck = resetStuck_;
  options.asleep = core > 0;  // a second core has no firmware of its own: it waits for the debugger
  cores_[core]->LeaveReset(hardware_->BootBase(), options);
}

void Board::Impl::InvalidateCode(std::uint32_t begin, std::uint32_t end) {
  for (auto &core : cores_) core->InvalidateCode(begin, end);
}

void Board::Impl::FlashChanged(std::uint32_t begin, std::uint32_t end) {
  for (auto &core : cores_) core->InvalidateCode(begin, end, /*atSliceEnd=*/true);
}

std::uint64_t Board::Impl::Service(std::uint64_t now) {
  if (!powered_ || cores_.empty()) return kNever;
  std::uint64_t next = kNever;
  bool ticking = false;
  // A service tick may ask for a reset (a watchdog): settle that in the same call.
  for (int round = 0; round < 2; ++round) {
    if (optionReloadPending_) {
      StartSystemReset(ResetCause::kOptionReload);
    } else if (systemResetPending_) {
      StartSystemReset(ResetCause::kSystem);
    }
    for (std::size_t i = 0; i < cores_.size(); ++i) {
      if (!coreResetPending_[i]) continue;
      coreResetPending_[i] = false;
      if (systemReset_) continue;
      if (!ResetInProgress()) resetLockup_ = resetStuck_ = false;
      LatchResetFaults();
      cores_[i]->EnterReset(ResetKind::kCore);
      coreResetEndNs_[i] = now + kResetNs;
      ++resets_;
    }
    if (systemReset_) {
      if (ResetHeld()) {
        if (nrstPulseEndNs_ > now) next = std::min(next, nrstPulseEndNs_);
      } else if (now >= resetEndNs_) {
        systemReset_ = false;
        for (std::size_t i = 0; i < cores_.size(); ++i) LeaveCoreReset(i);
      } else {
        next = std::min(next, resetEndNs_);
      }
    }
    if (!systemReset_) {
      for (std::size_t i = 0; i < cores_.size(); ++i) {
        if (coreResetEndNs_[i] != 0) {
          if (now >= coreResetEndNs_[i]) {
            coreResetEndNs_[i] = 0;
            LeaveCoreReset(i);
          } else {
            next = std::min(next, coreResetEndNs_[i]);
          }
        } else if (bootHeld_[i] && BootEnabled(i)) {
          LeaveCoreReset(i);
        }
      }
    }
    for (auto &core : cores_) next = std::min(next, core->Advance(now));
    ticking = hardware_->NeedsTicks();
    if (!ticking) {
      nextTickNs_ = now + kTickNs;
    } else if (now >= nextTickNs_) {
      hardware_->Tick();
      nextTickNs_ = now + kTickNs;
    }
    if (!systemResetPending_ && !optionReloadPending_) break;
  }
  return ticking ? std::min(next, nextTickNs_) : next;
}

// ---- The run thread ----

std::chrono::steady_clock::time_point Board::Impl::ToSteady(std::uint64_t boardNs) const {
  return start_ + std::chrono::nanoseconds(boardNs);
}

Core *Board::Impl::NextRunnable(int &runnable) {
  runnable = 0;
  Core *next = nullptr;
  const int count = static_cast<int>(cores_.size());
  for (int step = 1; step <= count; ++step) {
    int index = ((lastRan_ < 0 ? count - 1 : lastRan_) + step) % count;
    if (cores_[index]->State() != CoreState::kRunning) continue;
    ++runnable;
    if (!next) next = cores_[index].get();
  }
  return next;
}

void Board::Impl::RunLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (pauseRequests_.load() > 0) {
      cv_.wait(lock, [this] { return quit_ || pauseRequests_.load() == 0; });
      continue;
    }
    const std::uint64_t now = NowNs();
    std::uint64_t next = Service(now);
    int runnable = 0;
    Core *core = powered_ ? NextRunnable(runnable) : nullptr;
    if (!core) {
      if (next == kNever) {
        cv_.wait(lock);
      } else {
        cv_.wait_until(lock, ToSteady(next));
      }
      continue;
    }
    // Round-robin slices between running cores; and a running core can start something that
    // counts on time (a watchdog), which only a slice's end notices.
    next = std::min(next, now + (runnable > 1 ? kTickNs : kCheckNs));
    if (lastRan_ >= 0 && lastRan_ != core->Index()) {
      // Another core ran since: its stores into shared memory bypass this core's translations.
      for (const MemorySpec &memory : model_->memories) {
        if (memory.kind == RegionKind::kRam) core->InvalidateCode(memory.base, memory.base + memory.size);
      }
    }
    if (next != kNever) ArmPacer(next);
    ApplyCpuProtection();
    core->PrepareSlice();
    {
      std::lock_guard<std::mutex> stop(stopMutex_);
      executingCore_ = core;
    }
    runningCore_ = core;
    if (pauseRequests_.load() == 0) core->RunSlice();
    runningCore_ = nullptr;
    {
      std::lock_guard<std::mutex> stop(stopMutex_);
      executingCore_ = nullptr;
    }
    if (next != kNever) DisarmPacer();
    lastRan_ = core->Index();
  }
}

// ---- The pacer ----

void Board::Impl::ArmPacer(std::uint64_t deadlineNs) {
  {
    std::lock_guard<std::mutex> lock(pacerMutex_);
    pacerArmed_ = true;
    pacerDeadlineNs_ = deadlineNs;
  }
  pacerCv_.notify_one();
}

void Board::Impl::DisarmPacer() {
  std::lock_guard<std::mutex> lock(pacerMutex_);
  pacerArmed_ = false;
}

void Board::Impl::PacerLoop() {
  std::unique_lock<std::mutex> lock(pacerMutex_);
  while (!pacerQuit_) {
    if (!pacerArmed_) {
      pacerCv_.wait(lock);
      continue;
    }
    auto deadline = ToSteady(pacerDeadlineNs_);
    if (std::chrono::steady_clock::now() < deadline) {
      pacerCv_.wait_until(lock, deadline);
      continue;
    }
    // Due: end the slice, and ask again until the run thread takes note (a slice may begin just
    // after a request that found none running).
    lock.unlock();
    StopExecuting();
    lock.lock();
    pacerCv_.wait_for(lock, std::chrono::microseconds(200), [this] { return pacerQuit_ || !pacerArmed_; });
  }
}

}  // namespace sim
