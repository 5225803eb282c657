// The on-demand reader against a fake window: what a request reads and where the bytes land, the
// reuse of a repeated read, failures that shrink the view, and requests that lose their buffer
// (cancelled, replaced, or waited for too briefly) while the read is under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/status_code.h"
#include "ui/views/on_demand_reader.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBase = 0x20000000;
constexpr std::uint32_t kSize = 0x1000;
constexpr auto kLongWait = std::chrono::milliseconds(20000);  // never reached unless the reader hangs

// What the target holds: a value of its address, never 0, so that untouched buffer bytes show.
std::uint8_t TargetByte(std::uint32_t address) { return static_cast<std::uint8_t>(0x80 | (address & 0x7F)); }

class FakeHost : public OnDemandReader::Host {
 public:
  struct ReadCall {
    std::uint32_t address, length;
    bool operator==(const ReadCall &) const = default;
  };

  // The next read fails with this status; a failing address when given.
  void FailNextRead(int status, std::optional<std::uint32_t> failing) {
    std::lock_guard lock(mutex_);
    failure_ = ReaderReadResult{status, failing.has_value(), failing.value_or(0)};
  }
  // The next read blocks until Release; Entered tells when it has started.
  void BlockNextRead() {
    std::lock_guard lock(mutex_);
    blockNext_ = true;
  }
  bool WaitEntered() { return enteredFuture_.wait_for(kLongWait) == std::future_status::ready; }
  void Release() {
    std::lock_guard lock(mutex_);
    if (!released_) release_.set_value();
    released_ = true;
  }
  void SetAlive(bool alive) {
    std::lock_guard lock(mutex_);
    alive_ = alive;
  }
  std::vector<ReadCall> Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::vector<std::uint32_t> Shrinks() const {
    std::lock_guard lock(mutex_);
    return shrinks_;
  }
  int Lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
  }
  int Tops() const {
    std::lock_guard lock(mutex_);
    return tops_;
  }

  bool ConnectionAlive() override {
    std::lock_guard lock(mutex_);
    return alive_;
  }
  ReaderReadResult Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into) override {
    bool block = false;
    ReaderReadResult result;
    {
      std::lock_guard lock(mutex_);
      reads_.push_back({address, length});
      block = std::exchange(blockNext_, false);
      result = std::exchange(failure_, ReaderReadResult{});
    }
    // The probe stops at the failing address: the bytes after it are not the target's.
    const std::uint32_t good = result.status == status::kOk ? length
                               : result.failingKnown && result.failingAddress >= address
                                   ? std::min(length, result.failingAddress - address)
                                   : 0;
    for (std::uint32_t i = 0; i < length; ++i) into[i] = i < good ? TargetByte(address + i) : 0xEE;
    if (block) {
      entered_.set_value();
      releasedFuture_.wait();
    }
    return result;
  }
  std::pair<std::uint64_t, std::uint64_t> VisibleRows() override { return {10, 13}; }
  void ConnectionLost() override {
    std::lock_guard lock(mutex_);
    ++lost_;
  }
  void ShrinkTo(std::uint32_t failingAddress) override {
    std::lock_guard lock(mutex_);
    shrinks_.push_back(failingAddress);
  }
  void ScrollToTop() override {
    std::lock_guard lock(mutex_);
    ++tops_;
  }

 private:
  mutable std::mutex mutex_;
  bool alive_ = true;
  bool blockNext_ = false;
  ReaderReadResult failure_;
  std::promise<void> entered_, release_;
  std::future<void> enteredFuture_ = entered_.get_future();
  std::shared_future<void> releasedFuture_ = release_.get_future().share();
  bool released_ = false;
  std::vector<ReadCall> reads_;
  std::vector<std::uint32_t> shrinks_;
  int lost_ = 0, tops_ = 0;
};

constexpr std::uint32_t kRows = (13 - 10 + 2) * 16;  // what a request reads with rows 10..13 in sight

struct OnDemandReaderTest : ::testing::Test {
  OnDemandReaderTest() {
    buffer.bytes.assign(kSize, 0);
    buffer.base = kBase;
    buffer.size = kSize;
    buffer.generation = 1;
  }
  ~OnDemandReaderTest() override { host.Release(); }  // a blocked read ends before the reader is joined

