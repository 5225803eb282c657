// The simulated board behind the probe, driven with the command sequences that the program's debug
// primitives send: halt, run, step, resets with vector catch, lockup, code run to a breakpoint,
// the watchdog, and the demo application's trace output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/little_endian.h"
#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;

constexpr const char *kProbe = "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

struct Target : ::testing::Test {
  explicit Target(const std::string &board = "[Board1]\ndevice=0x413\npreset=demo\n")
      : file("[Simulator]\nstrict=1\n" + board + kProbe) {}
  void SetUp() override {
    ASSERT_EQ(link.Open(), status::kOk);
    ASSERT_EQ(link.EnterDebug(), status::kOk);
  }
  std::uint32_t Dhcsr() { return link.ReadDebug(HW_DHCSR); }
  SimConfigFile file;
  SimLink link;
};

TEST_F(Target, HaltRunAndStepAsTheDebuggerDoesThem) {
  // The demo application runs from reset.
  EXPECT_EQ(Dhcsr() & HW_DHCSR_S_HALT, 0u);
  ASSERT_EQ(link.Halt(), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT | HW_DHCSR_S_REGRDY, HW_DHCSR_S_HALT | HW_DHCSR_S_REGRDY));

  // A write without the debug key changes nothing.
  ASSERT_EQ(link.WriteDebug(HW_DHCSR, 0x00000001), status::kOk);
  EXPECT_NE(Dhcsr() & HW_DHCSR_S_HALT, 0u);

  // One step retires exactly one instruction: S_RETIRE_ST is set, and cleared by the read.
  std::uint32_t pc = 0;
  ASSERT_EQ(link.ReadCore(15, pc), status::kOk);
  Dhcsr();  // clears what earlier running left
  const std::uint32_t v = Dhcsr();
  ASSERT_EQ(link.WriteDebug(HW_DHCSR, (v & 0xFFFF & ~HW_DHCSR_C_HALT) | HW_DHCSR_KEY | HW_DHCSR_C_STEP |
                                          HW_DHCSR_C_DEBUGEN),
            status::kOk);
  // The step may complete after the write returns, as on a real core: poll for it.
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RETIRE_ST | HW_DHCSR_S_HALT, HW_DHCSR_S_RETIRE_ST | HW_DHCSR_S_HALT));
  EXPECT_EQ(Dhcsr() & HW_DHCSR_S_RETIRE_ST, 0u);
  std::uint32_t pc2 = 0;
  ASSERT_EQ(link.ReadCore(15, pc2), status::kOk);
  EXPECT_NE(pc2, pc);
  // One Thumb instruction further, or a branch taken (backwards too: the demo's loop) within flash.
  const bool next = pc2 - pc <= 4u;
  const bool branch = pc2 >= 0x08000000u && pc2 < 0x08100000u;
  EXPECT_TRUE(next || branch) << std::hex << pc << " -> " << pc2;

  ASSERT_EQ(link.Run(), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, 0));
}

TEST_F(Target, CoreRegistersNeedAHaltedCore) {
  std::uint32_t r0;
  EXPECT_EQ(link.ReadCore(0, r0), status::kUnexpectedStatus);  // 0x0E while running
  ASSERT_EQ(link.Halt(), status::kOk);
  ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
  EXPECT_EQ(link.WriteCore(1, 0x12345678), vortin::kStatusOk);
  std::uint32_t r1 = 0;
  ASSERT_EQ(link.ReadCore(1, r1), status::kOk);
  EXPECT_EQ(r1, 0x12345678u);
  // The effective value differs: the stack pointer keeps word alignment.
  EXPECT_EQ(link.WriteCore(17, 0x20001003), vortin::kStatusCoreRegisterVerify);
  std::uint32_t msp = 0;
  ASSERT_EQ(link.ReadCore(17, msp), status::kOk);
  EXPECT_EQ(msp, 0x20001000u);
}

