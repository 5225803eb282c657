#include "ui/connection/live_update.h"

#include <chrono>
#include <shared_mutex>

#include "probe/dbg_dev.h"
#include "ui/views/changed_cells.h"

using std::chrono_literals::operator""ms;

namespace {

// Memory is read again only while the core runs, has stopped or is locked up: asleep or in reset
// it would not answer.
bool MemoryReadable(int state) { return state == kCoreRunning || state == kCoreLockedUp || state == kCoreHalted; }

}  // namespace

LiveUpdateWorker::LiveUpdateWorker(Host &host, AppContext &context, WindowState &state)
    : host_(host), context_(context), state_(state) {}

void LiveUpdateWorker::Start() {
  // The loop marks itself busy before each round, and the round looks at the flags after that.
  loop_.Start([this] {
    if (!host_.Enabled() || state_.liveUpdateSuspended) return 1000ms;
    Cycle();
    return 300ms;
  });
}

bool LiveUpdateWorker::Cycle() {
  const SessionFlags &flags = context_.Flags();
  const std::optional<WatchedRange> range = host_.Range();
  if (!range || range->length == 0) return false;
  // The probe link stays as it is until the cycle ends.
  std::shared_lock link(context_.LinkLifetime());
  if (state_.liveUpdateSuspended || !flags.connected) return false;
  state_.liveUpdateInCycle = true;
  struct Done {
    std::atomic<bool> &flag;
    ~Done() { flag = false; }
  } done{state_.liveUpdateInCycle};

  int state = host_.CoreState();
  host_.ShowCoreState(state);
  if (!MemoryReadable(state) || state_.liveUpdateSuspended) return false;
  scratch_.assign(range->length, 0);
  if (!host_.Read(*range, scratch_.data())) return false;
  state = host_.CoreState();
  host_.ShowCoreState(state);

  std::vector<std::uint32_t> changed;
  {
    std::lock_guard display(state_.displayLock);
    MemoryViewBuffer &buffer = *range->buffer;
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
