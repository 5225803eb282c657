/*
 * Runs the independent and window watchdogs on board time moved by Tick and counts the resets they
 * request. An expiry only raises a counter in the fake services, so a test that needs a stopped
 * watchdog calls SystemReset itself. The helpers write the same key sequences as firmware and the
 * debugging program do. Tick lengths are chosen just below and just above a timeout, which makes
 * the expected counts depend on the order and size of the ticks.
 */
#include <gtest/gtest.h>

#include "common/hw_constants.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kSecond = 1000 * kMs;

class WatchdogTest : public ::testing::Test {
 protected:
  explicit WatchdogTest(std::uint16_t device = 0x413) : board(device) {}
  // Every key goes through the same register, and the value alone decides between refresh, access
  // and start.
  void Key(std::uint32_t key, std::uint32_t base = HW_IWDG_BASE) { ASSERT_TRUE(board.Write(base + HW_IWDG_KR, key)); }
  // What the program writes in every wait loop.
  void KeepAlive() {
    Key(HW_IWDG_KEY_REFRESH);
    Key(HW_IWDG_KEY_ACCESS);
    ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_PR, 7));
    ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CFR, 0x1FF));
    ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CR, 0x7F));
  }
  // Starts the independent watchdog with a timeout of rlr steps of 4 << pr LSI cycles.
  void Start(std::uint32_t pr, std::uint32_t rlr) {
    // Without the access key the two writes below would be ignored and the watchdog would run with
    // its earlier timeout.
    Key(HW_IWDG_KEY_ACCESS);
    ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_PR, pr));
    ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_RLR, rlr));
    Key(HW_IWDG_KEY_START);
  }
  TestBoard board;
};

TEST_F(WatchdogTest, StartedWatchdogResetsTheBoardWhenNotRefreshed) {
  EXPECT_FALSE(board.hardware.NeedsTicks());
  board.Tick(60 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 0) << "never started";

  Start(0, 99);  // 99 steps of 4 / 32 kHz: 12.4 ms
  EXPECT_TRUE(board.hardware.NeedsTicks());
  // 12 ms is just short of the 12.4 ms timeout and the next tick takes it past.
  board.Tick(12 * kMs);
  EXPECT_EQ(board.services.resetRequests, 0);
  board.Tick(1 * kMs);
  EXPECT_EQ(board.services.resetRequests, 1);
  board.Tick(100 * kMs);
  EXPECT_EQ(board.services.resetRequests, 1) << "one request per expiry";

  board.hardware.SystemReset();
  EXPECT_FALSE(board.hardware.NeedsTicks()) << "a system reset stops it";
  board.Tick(1 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 1);
}

TEST_F(WatchdogTest, RefreshAndTheProgramsKeepAliveHoldItOff) {
  Start(0, 99);
  // 100 ms in all, about eight timeouts, with each tick 2.4 ms short of one.
  for (int i = 0; i < 10; ++i) {
    board.Tick(10 * kMs);
    Key(HW_IWDG_KEY_REFRESH);
  }
  EXPECT_EQ(board.services.resetRequests, 0);

  // The program's writes set the slowest prescaler: about 32 s at the reload value 0xFFF.
  Start(0, 0xFFF);
  // Leaves the reload value alone, so the 0xFFF set above still counts. PR 7 divides by 256 here:
  // 4096 * 256 / 32 kHz is 32.8 s, which lies between the 32 s tick and the extra second.
  KeepAlive();
  board.Tick(32 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 0);
  KeepAlive();
  board.Tick(32 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 0);
  board.Tick(1 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 1);
}

TEST_F(WatchdogTest, PrescalerAndReloadNeedTheAccessKey) {
  // The write is accepted on the bus but has no effect, which is why the value is read back.
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_PR, 5));
  EXPECT_EQ(board.Read(HW_IWDG_BASE + HW_IWDG_PR), 0u);
  Key(HW_IWDG_KEY_ACCESS);
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_RLR, 0x123));
  EXPECT_EQ(board.Read(HW_IWDG_BASE + HW_IWDG_RLR), 0x123u);
  Key(0x1234);  // any other key locks again
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_RLR, 0x456));
  EXPECT_EQ(board.Read(HW_IWDG_BASE + HW_IWDG_RLR), 0x123u);
}

TEST_F(WatchdogTest, FreezeBitStopsItWhileTheCoreIsHalted) {
  Start(0, 99);
  board.services.halted = true;
  board.Tick(50 * kMs);
  EXPECT_EQ(board.services.resetRequests, 1) << "without the freeze bit it runs on";

  board.hardware.SystemReset();
  // Adds to the bits already set and comes after the reset, before the watchdog is started again.
  ASSERT_TRUE(board.Write(HW_DBGMCU_APB1_FZ, board.Read(HW_DBGMCU_APB1_FZ) | 0x1800));
  Start(0, 99);
  for (int i = 0; i < 100; ++i) board.Tick(1 * kMs);
  EXPECT_EQ(board.services.resetRequests, 1) << "frozen while halted";
  board.services.halted = false;
  // 13 ms of running are just enough for the whole 12.4 ms timeout, so the 100 halted milliseconds
  // neither expired it nor counted double.
  for (int i = 0; i < 13; ++i) board.Tick(1 * kMs);
  EXPECT_EQ(board.services.resetRequests, 2) << "runs again once the core runs";
}

