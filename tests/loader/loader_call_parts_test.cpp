// The loader engine's pieces that need no target: where a loader goes in RAM, the register block,
// the arguments some devices get, the watchdog writes, the messages and the time limits.
#include <gtest/gtest.h>

#include "common/hw_constants.h"
#include "loader/loader_call.h"
#include "loader/loader_context.h"
#include "loader/loader_messages.h"
#include "loader/loader_ram.h"

namespace {

// The RAM has to hold the copied loader, the stack, a gap of 32 bytes and a buffer of whole
// 512-byte blocks. The stack is 1024 bytes when that fits and 512 otherwise.
TEST(LoaderRam, TheStackShrinksWhenRamIsTightAndALoaderThatDoesNotFitIsRefused) {
  struct Case {
    std::uint32_t device, ramBase, ramSize;
    std::uint64_t copied;
    int result;
    std::uint32_t stack, top, buffer, bufferSize;
  };
  constexpr std::uint32_t R = 0x20000000, Z = 0x5000;  // 20 Kbytes
  // In the first row the stack top is 0x1000 + 0x400 = 0x1400 and the buffer starts 0x20 later.
  // That leaves 0x5000 - 0x1420 = 0x3BE0, cut to 0x3A00. The limits carry 4 bytes more than the
  // parts: 1024 + 32 + 512 + 4 = 1572 with the full stack, and 1060 with half. A copied size of 1
  // << 32 would become 0 in 32 bits and seem to fit, which is why that field is 64 bits wide.
  const Case cases[] = {
      {0x413, R, Z, 0x1000, 0, 1024, R + 0x1400, R + 0x1420, 0x3A00},
      {0x413, R, Z, Z - 1572, 0, 1024, R + Z - 548, R + Z - 516, 512},  // the most with the full stack
      {0x413, R, Z, Z - 1571, 0, 512, R + Z - 1059, R + Z - 1027, 1024},
      {0x413, R, Z, Z - 1060, 0, 512, R + Z - 548, R + Z - 516, 512},   // the most with half of it
      {0x413, R, Z, Z - 1059, loader_error::kTooBig, 0, 0, 0, 0},
      {0x413, R, Z, std::uint64_t{1} << 32, loader_error::kTooBig, 0, 0, 0, 0},
      // 0x450 rounds the stack top down to 32 and leaves 64; the rest can then hold no whole block.
      {0x450, 0x24000000, 0x80000, 0x1234, 0, 1024, 0x24001634, 0x24001660, 0x7E800},
      {0x450, 0x24000000, 0x5010, 0x5010 - 1572, loader_error::kTooBig, 1024, 0x24004DEC, 0x24004E20, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device << " copied 0x" << c.copied);
    LoaderRamLayout layout;
    EXPECT_EQ(PlanLoaderRam(c.device, c.ramBase, c.ramSize, c.copied, layout), c.result);
    // A zero stack marks the rows where the layout is not looked at. The last row is refused too
    // but does check it: 0x5010 - 0x4E20 = 0x1F0 is less than one block, so the buffer size is 0.
    if (c.stack == 0) continue;
    EXPECT_EQ(layout.stackSize, c.stack);
    EXPECT_EQ(layout.stackTop, c.top);
    EXPECT_EQ(layout.bufferAddress, c.buffer);
    EXPECT_EQ(layout.bufferSize, c.bufferSize);
  }
}

// Index 14 is the return address, 15 the entry, 16 the status register and 17 the main stack
// pointer. Both code addresses are odd and the status word has bit 24 set, because Cortex-M cores
// run Thumb code only and fault without that state.
TEST(LoaderCall, TheRegisterBlockHoldsArgumentsReturnEntryAndStack) {
  const LoaderRegisterBlock block = BuildRegisterBlock({1, 2, 3, 4}, 0x20000001, 0x20000105, 0x20001400);
  LoaderRegisterBlock expected{};
  expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[3] = 4;
  expected[14] = 0x20000001;
  expected[15] = 0x20000105;
  expected[16] = 0x01000000;
  expected[17] = 0x20001400;
  EXPECT_EQ(block, expected);  // R4-R12, R13 and PSP stay 0
}

TEST(LoaderCall, SectorEraseArgumentsByDevice) {
  struct Case {
    std::uint32_t device, flashKb, option;
    std::array<std::uint32_t, 2> args;
  };
  const Case cases[] = {
      {0x413, 1024, 0, {2, 0}},            // the voltage range
      {0x450, 2048, 0, {2, 0}},
      {0x415, 1024, 0, {0, 0}},
      {0x415, 512, 1u << 21, {1, 1}},      // bit 21 of the option word
      {0x461, 256, 0xFFFFFFFF, {2, 1}},
      {0x461, 128, 0, {0, 0}},             // another size: 0
      {0x410, 128, 1u << 21, {0, 0}},      // everyone else: zeros
  };
  // The 2 passed here is the voltage range, and it reaches the loader only on some devices: 0x413
  // gets it as its first argument and 0x410 does not. The 0x410 row also has bit 21 set and still
  // gives zeros, so the bit counts only together with the device.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device);
    EXPECT_EQ(SectorEraseArguments(c.device, 2, c.flashKb, c.option), c.args);
  }
  EXPECT_TRUE(SectorEraseReadsOptionWord(0x461));
  EXPECT_FALSE(SectorEraseReadsOptionWord(0x413));
}

