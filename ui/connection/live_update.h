// The live-update worker: while its box is checked and no command holds the target, it shows the
// core's state and reads the visible rows of the memory view again, so that values the running
// program changes turn up (drawn red once). It never touches a widget: what it finds is posted.
//
// Pausing: the window sets liveUpdateSuspended and waits until the worker reports idle. The worker
// marks itself busy before it looks at the flag, so that one of the two always sees the other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/worker_loop.h"
#include "session/app_context.h"
#include "ui/window_state.h"

// The rows to read again: a part of one view buffer.
struct WatchedRange {
  MemoryViewBuffer *buffer = nullptr;
  std::uint64_t generation = 0;
  std::uint32_t address = 0;
  std::uint32_t offset = 0;  // in the buffer, a row start
  std::uint32_t length = 0;
  int width = 4;
};

class LiveUpdateWorker {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // The box is checked.
    virtual bool Enabled() = 0;
    // What to read now; nothing when there is no view to watch (not identified, another view, no
    // valid data, scrolled sideways, no rows). Reads only what the window published.
    virtual std::optional<WatchedRange> Range() = 0;
    // The core's state, read through the probe (kCoreStateUnknown when it cannot be read).
    virtual int CoreState() = 0;
    virtual void ShowCoreState(int state) = 0;
    virtual bool Read(const WatchedRange &range, std::uint8_t *into) = 0;
    // Cells copied into the buffer of that generation, by buffer offset.
    virtual void CellsChanged(std::uint64_t generation, std::vector<std::uint32_t> offsets) = 0;
  };

  LiveUpdateWorker(Host &host, AppContext &context, WindowState &state);
  ~LiveUpdateWorker() { Stop(); }
  LiveUpdateWorker(const LiveUpdateWorker &) = delete;
  LiveUpdateWorker &operator=(const LiveUpdateWorker &) = delete;

  void Start();
  bool Started() const { return loop_.Started(); }
  // Wakes the worker early (after a resume or a check of the box).
  void Wake() { loop_.Wake(); }
  void Stop() { loop_.Stop(); }
  // True while the worker does not use the target (or does not run).
  bool Idle() const { return loop_.Idle(); }

  // Runs one cycle at once, on the caller's thread; for tests. False when nothing was read.
  bool Cycle();

 private:
  Host &host_;
  AppContext &context_;
  WindowState &state_;
  std::vector<std::uint8_t> scratch_;
  WorkerLoop loop_;
};