TEST_F(WatchdogTest, ExpireWatchdogActsOnlyOnAStartedWatchdog) {
  board.hardware.ExpireWatchdog();
  EXPECT_EQ(board.services.resetRequests, 0);
  // The longest timeout and no tick, so the request can come only from ExpireWatchdog.
  Start(7, 0xFFF);
  board.hardware.ExpireWatchdog();
  EXPECT_EQ(board.services.resetRequests, 1);
}

TEST_F(WatchdogTest, WindowWatchdogStartsOnlyWhenFirmwareArmsIt) {
  // Its CR value has the counter bits but not WDGA, so the counter is set without being started.
  KeepAlive();
  board.Tick(10 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 0) << "the program's writes do not arm it";
  EXPECT_FALSE(board.hardware.NeedsTicks());

  // Armed with T = 0x7F and the largest prescaler: 64 steps of 32768 cycles at 25 MHz, 84 ms.
  ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CFR, 0x1FF));
  ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CR, HW_WWDG_CR_WDGA | 0x7F));
  EXPECT_EQ(board.Read(HW_WWDG_BASE + HW_WWDG_CR), HW_WWDG_CR_WDGA | 0x7F);
  board.Tick(50 * kMs);
  // A step takes 32768 / 25 MHz = 1.31 ms, so about 38 of the 64 steps are gone by now.
  EXPECT_LT(board.Read(HW_WWDG_BASE + HW_WWDG_CR) & 0x7F, 0x7Fu) << "counting down";
  // Writing CR without WDGA cannot disarm a running window watchdog; it only reloads the counter.
  // From here 50 ms stay below the 84 ms timeout and 90 ms exceed it.
  KeepAlive();  // reloads inside the widest window
  board.Tick(50 * kMs);
  EXPECT_EQ(board.services.resetRequests, 0);
  board.Tick(40 * kMs);
  EXPECT_EQ(board.services.resetRequests, 1);
}

TEST_F(WatchdogTest, WindowWatchdogRefreshedTooEarlyResets) {
  ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CFR, 0x180 | 0x50));  // window 0x50
  ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CR, HW_WWDG_CR_WDGA | 0x7F));
  // The counter is still at 0x7F, above the window of 0x50, so this reload requests a reset at
  // once, with no tick needed.
  ASSERT_TRUE(board.Write(HW_WWDG_BASE + HW_WWDG_CR, 0x7F));
  EXPECT_EQ(board.services.resetRequests, 1);
}

class WindowedWatchdogTest : public WatchdogTest {
 protected:
  WindowedWatchdogTest() : WatchdogTest(0x495) {}
};

TEST_F(WindowedWatchdogTest, RefreshAboveTheWindowResetsAndTheProgramsWritesDoNot) {
  Start(0, 99);
  Key(HW_IWDG_KEY_ACCESS);
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_WINR, 50));
  // The refresh comes without a tick, so the counter is still at its start value when it is
  // compared with the window.
  Key(HW_IWDG_KEY_REFRESH);
  EXPECT_EQ(board.services.resetRequests, 1) << "counter 99 is above the window";

  board.hardware.SystemReset();
  Start(0, 99);
  // The program's sequence for this device widens the window before the counter can be above it.
  Key(HW_IWDG_KEY_REFRESH);
  // The prescaler, reload and window writes all need this key. The closing refresh then reloads
  // the counter from 0xFFF under an equally wide window, and 30 s stay inside the 32.8 s timeout.
  Key(HW_IWDG_KEY_ACCESS);
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_PR, 7));
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_RLR, 0xFFF));
  ASSERT_TRUE(board.Write(HW_IWDG_BASE + HW_IWDG_WINR, 0xFFF));
  Key(HW_IWDG_KEY_REFRESH);
  board.Tick(30 * kSecond);
  EXPECT_EQ(board.services.resetRequests, 1);
}

TEST(OrvikWatchdogTest, BothIndependentWatchdogsCountAndTheRefreshReachesBoth) {
  TestBoard board(0x450);
  for (std::uint32_t base : {HW_IWDG1_BASE_0X450, HW_IWDG2_BASE_0X450}) {
    ASSERT_TRUE(board.Write(base + HW_IWDG_KR, HW_IWDG_KEY_ACCESS));
    // The reload register is left at its reset value, which together with this divider gives the
    // 32 s.
    ASSERT_TRUE(board.Write(base + HW_IWDG_PR, 6));  // about 32 s
    ASSERT_TRUE(board.Write(base + HW_IWDG_KR, HW_IWDG_KEY_START));
  }
  // 100 s in total with 20 s between refreshes, so a watchdog that missed its refresh would expire
  // in the second round.
  for (int i = 0; i < 5; ++i) {
    board.Tick(20 * kSecond);
    for (std::uint32_t base : {HW_IWDG1_BASE_0X450, HW_IWDG2_BASE_0X450}) {
      ASSERT_TRUE(board.Write(base + HW_IWDG_KR, HW_IWDG_KEY_REFRESH));
      ASSERT_TRUE(board.Write(base + HW_IWDG_KR, HW_IWDG_KEY_ACCESS));
      ASSERT_TRUE(board.Write(base + HW_IWDG_PR, 6));
    }
  }
  EXPECT_EQ(board.services.resetRequests, 0);
  board.Tick(40 * kSecond);
  // One request from each of the two, which shows that both were really counting during the loop
  // above.
  EXPECT_EQ(board.services.resetRequests, 2);
}

}  // namespace
}  // namespace sim