TEST(LoaderCall, WatchdogWritesByDevice) {
  EXPECT_TRUE(WatchdogRefreshWrites(0x9A8).empty());
  EXPECT_TRUE(WatchdogRefreshWrites(0x9B0).empty());
  using W = std::vector<TargetWordWrite>;
  // Comparing vectors checks the order too, and the order matters: 0x5555 has to reach 0x40003000
  // before the write to 0x40003004.
  EXPECT_EQ(WatchdogRefreshWrites(0x413), (W{{0x40003000, 0xAAAA}, {0x40003000, 0x5555}, {0x40003004, 7},
                                             {0x40002C04, 0x1FF}, {0x40002C00, 0x7F}}));
  EXPECT_EQ(WatchdogRefreshWrites(0x495),
            (W{{0x40003000, 0xAAAA}, {0x40003000, 0x5555}, {0x40003004, 7}, {0x40003008, 0xFFF},
               {0x40003010, 0xFFF}, {0x40002C04, 0x1FF}, {0x40002C00, 0x7F}}));
  EXPECT_EQ(WatchdogRefreshWrites(0x450),
            (W{{0x58004800, 0xAAAA}, {0x58004800, 0x5555}, {0x58004804, 6}, {0x58004C00, 0xAAAA},
               {0x58004C00, 0x5555}, {0x58004C04, 6}, {0x40002C04, 0x1FF}, {0x40002C00, 0x7F}}));
}

TEST(LoaderCall, MessagesLimitsAndTheVoltageDevices) {
  EXPECT_STREQ(LoaderErrorMessage(9), "The elf loader is bigger than the RAM size.");
  EXPECT_STREQ(LoaderErrorMessage(14), "The elf loader Program function fails.");
  // Numbers outside the table, negative ones included, must give a text and not index past its
  // ends. An unknown number also gets a box, as 99 shows below, so it cannot pass unnoticed.
  for (int n : {0, 18, -1}) EXPECT_STREQ(LoaderErrorMessage(n), "Unexpected error");
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(LoaderErrorHasBox(n)) << n;
  for (int n = 11; n <= 17; ++n) EXPECT_FALSE(LoaderErrorHasBox(n)) << n;
  EXPECT_TRUE(LoaderErrorHasBox(99));

  const LoaderTimeLimits limits;
  EXPECT_EQ(limits.Of(LoaderFunction::kInit), 5);
  EXPECT_EQ(limits.Of(LoaderFunction::kWriteOB), 30);
  EXPECT_EQ(limits.Of(LoaderFunction::kVerify), 100);
  EXPECT_EQ(limits.Of(LoaderFunction::kCheckSum), 300);
  EXPECT_STREQ(LoaderFunctionName(LoaderFunction::kEraseBank2), "EraseBank2");

  for (std::uint32_t id : {0x411u, 0x413u, 0x450u, 0x463u}) EXPECT_TRUE(TakesVoltageRange(id)) << id;
  for (std::uint32_t id : {0x410u, 0x415u, 0x495u}) EXPECT_FALSE(TakesVoltageRange(id)) << id;
}

}  // namespace
