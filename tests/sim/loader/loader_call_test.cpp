// Calling a flash loader on the simulated board: the breakpoint return, R0/R1 as the functions
// leave them, the stack, and the functions that only read memory (CheckSum, Verify), on RAM and on
// the demo application in flash.
#include <gtest/gtest.h>

#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

constexpr std::uint32_t kFlash = 0x08000000;

struct LoaderCall : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(board.Start("0x413.qxldr", 0x413)); }
  LoaderBoard board{"device=0x413\npreset=demo"};
};

TEST_F(LoaderCall, ReturnsThroughThePlantedBreakpoint) {
  // The loader has no BreakPoint of its own: the engine's BKPT sits at RAM start.
  EXPECT_FALSE(board.Image().Function("BreakPoint"));
  EXPECT_EQ(board.Runner().BreakPointAddress(), 0x20000001u);
  EXPECT_EQ(board.Read(0x20000000, 2), (std::vector<std::uint8_t>{0x00, 0xBE}));
  // The stack top is only word-aligned; the entries realign it and the C code still works.
  EXPECT_EQ(board.Runner().Layout().stackTop % 8, 4u);

  const std::vector<std::uint8_t> bytes = Pattern(3000, 1);
  ASSERT_EQ(board.Runner().WriteBuffer(bytes), status::kOk);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  for (int call = 0; call < 2; ++call) {  // the second call runs the same code again
    const CallResult r = board.Call("CheckSum", {buffer, 3000});
    EXPECT_EQ(r.r0, ByteSum(bytes));
    EXPECT_GT(r.stackUsed, 0u);
  }
  EXPECT_EQ(board.Call("CheckSum", {buffer + 1, 0}).r0, 0u);
  // A missing function is the engine's failure, without running anything.
  EXPECT_EQ(board.Runner().Call("Read", {0, 0, 0}).status, status::kLoaderFailed);
}

TEST_F(LoaderCall, CheckSumIsTheByteSumOfTheDemoInFlash) {
  const std::vector<std::uint8_t> flash = board.Read(kFlash, 64 * 1024);
  EXPECT_EQ(board.InitAnd("CheckSum", {kFlash, 64 * 1024}), ByteSum(flash));
  EXPECT_EQ(board.Call("CheckSum", {kFlash + 3, 5}).r0, ByteSum(flash, 3, 8));
}

TEST_F(LoaderCall, VerifyGivesTheFirstDifferenceAndTheSumWithoutLeadAndPad) {
  constexpr std::uint32_t kWords = 1024;
  const std::vector<std::uint8_t> flash = board.Read(kFlash, 4 * kWords);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  struct Case {
    std::uint32_t misalignment;
    std::uint32_t sumFrom, sumTo;
  };
  for (const Case c : {Case{0, 0, 4 * kWords}, Case{3 | 5u << 16, 3, 4 * kWords - 5},
                       Case{4 * kWords | 0u << 16, 0, 0}, Case{0 | (4 * kWords + 4) << 16, 0, 0}}) {
    SCOPED_TRACE(c.misalignment);
    ASSERT_EQ(board.Runner().WriteBuffer(flash), status::kOk);
    CallResult r = board.Call("Verify", {kFlash, buffer, kWords, c.misalignment});
    EXPECT_EQ(r.r0, 0u);
    EXPECT_EQ(r.r1, ByteSum(flash, c.sumFrom, c.sumTo));

    // Two differences: the first one is reported; the sum is still the memory's.
    std::vector<std::uint8_t> changed = flash;
    changed[1234] ^= 0x10;
    changed[2000] ^= 0x01;
    ASSERT_EQ(board.Runner().WriteBuffer(changed), status::kOk);
    r = board.Call("Verify", {kFlash, buffer, kWords, c.misalignment});
    EXPECT_EQ(r.r0, kFlash + 1234);
    EXPECT_EQ(r.r1, ByteSum(flash, c.sumFrom, c.sumTo));
  }
}

}  // namespace
