/*
 * Checks the path from a stimulus port write to the bytes on the trace line, first the packet
 * encoder and the pacer alone, then a whole board. On the board, SetUpTrace configures the
 * registers, writes to the ports produce packets, and Take collects what came out and empties the
 * buffer. The fake services hold the trace enable, the output bytes and the clock, so the tests
 * switch and advance these directly. Output left untaken would show up in the next comparison.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/hw_constants.h"
#include "sim/board/hw_swo_encoder.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMs = 1'000'000;

TEST(SwoEncoderTest, InstrumentationPackets) {
  struct Case {
    unsigned port, size;
    std::uint32_t value;
    Bytes expected;
  };
  // The header is the port shifted left by 3 plus a size code of 1, 2 or 3 for 1, 2 or 4 bytes:
  // port 31 with a word gives 0xF8 + 3 = 0xFB. The value follows with its low byte first. An
  // unsupported size or port gives no bytes.
  const Case cases[] = {
      {0, 1, 'H', {0x01, 0x48}},
      {1, 2, 0x1234, {0x0A, 0x34, 0x12}},
      {31, 4, 0x11223344, {0xFB, 0x44, 0x33, 0x22, 0x11}},
      {0, 1, 0x1FF, {0x01, 0xFF}},  // only the written bytes
      {0, 3, 0, {}},
      {32, 1, 0, {}},
  };
  for (const Case &c : cases) {
    // Room for the longest packet, a header and four data bytes.
    std::uint8_t out[5];
    const std::size_t n = EncodeInstrumentationPacket(c.port, c.size, c.value, out);
    EXPECT_EQ(Bytes(out, out + n), c.expected) << "port " << c.port << " size " << c.size;
  }
}

TEST(SwoEncoderTest, PacerDropsWhatTheLineCannotCarryAndReportsItOnce) {
  SwoPacer pacer;
  bool overflowFirst = false;
  const std::uint64_t rate = 1000;  // bytes per second
  // All offers are made at time 0, so nothing drains in between and 15 bytes fill the queue.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pacer.Offer(5, 0, rate, overflowFirst));
  EXPECT_FALSE(pacer.Ready(0, rate));
  EXPECT_FALSE(pacer.Offer(5, 0, rate, overflowFirst));
  EXPECT_FALSE(pacer.Offer(1, 0, rate, overflowFirst)) << "no room for the overflow packet yet";
  // At 1000 bytes per second, 20 ms carry 20 bytes, more than the 15 waiting. The first packet
  // accepted after a loss asks for an overflow packet ahead of it, and the next one no longer
  // does.
  EXPECT_TRUE(pacer.Offer(1, 20 * kMs, rate, overflowFirst));
  EXPECT_TRUE(overflowFirst);
  EXPECT_TRUE(pacer.Offer(1, 20 * kMs, rate, overflowFirst));
  EXPECT_FALSE(overflowFirst);
  EXPECT_TRUE(pacer.Ready(40 * kMs, rate));
}

// A board with the program's trace set-up for port 0 at 25 MHz (prescaler 13).
class TraceTest : public ::testing::Test {
 protected:
  // Trace enable is a switch of the fake services here, not a register write, and is on by default
  // for these tests.
  explicit TraceTest(std::uint16_t device = 0x413) : board(device) { board.services.traceEnabled = true; }

  // The ITM is unlocked before its other registers are written, since a locked CoreSight block
  // ignores writes. Running it again restores every register that a test has changed, which lets
  // one board serve several cases.
  void SetUpTrace(std::uint32_t ter = 1) {
    W(HW_DBGMCU_CR, (board.Read(HW_DBGMCU_CR) & ~0xD0u) | HW_DBGMCU_CR_TRACE_IOEN);
    W(HW_TPIU_CSPSR, 1);
    W(HW_TPIU_ACPR, 12);
    W(HW_TPIU_SPPR, 2);
    W(HW_TPIU_FFCR, 0);
    W(HW_ITM_LAR, HW_CORESIGHT_UNLOCK_KEY);
    W(HW_ITM_TCR, 0x00010005);
    W(HW_ITM_TER, ter);
    W(HW_ITM_TPR, 1);
    W(HW_DWT_CTRL, (board.Read(HW_DWT_CTRL) & ~0x800u) | 0x401);
  }
  void W(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(board.Write(address, value)); }
  void Print(char c, unsigned port = 0) { ASSERT_TRUE(board.Write(HW_ITM_STIM(port), std::uint8_t(c), 0, 1)); }
  // Swapping with an empty vector hands over the bytes and clears the buffer in one step.
  Bytes Take() {
    Bytes out;
    out.swap(board.services.swo);
    return out;
  }

  TestBoard board;
};

const Bytes kSync(std::begin(kSyncPacket), std::end(kSyncPacket));

TEST_F(TraceTest, StimulusWritesBecomePacketsAtThePrescaledRate) {
  SetUpTrace();
  EXPECT_EQ(Take(), kSync) << "synchronisation as soon as the path is set up";
  EXPECT_EQ(board.Read(HW_ITM_STIM(0)), 1u) << "FIFO ready";
  Print('H');
  Print('i');
  // The access size decides the packet: the half-word gets header 0x02 and the word 0x03, both
  // with the low byte first.
  ASSERT_TRUE(board.Write(HW_ITM_STIM(0), 0x1234, 0, 2));
  ASSERT_TRUE(board.Write(HW_ITM_STIM(0), 0xCAFEF00D));
  EXPECT_EQ(Take(), (Bytes{0x01, 'H', 0x01, 'i', 0x02, 0x34, 0x12, 0x03, 0x0D, 0xF0, 0xFE, 0xCA}));
  // ACPR holds the divider minus one, so 12 divides by 13 and the line runs at 1,923,076 Hz.
  EXPECT_EQ(board.services.swoHz, 25'000'000u / 13);

  board.hardware.TraceCaptureStarted();
  EXPECT_EQ(Take(), kSync);
}

TEST_F(TraceTest, NothingLeavesUnlessEveryConditionHolds) {
  struct Case {
    const char *what;
    std::uint32_t address;  // 0: trace disabled in DEMCR instead
    std::uint32_t value;
  };
  const Case cases[] = {
      {"DEMCR.TRCENA clear", 0, 0},
      {"ITM locked", HW_ITM_LAR, 0},
      {"ITM disabled", HW_ITM_TCR, 0x00010004},
      {"port disabled", HW_ITM_TER, 0x2},
      {"Manchester encoding", HW_TPIU_SPPR, 1},
      {"formatter on", HW_TPIU_FFCR, 0x102},
      {"trace pin off", HW_DBGMCU_CR, 0},
      {"synchronous trace mode", HW_DBGMCU_CR, HW_DBGMCU_CR_TRACE_IOEN | 0x40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the first case, which turns this off; the register changes of the others are undone
    // by SetUpTrace.
    board.services.traceEnabled = true;
    SetUpTrace();
    Print('x');
    // Shows that the path was working before the condition is broken, and empties the buffer so
    // that only later output counts.
    EXPECT_FALSE(Take().empty()) << "set up";
    if (c.address == 0) {
      board.services.traceEnabled = false;
    } else {
      W(c.address, c.value);
    }
    Print('x');
    // Gives output that is merely delayed a chance to appear.
    board.Tick(kMs);
    EXPECT_EQ(Take(), Bytes{});
  }
}

TEST_F(TraceTest, WritesWithoutTraceEnabledAreIgnored) {
  board.services.traceEnabled = false;
  SetUpTrace();
  // Enabled only now to tell ignored writes from postponed ones: the registers still read as they
  // did after reset.
  board.services.traceEnabled = true;
  EXPECT_EQ(board.Read(HW_ITM_TCR), 0u);
  EXPECT_EQ(board.Read(HW_TPIU_SPPR), 1u);
  EXPECT_EQ(board.Read(HW_ITM_STIM(0)), 0u) << "not ready while the ITM is off";
  Print('x');
  EXPECT_EQ(Take(), Bytes{});
}

TEST_F(TraceTest, SynchronisesPeriodically) {
  SetUpTrace();
  Take();
  EXPECT_TRUE(board.hardware.NeedsTicks());
  // The ticks add up to 600 and then 700 ms, one on each side of the 671 ms period.
  board.Tick(600 * kMs);
  EXPECT_EQ(Take(), Bytes{});
  board.Tick(100 * kMs);  // 2^24 cycles at 25 MHz: 671 ms
  EXPECT_EQ(Take(), kSync);
}

TEST_F(TraceTest, FloodOverflowsAndTheOverflowIsReported) {
  SetUpTrace();
  Take();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(board.Write(HW_ITM_STIM(0), 0x2E2E2E2E));
  EXPECT_EQ(Take().size(), 15u) << "three packets fit the FIFO, the rest are lost";
  EXPECT_EQ(board.Read(HW_ITM_STIM(0)), 0u) << "FIFO full";
  // The line carries about 1900 bits in a millisecond, far more than the 15 queued bytes need.
  board.services.Advance(kMs);
  EXPECT_EQ(board.Read(HW_ITM_STIM(0)), 1u);
  Print('!');
  // The loss is reported once, ahead of the next packet that gets through.
  EXPECT_EQ(Take(), (Bytes{kOverflowPacket, 0x01, '!'}));
}

class Armv6mTraceTest : public TraceTest {
 protected:
  Armv6mTraceTest() : TraceTest(0x440) {}
};

TEST_F(Armv6mTraceTest, HasNoTraceBlocks) {
  SetUpTrace();
  Print('x');
  EXPECT_EQ(Take(), Bytes{});
  // Reads succeed and give 0 here, so the set-up sequence can run without a failed access.
  for (std::uint32_t address : {HW_ITM_TCR, HW_ITM_STIM(0), HW_TPIU_SPPR, HW_DWT_CTRL}) {
    EXPECT_EQ(board.Read(address), 0u);
  }
}

class OrvikTraceTest : public TraceTest {
 protected:
  OrvikTraceTest() : TraceTest(0x450) {}
};

TEST_F(OrvikTraceTest, TracePinCountsAsEnabledWhereTheDebugUnitIsElsewhere) {
  SetUpTrace();
  Take();
  Print('x');
  EXPECT_EQ(Take(), (Bytes{0x01, 'x'}));
}

}  // namespace
}  // namespace sim