  std::optional<int> Request(std::uint32_t address) { return reader.Request(buffer, address, kLongWait); }
  std::vector<std::uint8_t> Bytes() {
    std::lock_guard lock(displayLock);
    return buffer.bytes;
  }
  // Whether buffer bytes [from, to) hold the target's bytes, and all others are still 0.
  ::testing::AssertionResult HoldsOnly(std::uint32_t from, std::uint32_t to) {
    const auto bytes = Bytes();
    for (std::uint32_t i = 0; i < kSize; ++i) {
      const std::uint8_t expected = i >= from && i < to ? TargetByte(kBase + i) : 0;
      if (bytes[i] != expected) {
        return ::testing::AssertionFailure() << "byte 0x" << std::hex << i << " is 0x" << int(bytes[i]);
      }
    }
    return ::testing::AssertionSuccess();
  }
  bool WaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!reader.Idle()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void ReplaceBuffer() {
    std::lock_guard lock(displayLock);
    ++buffer.generation;
  }

  FakeHost host;
  std::recursive_mutex displayLock;
  MemoryViewBuffer buffer;
  OnDemandReader reader{host, displayLock};
};

TEST_F(OnDemandReaderTest, ReadsTheVisibleRowsAndTwoMoreAtTheAddress) {
  EXPECT_FALSE(reader.Started());
  EXPECT_EQ(Request(kBase + 0x300), status::kOk);
  EXPECT_TRUE(reader.Started());
  EXPECT_EQ(host.Reads(), (std::vector<FakeHost::ReadCall>{{kBase + 0x300, kRows}}));
  EXPECT_TRUE(HoldsOnly(0x300, 0x300 + kRows));

  // Near the end the read stops at the buffer's end; past it nothing is read.
  EXPECT_EQ(Request(kBase + kSize - 0x28), status::kOk);
  EXPECT_EQ(host.Reads().back(), (FakeHost::ReadCall{kBase + kSize - 0x28, 0x28}));
  EXPECT_EQ(Request(kBase + kSize), status::kOk);
  EXPECT_EQ(Request(kBase - 1), status::kOk);
  EXPECT_EQ(host.Reads().size(), 2u);
  EXPECT_TRUE(reader.Idle());
}

TEST_F(OnDemandReaderTest, ARepeatedRequestReusesTheReadUntilTheStateIsReset) {
  host.FailNextRead(status::kNoTarget, std::nullopt);
  EXPECT_EQ(Request(kBase + 0x300), status::kNoTarget);
  EXPECT_EQ(Request(kBase + 0x300), status::kNoTarget);  // the same result, without a read
  EXPECT_EQ(host.Reads().size(), 1u);

  reader.ResetReadState();
  EXPECT_EQ(Request(kBase + 0x300), status::kOk);
  EXPECT_EQ(host.Reads().size(), 2u);
  EXPECT_EQ(Request(kBase + 0x300), status::kOk);
  EXPECT_EQ(host.Reads().size(), 2u);

  // New bytes at the same address are read again.
  ReplaceBuffer();
  EXPECT_EQ(Request(kBase + 0x300), status::kOk);
  EXPECT_EQ(host.Reads().size(), 3u);
}

TEST_F(OnDemandReaderTest, AFailureInsideTheReadShrinksTheViewOnce) {
  host.FailNextRead(status::kNoTarget, kBase + 0x320);
  EXPECT_EQ(Request(kBase + 0x300), status::kNoTarget);
  EXPECT_EQ(host.Shrinks(), (std::vector<std::uint32_t>{kBase + 0x320}));
  EXPECT_EQ(reader.FailingAddress(), kBase + 0x320);
  EXPECT_TRUE(HoldsOnly(0x300, 0x320));  // only what came before the failing address
  EXPECT_EQ(host.Tops(), 0);

  // A later failure further on shrinks nothing more.
  host.FailNextRead(status::kNoTarget, kBase + 0x340);
  EXPECT_EQ(Request(kBase + 0x310), status::kNoTarget);
  EXPECT_EQ(host.Shrinks().size(), 1u);
  EXPECT_EQ(reader.FailingAddress(), kBase + 0x320);

  // A new range starts without a failure.
  reader.ResetReadState();
  EXPECT_EQ(reader.FailingAddress(), 0u);
}

