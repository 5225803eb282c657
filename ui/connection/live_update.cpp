/*
 * Repeats a read of the watched rows on a thread of its own: Run checks the host's switch and the
 * pause flag, calls Cycle and rests 300 ms. Cycle reads into scratch_ before it takes the display
 * lock, then copies what differs into the view's buffer and posts the offsets. Sleep and Wake
 * share woken_ under sleepMutex_, so a wake sent during a cycle is kept for the next rest.
 */
#include "ui/connection/live_update.h"

#include <chrono>

#include "ui/views/changed_cells.h"

namespace {

// A core in any other state, such as "Sleeping", ends the cycle before memory is read.
bool Shows(const std::string &state) { return state == "Running" || state == "Lockup" || state == "Halted"; }

}  // namespace

LiveUpdateWorker::LiveUpdateWorker(Host &host, AppContext &context) : host_(host), context_(context) {}

LiveUpdateWorker::~LiveUpdateWorker() { Stop(); }

void LiveUpdateWorker::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void LiveUpdateWorker::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  Wake();
  thread_.join();
  context_.Flags().liveUpdateIdle = true;
}

void LiveUpdateWorker::Wake() {
  {
    std::lock_guard lock(sleepMutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void LiveUpdateWorker::Sleep(std::stop_token &stop, int ms) {
  std::unique_lock lock(sleepMutex_);
  wake_.wait_for(lock, stop, std::chrono::milliseconds(ms), [&] { return woken_; });
  // Used up here: a Wake sent before the wait ends it at once, and without this reset each later
  // rest would end at once too.
  woken_ = false;
}

bool LiveUpdateWorker::Cycle() {
  SharedFlags &flags = context_.Flags();
  const std::optional<WatchedRange> range = host_.Range();
  if (!range || range->length == 0) return false;
  // The probe link stays as it is until the cycle ends.
  std::shared_lock link(context_.LinkLifetime());
  if (flags.liveUpdateSuspended || !flags.connected) return false;
  flags.liveUpdateInCycle = true;
  // Clears the in-cycle flag on every way out, and before the link lock is released, as it is
  // declared after that lock.
  struct Done {
    std::atomic<bool> &flag;
    ~Done() { flag = false; }
  } done{flags.liveUpdateInCycle};

  std::string state = host_.CoreStateName();
  host_.ShowCoreState(state);
  if (!Shows(state) || flags.liveUpdateSuspended) return false;
  scratch_.assign(range->length, 0);
  if (!host_.Read(*range, scratch_.data())) return false;
  state = host_.CoreStateName();
  host_.ShowCoreState(state);

  std::vector<std::uint32_t> changed;
  {
    std::lock_guard display(context_.DisplayLock());
    MemoryViewBuffer &buffer = *range->buffer;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits
    // and pass the check.
    if (buffer.generation != range->generation ||
        std::uint64_t(range->offset) + range->length > buffer.bytes.size()) {
      return true;  // the view was rebuilt meanwhile
    }
    changed = CopyChangedCells(scratch_.data(), buffer.bytes.data() + range->offset, range->length, range->offset,
                               range->width);
  }
  if (!changed.empty()) host_.CellsChanged(range->generation, std::move(changed));
  return true;
}

void LiveUpdateWorker::Run(std::stop_token stop) {
  SharedFlags &flags = context_.Flags();
  while (!stop.stop_requested()) {
    // Busy first, then the flags: a pause either sees the worker busy or is seen by it.
    flags.liveUpdateIdle = false;
    if (!host_.Enabled() || flags.liveUpdateSuspended) {
      flags.liveUpdateIdle = true;
      Sleep(stop, 1000);
      continue;
    }
    Cycle();
    flags.liveUpdateIdle = true;
    Sleep(stop, 300);
  }
  flags.liveUpdateIdle = true;
}
