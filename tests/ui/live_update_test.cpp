// The live-update worker against a fake window: when a cycle reads, what it copies into the view
// buffer and reports, and how a pause stops its reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"
#include "session/app_context.h"
#include "session/core_state_name.h"
#include "ui/connection/live_update.h"

namespace {

using namespace std::chrono_literals;

// Drives a LiveUpdateWorker through a fake host whose target bytes, watched range, core state and
// read result the tests set by hand. The fixture joins host, context and window state to one
// worker. The tests call Cycle() on their own thread, except the last, which starts the worker's
// thread and pauses it. The host counts and records the worker's calls under its mutex, since they
// may come from that other thread; the public settings are unguarded and are set before the worker
// starts.
class FakeHost : public LiveUpdateWorker::Host {
 public:
  explicit FakeHost(WindowState &state) : state_(state) {}

  // What a read finds: the target's bytes at the buffer's offsets.
  std::vector<std::uint8_t> target;
  // Empty means that nothing is watched: the cycle then ends before the core state is asked for.
  std::optional<WatchedRange> range;
  int state = kCoreRunning;
  bool readSucceeds = true;
  // Runs after the bytes are copied out and with the mutex released, so a test can change the
  // window's state in mid-cycle.
  std::function<void()> duringRead;

  int Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int EnabledChecks() const {
    std::lock_guard lock(mutex_);
    return enabledChecks_;
  }
  int StateQueries() const {
    std::lock_guard lock(mutex_);
    return stateQueries_;
  }
  std::vector<std::string> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> Changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  bool InCycleWhileReading() const {
    std::lock_guard lock(mutex_);
    return inCycleWhileReading_;
  }

  bool Enabled() override {
    std::lock_guard lock(mutex_);
    ++enabledChecks_;
    return true;
  }
  std::optional<WatchedRange> Range() override { return range; }
  int CoreState() override {
    std::lock_guard lock(mutex_);
    ++stateQueries_;
    return state;
  }
  void ShowCoreState(int shown) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(CoreStateNameOf(shown));
  }
  bool Read(const WatchedRange &r, std::uint8_t *into) override {
    {
      std::lock_guard lock(mutex_);
      ++reads_;
      // Each read overwrites this, so after several cycles it tells of the last read only.
      inCycleWhileReading_ = state_.liveUpdateInCycle;
    }
    // The offset counts in the target but not in the destination: with offset 0x10 and length
    // 0x20, target[0x10..0x2F] lands in into[0..0x1F]. The copy is made even when the read is
    // going to report failure.
    std::copy(target.begin() + r.offset, target.begin() + r.offset + r.length, into);
    if (duringRead) duringRead();
    return readSucceeds;
  }
  void CellsChanged(std::uint64_t generation, std::vector<std::uint32_t> offsets) override {
    std::lock_guard lock(mutex_);
    changes_.emplace_back(generation, std::move(offsets));
  }

 private:
  WindowState &state_;
  mutable std::mutex mutex_;
  int reads_ = 0, enabledChecks_ = 0, stateQueries_ = 0;
  bool inCycleWhileReading_ = false;
  std::vector<std::string> shown_;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> changes_;
};