TEST_F(Target, ResetWithVectorCatchHaltsOnTheResetVector) {
  ASSERT_EQ(link.Halt(), status::kOk);
  ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
  std::uint32_t resetVector = 0;
  ASSERT_EQ(link.ReadDebug(0x08000004, resetVector), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_DEMCR, HW_DEMCR_VC_CORERESET), status::kOk);

  // Software system reset, then the hardware reset through NRST.
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "NRST" : "SYSRESETREQ");
    if (hardware) {
      std::uint8_t a[2];
      ASSERT_EQ(link.Send({0xF2, 0x3C, 0x02}, 1, a, 2, true), status::kOk);
    } else {
      ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ), status::kOk);
    }
    // The reset is over already, and still seen once.
    EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, HW_DHCSR_S_RESET_ST));
    EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
    EXPECT_EQ(Dhcsr() & HW_DHCSR_S_RESET_ST, 0u);
    std::uint32_t pc = 0;
    ASSERT_EQ(link.ReadCore(15, pc), status::kOk);
    EXPECT_EQ(pc, resetVector & ~1u);
  }
  // AIRCR reads back its key.
  EXPECT_EQ(link.ReadDebug(HW_AIRCR) & 0xFFFF0000u, HW_AIRCR_VECTKEYSTAT);
}

TEST_F(Target, CodeInRamRunsToItsBreakpointEvenWhenReplaced) {
  ASSERT_EQ(link.Halt(), status::kOk);
  ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
  // adds r0, #5; adds r0, r0; bkpt 0
  std::uint32_t r0 = 10;
  ASSERT_TRUE(link.RunCode(0x20001000, {0x3005, 0x1800, 0xBE00}, r0));
  EXPECT_EQ(r0, 30u);
  std::uint32_t pc = 0;
  ASSERT_EQ(link.ReadCore(15, pc), status::kOk);
  EXPECT_EQ(pc, 0x20001004u);
  // A different program at the same place: subs r0, #1; subs r0, #1; bkpt 0
  r0 = 10;
  ASSERT_TRUE(link.RunCode(0x20001000, {0x3801, 0x3801, 0xBE00}, r0));
  EXPECT_EQ(r0, 8u);
}

TEST_F(Target, FaultLocksTheCoreUpAndAHaltRecoversIt) {
  ASSERT_EQ(link.Halt(), status::kOk);
  ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT));
  // ldr r0, [r1] with r1 an unmapped address; then a breakpoint that is never reached.
  ASSERT_EQ(link.WriteCore(1, 0x30000000), vortin::kStatusOk);
  std::vector<std::uint8_t> code = {0x08, 0x68, 0x00, 0xBE};
  ASSERT_EQ(link.WriteMemory32(0x20001000, code.data(), 4), status::kOk);
  link.WriteCore(15, 0x20001001);
  ASSERT_EQ(link.Run(), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_LOCKUP, HW_DHCSR_S_LOCKUP));
  ASSERT_EQ(link.Halt(), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_HALT | HW_DHCSR_S_LOCKUP, HW_DHCSR_S_HALT));
  std::uint32_t pc = 0;
  ASSERT_EQ(link.ReadCore(15, pc), status::kOk);
  EXPECT_EQ(pc, 0x20001000u);
}

TEST_F(Target, DemoApplicationCountsWhileTheDebuggerReads) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the demo's start-up
  const std::uint32_t first = link.ReadDebug(0x20000000 + HW_DEMO_COUNTER_OFFSET);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::uint32_t later = link.ReadDebug(0x20000000 + HW_DEMO_COUNTER_OFFSET);
  EXPECT_GT(later - first, 5u);  // one count every 10 ms
}

TEST_F(Target, WatchdogLeftAloneResetsTheBoard) {
  // Start the independent watchdog with a short period, and tell the demo to stop refreshing it.
  ASSERT_EQ(link.WriteDebug(0x20000000 + HW_DEMO_COMMAND_OFFSET, 6), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_START), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_ACCESS), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_PR, 0), status::kOk);    // LSI / 4
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_RLR, 80), status::kOk);  // about 10 ms
  ASSERT_EQ(link.WriteDebug(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_REFRESH), status::kOk);
  EXPECT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, HW_DHCSR_S_RESET_ST, 5.0));
}