TEST_F(OnDemandReaderTest, OnlyAFailureInsideTheReadShrinks) {
  struct Case {
    const char *name;
    int status;
    std::optional<std::uint32_t> failing;
    std::size_t shrinks;
    int tops;
    std::uint32_t failingAddress;
  };
  const Case cases[] = {
      {"before the read", status::kNoTarget, kBase + 0x2FF, 0, 0, 0},
      {"just past the read", status::kNoTarget, kBase + 0x300 + kRows, 0, 0, 0},
      {"unknown", status::kNoTarget, std::nullopt, 0, 0, 0},
      {"communication error", status::kUsbError, kBase + 0x320, 0, 0, 0},
      // Nothing at all could be read: the grid goes back to its top, and no request goes further.
      {"at the address", status::kNoTarget, kBase + 0x300, 1, 1, kBase + 0x300},
  };
  for (const Case &c : cases) {
    reader.ResetReadState();
    const int topsBefore = host.Tops();
    const std::size_t shrinksBefore = host.Shrinks().size();
    host.FailNextRead(c.status, c.failing);
    EXPECT_EQ(Request(kBase + 0x300), c.status) << c.name;
    EXPECT_EQ(host.Tops() - topsBefore, c.tops) << c.name;
    EXPECT_EQ(reader.FailingAddress(), c.failingAddress) << c.name;
    EXPECT_EQ(host.Shrinks().size() - shrinksBefore, c.shrinks) << c.name;
  }
  // Of a communication error the bytes before the failing address still land.
  EXPECT_TRUE(HoldsOnly(0x300, 0x320));
}

TEST_F(OnDemandReaderTest, ALostConnectionReadsNothing) {
  host.SetAlive(false);
  const std::optional<int> result = Request(kBase + 0x300);
  ASSERT_TRUE(result);
  EXPECT_NE(*result, status::kOk);
  EXPECT_EQ(host.Lost(), 1);
  EXPECT_TRUE(host.Reads().empty());
  EXPECT_TRUE(HoldsOnly(0, 0));
}

TEST_F(OnDemandReaderTest, ACancelledReadLeavesNoTrace) {
  // As a new range is read: the pending request is cancelled and the state reset while the read
  // still runs, and that read then fails part-way.
  host.BlockNextRead();
  host.FailNextRead(status::kNoTarget, kBase + 0x320);
  EXPECT_FALSE(reader.Request(buffer, kBase + 0x300, 0ms));
  ASSERT_TRUE(host.WaitEntered());
  reader.Cancel();
  reader.ResetReadState();
  host.Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(HoldsOnly(0, 0));
  EXPECT_TRUE(host.Shrinks().empty());
  EXPECT_EQ(reader.FailingAddress(), 0u);

  // Asked again, the rows are read again rather than taken as read.
  EXPECT_EQ(Request(kBase + 0x300), status::kOk);
  EXPECT_EQ(host.Reads().size(), 2u);
  EXPECT_TRUE(HoldsOnly(0x300, 0x300 + kRows));
}

TEST_F(OnDemandReaderTest, AReplacedBufferIsNotWritten) {
  host.BlockNextRead();
  EXPECT_FALSE(reader.Request(buffer, kBase + 0x300, 0ms));
  ASSERT_TRUE(host.WaitEntered());
  ReplaceBuffer();
  host.Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(HoldsOnly(0, 0));
}

TEST_F(OnDemandReaderTest, AShortWaitGivesUpButTheReadLandsAndTheReaderGoesOn) {
  host.BlockNextRead();
  EXPECT_FALSE(reader.Request(buffer, kBase + 0x300, 1ms));
  ASSERT_TRUE(host.WaitEntered());
  EXPECT_FALSE(reader.Idle());
  host.Release();
  EXPECT_EQ(Request(kBase + 0x800), status::kOk);  // served after the first
  EXPECT_TRUE(reader.Idle());
  EXPECT_EQ(host.Reads().size(), 2u);
  const auto bytes = Bytes();
  EXPECT_EQ(bytes[0x300], TargetByte(kBase + 0x300));
  EXPECT_EQ(bytes[0x800 + kRows - 1], TargetByte(kBase + 0x800 + kRows - 1));

  reader.Stop();
  EXPECT_FALSE(reader.Started());
  EXPECT_EQ(Request(kBase + 0x900), status::kOk);  // a new thread after a stop
}

}  // namespace