// A 64-byte view whose rows 2 and 3 (offsets 0x10..0x2F) are in sight, in 16-bit cells.
struct LiveUpdate : ::testing::Test {
  LiveUpdate() {
    buffer.bytes.assign(64, 0x11);
    buffer.base = 0x20000000;
    buffer.size = 64;
    buffer.generation = 3;
    // Target and view start out equal, so a cycle finds only the bytes a test changes afterwards.
    host.target = buffer.bytes;
    // The range carries the buffer's generation 3, and its address is the base plus the offset
    // 0x10. Its 0x20 bytes make sixteen cells of 2 bytes.
    host.range = WatchedRange{&buffer, 3, 0x20000010, 0x10, 0x20, 2};
    flags.connected = true;
  }
  template <typename Condition>
  static bool WaitFor(Condition condition) {
    // The deadline only keeps a failing test from hanging; a condition that comes true is noticed
    // at the next 1 ms poll.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // The order of these members matters: each is built from ones above it, and destruction in
  // reverse takes the worker away before the host, context and window state it was given.
  TempFolder folder;
  ScriptedUserInterface ui;
  cErrLog log;
  AppContext context{ui, AppPaths{folder.Path(), folder.Path()}, log};
  SessionFlags &flags = context.Flags();
  WindowState window{context.DisplayLock()};
  MemoryViewBuffer buffer;
  FakeHost host{window};
  LiveUpdateWorker worker{host, context, window};
};

TEST_F(LiveUpdate, NoCycleWithoutAConnectionARangeOrWhilePaused) {
  flags.connected = false;
  EXPECT_FALSE(worker.Cycle());
  flags.connected = true;
  window.liveUpdateSuspended = true;
  EXPECT_FALSE(worker.Cycle());
  window.liveUpdateSuspended = false;
  host.range.reset();
  EXPECT_FALSE(worker.Cycle());
  // The three refusals come before the core state is queried, so none of them costs an access to
  // the target.
  EXPECT_EQ(host.StateQueries(), 0);
  EXPECT_TRUE(host.Shown().empty());
  EXPECT_EQ(host.Reads(), 0);
}

TEST_F(LiveUpdate, ReadsOnlyWhileTheCoreRunsOrStands) {
  struct Case {
    int state;
    bool reads;
  };
  for (const Case &c : {Case{kCoreRunning, true}, Case{kCoreLockedUp, true}, Case{kCoreHalted, true},
                        Case{kCoreSleeping, false}, Case{kCoreInReset, false}, Case{kCoreStateUnknown, false}}) {
    host.state = c.state;
    // The counter runs on through all six cases, so each is judged by its difference.
    const int before = host.Reads();
    EXPECT_EQ(worker.Cycle(), c.reads) << c.state;
    EXPECT_EQ(host.Reads() - before, c.reads ? 1 : 0) << c.state;
    // The state is shown even in the cases where no read follows.
    EXPECT_EQ(host.Shown().back(), CoreStateNameOf(c.state));
    EXPECT_FALSE(window.liveUpdateInCycle) << c.state;
  }
  EXPECT_TRUE(host.InCycleWhileReading());  // the connection watch stands back meanwhile
}

TEST_F(LiveUpdate, CopiesTheChangedCellsAndReportsThem) {
  host.target[0x0F] = 0xA0;  // above the rows in sight
  host.target[0x11] = 0xA1;
  host.target[0x2F] = 0xA2;
  host.target[0x30] = 0xA3;  // below them
  ASSERT_TRUE(worker.Cycle());
  using Changes = std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>>;
  // The offsets name the start of the cell, not the changed byte: 0x11 lies in the cell at 0x10,
  // and 0x2F in the one at 0x2E.
  EXPECT_EQ(host.Changes(), (Changes{{3, {0x10, 0x2E}}}));
  std::vector<std::uint8_t> expected(64, 0x11);
  expected[0x11] = 0xA1;
  expected[0x2F] = 0xA2;
  EXPECT_EQ(buffer.bytes, expected);

  // Nothing new, nothing reported; a failed read copies nothing.
  ASSERT_TRUE(worker.Cycle());
  host.target[0x20] = 0xB0;
  host.readSucceeds = false;
  EXPECT_FALSE(worker.Cycle());
  // The one report is still that of the first cycle, although the failed read delivered the new
  // 0xB0.
  EXPECT_EQ(host.Changes().size(), 1u);
  EXPECT_EQ(buffer.bytes, expected);
}

TEST_F(LiveUpdate, NothingIsCopiedIntoReplacedBytes) {
  host.target[0x11] = 0xA1;
  host.duringRead = [this] {
    std::lock_guard lock(window.displayLock);
    ++buffer.generation;  // the window reads a new range meanwhile
  };
  // The buffer is at generation 4 by now while the range still says 3, so the bytes are dropped.
  // The cycle counts as done all the same, because the read itself succeeded.
  EXPECT_TRUE(worker.Cycle());
  EXPECT_TRUE(host.Changes().empty());
  EXPECT_EQ(buffer.bytes, std::vector<std::uint8_t>(64, 0x11));
}

TEST_F(LiveUpdate, APausedWorkerReadsNoMore) {
  host.target[0x11] = 0xA1;
  worker.Start();
  ASSERT_TRUE(worker.Started());
  ASSERT_TRUE(WaitFor([&] { return host.Reads() >= 1; }));

  // As the window pauses it: suspend, then wait until the worker says it stands still.
  window.liveUpdateSuspended = true;
  ASSERT_TRUE(WaitFor([&] { return worker.Idle(); }));
  // Taken only once the worker is idle, as a read under way at the moment of suspending may still
  // finish and be counted.
  const int reads = host.Reads();
  const int checks = host.EnabledChecks();
  // Woken again and again, it goes round its loop several times without a read.
  ASSERT_TRUE(WaitFor([&] {
    worker.Wake();
    return host.EnabledChecks() >= checks + 3;
  }));
  // Stopped before the comparisons, so that no other thread touches the view bytes while they are
  // looked at.
  worker.Stop();
  EXPECT_FALSE(worker.Started());
  EXPECT_TRUE(worker.Idle());
  EXPECT_EQ(host.Reads(), reads);
  EXPECT_EQ(buffer.bytes[0x11], 0xA1);  // what it read before the pause was copied
  EXPECT_EQ(host.Changes().front().second, (std::vector<std::uint32_t>{0x10}));
}

}  // namespace
