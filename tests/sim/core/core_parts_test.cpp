// The core's pure parts: SysTick's count, the search for a faulting instruction, the SWO line.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/hw_constants.h"
#include "sim/board/board_swo_line.h"
#include "sim/board/core_fault_locator.h"
#include "sim/board/core_systick.h"

namespace sim {
namespace {

// Checks the timer, the fault locator and the serial receiver by calling them directly with chosen
// times, registers and baud rates, so that the results can be worked out by hand. The timer takes
// the current time in nanoseconds with its calls, and the tests pass times that never go
// backwards. A timer test is one sequence: its later expectations build on the count and flags
// left by the earlier calls. The locator and line checks are independent of each other.
constexpr std::uint32_t kRun = HW_SYST_CSR_ENABLE | HW_SYST_CSR_CLKSOURCE;
constexpr std::uint64_t kTickNs = 125;  // 8 MHz

TEST(SysTick, CountsDownReloadsAndFlagsEachZero) {
  SysTick systick(8'000'000);
  systick.Reset(0);
  // The counter starts at zero and the first tick only loads it, so a reload value of N gives a
  // period of N + 1 ticks: here 99 shows at tick 1 and zero at tick 100.
  systick.WriteRvr(0, 99);
  systick.WriteCvr(0);
  systick.WriteCsr(0, kRun);
  EXPECT_EQ(systick.ReadCvr(kTickNs - 1), 0u);
  EXPECT_EQ(systick.ReadCvr(kTickNs), 99u) << "the first tick reloads";
  EXPECT_EQ(systick.ReadCvr(50 * kTickNs), 50u);
  EXPECT_FALSE(systick.ReadCsr(99 * kTickNs) & HW_SYST_CSR_COUNTFLAG);
  EXPECT_TRUE(systick.ReadCsr(100 * kTickNs) & HW_SYST_CSR_COUNTFLAG);
  EXPECT_FALSE(systick.ReadCsr(100 * kTickNs) & HW_SYST_CSR_COUNTFLAG) << "cleared by the read";
  EXPECT_EQ(systick.ReadCvr(101 * kTickNs), 99u);
  // Two zeros have passed since the last read, but they leave a single flag. The current period
  // began with 99 at tick 301, so tick 350 shows 99 - 49 = 50.
  EXPECT_TRUE(systick.ReadCsr(350 * kTickNs) & HW_SYST_CSR_COUNTFLAG) << "zero at ticks 200 and 300";
  EXPECT_EQ(systick.ReadCvr(350 * kTickNs), 50u);
  // A new reload value applies from the next reload; a CVR write restarts from zero.
  systick.WriteRvr(350 * kTickNs, 9);
  // The period in progress still runs down from the old 99 and ends at tick 400; the 9 is first
  // loaded at tick 401.
  EXPECT_EQ(systick.ReadCvr(400 * kTickNs), 0u);
  EXPECT_EQ(systick.ReadCvr(401 * kTickNs), 9u);
  // At tick 405 the count would be 5. The write forces it to zero, and the very next tick reloads.
  systick.WriteCvr(405 * kTickNs);
  EXPECT_EQ(systick.ReadCvr(405 * kTickNs), 0u);
  EXPECT_EQ(systick.ReadCvr(406 * kTickNs), 9u);
}

TEST(SysTick, ReferenceClockFreezeAndInterrupts) {
  SysTick systick(8'000'000);
  systick.Reset(0);
  systick.WriteRvr(0, 999);
  // Without CLKSOURCE a tick lasts 1 us, so the 1000 ticks of a period take 1'000'000 ns.
  systick.WriteCsr(0, HW_SYST_CSR_ENABLE | HW_SYST_CSR_TICKINT);  // the reference: 1 MHz
  EXPECT_EQ(systick.NextInterruptNs(0), 1'000'000u);
  EXPECT_EQ(systick.ReadCvr(1'000), 999u);
  // Halted for 10 ms: the counter does not move.
  systick.SetFrozen(500'000, true);
  EXPECT_EQ(systick.NextInterruptNs(600'000), SysTick::kNever);
  // The freeze at tick 500 left 500 in the counter, so zero comes 500 us after the thaw:
  // 10'500'000 + 500'000 = 11'000'000 ns.
  systick.SetFrozen(10'500'000, false);
  EXPECT_EQ(systick.ReadCvr(10'500'000), 500u);
  EXPECT_FALSE(systick.Advance(11'000'000 - 1));
  EXPECT_TRUE(systick.Advance(11'000'000));
  EXPECT_TRUE(systick.Pending());
  EXPECT_EQ(systick.InterruptCount(), 1u);
  EXPECT_EQ(systick.NextInterruptNs(11'000'000), 12'000'000u);
  // A reload value of 0 stops the counter at zero.
  systick.WriteRvr(11'000'000, 0);
  EXPECT_EQ(systick.NextInterruptNs(12'500'000), SysTick::kNever);
  EXPECT_EQ(systick.ReadCvr(13'000'000), 0u);
  EXPECT_EQ(systick.ReadCalib(), 9'999u) << "ten milliseconds of the reference clock";
}

// Code as halfwords at 0x20000000 and a register file, for the locator.
struct Block {
  std::vector<std::uint16_t> code;
  std::map<int, std::uint32_t> registers;

  std::uint32_t Locate(std::uint32_t faultAddress) const {
    return LocateFaultingAccess(
        0x20000000, faultAddress,
        [this](std::uint32_t at, std::uint16_t &half) {
          // The subtraction is unsigned: an address below the base wraps to a huge index, and the
          // bound check refuses it just like one past the end.
          std::uint32_t index = (at - 0x20000000) / 2;
          if (index >= code.size()) return false;
          half = code[index];
          return true;
        },
        [this](int reg) {
          auto it = registers.find(reg);
          return it == registers.end() ? 0u : it->second;
        });
  }
};

// The registers hold their values at the fault, not at the start of the block: in the first case
// R1 already has the 0x30000000 that the two instructions before the load compute. A multi-word
// access must match on its later words too: the STRD stores at R1 + 16 and R1 + 20, and the fault
// is on the second. The load behind the branch would match, but it is not reached, so the answer
// there is the start of the block.
TEST(FaultLocator, FindsTheLoadOrStoreThatMadeTheAccess) {
  const struct {
    const char *name;
    Block block;
    std::uint32_t faultAddress;
    std::uint32_t expected;
  } cases[] = {
      {"narrow load after arithmetic", {{0x2103, 0x0709, 0x6848}, {{1, 0x30000000}}}, 0x30000004, 0x20000004},
      {"earlier load succeeded", {{0x681A, 0x600A}, {{1, 0x30000000}, {3, 0x20000100}}}, 0x30000000, 0x20000002},
      {"push below the stack", {{0xBF00, 0xB510}, {{13, 0x30000008}}}, 0x30000004, 0x20000002},
      {"ldm", {{0xC905}, {{1, 0x30000000}}}, 0x30000004, 0x20000000},
      {"wide imm12", {{0xBF00, 0xF8D1, 0x0100}, {{1, 0x30000000}}}, 0x30000100, 0x20000002},
      {"wide negative imm8", {{0xF851, 0x0C08}, {{1, 0x30000008}}}, 0x30000000, 0x20000000},
      {"wide register shifted", {{0xF851, 0x0022}, {{1, 0x30000000}, {2, 4}}}, 0x30000010, 0x20000000},
      {"strd", {{0xBF00, 0xE9C1, 0x0204}, {{1, 0x30000000}}}, 0x30000014, 0x20000002},
      {"vldr", {{0xED91, 0x0A02}, {{1, 0x30000000}}}, 0x30000008, 0x20000000},
      {"unknown form", {{0xBF00, 0xEC91, 0x0A04}, {{1, 0x30000000}}}, 0x30000000, 0x20000002},
      {"nothing after a branch", {{0xE7FE, 0x6808}, {{1, 0x30000000}}}, 0x30000000, 0x20000000},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.block.Locate(c.faultAddress), c.expected) << c.name;
  }
}

TEST(SwoLine, OnlyAMatchingRateReadsTheBytes) {
  // The tolerance is 3 % either way with the limit included: 2'060'000 still matches 2'000'000,
  // and 2'061'000 does not.
  EXPECT_TRUE(SwoRatesMatch(2'000'000, 2'000'000));
  EXPECT_TRUE(SwoRatesMatch(2'060'000, 2'000'000));
  EXPECT_FALSE(SwoRatesMatch(2'061'000, 2'000'000));
  EXPECT_TRUE(SwoRatesMatch(1'940'000, 2'000'000));
  EXPECT_FALSE(SwoRatesMatch(1'939'000, 2'000'000));

  const std::vector<std::uint8_t> text = {'H', 'e', 'l', 'l', 'o', 0x00, 0xFF, 0x55};
  EXPECT_EQ(ReceiveUart(text.data(), text.size(), 2'000'000, 2'000'000), text);
  EXPECT_EQ(ReceiveUart(text.data(), text.size(), 2'020'000, 2'000'000), text) << "1 % off still samples right";
  for (std::uint32_t sender : {1'000'000u, 1'700'000u, 3'000'000u, 25'000'000u}) {
    auto garbled = ReceiveUart(text.data(), text.size(), sender, 2'000'000);
    EXPECT_NE(garbled, text) << sender;
    EXPECT_EQ(garbled, ReceiveUart(text.data(), text.size(), sender, 2'000'000)) << "deterministic";
    // A frame of start bit, eight data bits and stop bit has at most five falling edges, as 0x55
    // shows, so at most five bytes can be read out of each one sent.
    EXPECT_LE(garbled.size(), 5 * text.size()) << "a receiver needs a falling edge per byte";
  }
}

}  // namespace
}  // namespace sim
