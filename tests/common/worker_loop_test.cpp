// The workers' thread: rounds, sleeps that a wake or a stop ends, and the idle report a pause
// relies on.
#include "common/worker_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerLoop, AWakeEndsTheSleepAndAStopEndsTheThread) {
  std::atomic<int> rounds{0};
  WorkerLoop loop;
  EXPECT_FALSE(loop.Started());
  auto round = [&] {
    ++rounds;
    return WorkerLoop::kUntilWoken;
  };
  loop.Start(round);
  loop.Start(round);  // already running: no second thread
  ASSERT_TRUE(WaitFor([&] { return rounds == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rounds, 1) << "it sleeps until woken";
  loop.Wake();
  ASSERT_TRUE(WaitFor([&] { return rounds == 2; }));
  loop.Stop();  // ends a sleep without an end
  EXPECT_FALSE(loop.Started());
  EXPECT_TRUE(loop.Idle());

  // A long pause is cut short by the stop as well, and a stopped loop starts anew.
  loop.Start([&] {
    ++rounds;
    return std::chrono::milliseconds(std::chrono::hours(1));
  });
  ASSERT_TRUE(WaitFor([&] { return rounds == 3; }));
  loop.Stop();
  EXPECT_EQ(rounds, 3);
}

TEST(WorkerLoop, ARoundBegunAfterAPauseSawIdleSeesThePause) {
  std::atomic<bool> paused{false};
  std::atomic<bool> inRound{false};
  std::atomic<int> worked{0};
  WorkerLoop loop;
  loop.Start([&] {
    if (paused) return 1ms;
    inRound = true;
    std::this_thread::sleep_for(2ms);  // the target in use
    ++worked;
    inRound = false;
    return 0ms;
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(WaitFor([&] { return worked > i; }));
    paused = true;
    ASSERT_TRUE(WaitFor([&] { return loop.Idle(); }));
    EXPECT_FALSE(inRound) << "idle reported in the middle of a round";
    const int before = worked;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(worked, before) << "a round worked after the pause was seen";
    paused = false;
  }
  loop.Stop();
}

}  // namespace