TEST_F(Target, DemoTextArrivesInTheTraceBuffer) {
  // The trace set-up the program makes, then a capture at the TPIU's bit rate.
  const std::uint32_t swoHz = 2'000'000, coreHz = 25'000'000;
  ASSERT_EQ(link.WriteDebug(HW_DEMCR, HW_DEMCR_TRCENA), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_DBGMCU_CR, link.ReadDebug(HW_DBGMCU_CR) | HW_DBGMCU_CR_TRACE_IOEN), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_TPIU_CSPSR, 1), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_TPIU_ACPR, coreHz / swoHz - 1), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_TPIU_SPPR, 2), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_TPIU_FFCR, 0x100), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_ITM_LAR, HW_CORESIGHT_UNLOCK_KEY), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_ITM_TCR, 0x00010005), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_ITM_TER, 0xFFFFFFFF), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_DWT_CTRL, 0x400003FE), status::kOk);
  std::uint8_t a[2];
  ASSERT_EQ(link.Send({0xF2, 0x40, 0x00, 0x10, static_cast<std::uint8_t>(swoHz), static_cast<std::uint8_t>(swoHz >> 8),
                       static_cast<std::uint8_t>(swoHz >> 16), static_cast<std::uint8_t>(swoHz >> 24)},
                      1, a, 2, true),
            status::kOk);

  // Collect port 0's characters for up to three seconds.
  std::string text;
  std::vector<std::uint8_t> stream;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (text.find("Hello from 0x413, tick ") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::uint8_t count[2] = {};
    ASSERT_EQ(link.Send({0xF2, 0x42}, 1, count, 2, false), status::kOk);
    const int n = LoadLe16(count);
    ASSERT_LE(n, 4096);
    std::vector<std::uint8_t> bytes(n);
    if (n) {
      ASSERT_EQ(link.Send({}, vortin::kDirFromTrace, bytes.data(), n, false, 0), status::kOk);
    }
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    // Software source packets: header (port << 3) | size code, then the payload.
    text.clear();
    for (size_t i = 0; i < stream.size();) {
      const std::uint8_t h = stream[i];
      const int size = (h & 3) == 3 ? 4 : (h & 3);
      if (size == 0 || (h & 4)) {
        ++i;
        continue;
      }
      if (i + 1 + size > stream.size()) break;
      if ((h >> 3) == 0) {
        for (int k = 0; k < size; ++k) text += static_cast<char>(stream[i + 1 + k]);
      }
      i += 1 + size;
    }
  }
  EXPECT_NE(text.find("Hello from 0x413, tick "), std::string::npos) << text;
  ASSERT_EQ(link.Send({0xF2, 0x41}, 1, a, 2, true), status::kOk);
}

struct Armv6mTarget : Target {
  Armv6mTarget() : Target("[Board1]\ndevice=0x460\npreset=demo\n") {}
};

TEST_F(Armv6mTarget, CoreResetHasNoEffectAndTheDemoRuns) {
  EXPECT_EQ((link.ReadDebug(HW_CPUID) >> 16) & 0xF, 0xCu);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  link.ReadDebug(HW_DHCSR);  // clears what the power-on reset left
  const std::uint32_t first = link.ReadDebug(0x20000000 + HW_DEMO_COUNTER_OFFSET);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(link.ReadDebug(0x20000000 + HW_DEMO_COUNTER_OFFSET), first);
  ASSERT_EQ(link.WriteDebug(HW_DEMCR, HW_DEMCR_VC_CORERESET), status::kOk);
  ASSERT_EQ(link.WriteDebug(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_VECTRESET), status::kOk);
  EXPECT_FALSE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, HW_DHCSR_S_RESET_ST, 0.3));
}

}  // namespace
