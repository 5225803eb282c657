// The Board through its debug port: run control while the run thread executes, resets and vector
// catch, the reset window, low power, access ports, board faults and trace.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "board_rig.h"

namespace sim::test {
namespace {

using namespace thumb;

// DHCSR ignores writes without the key in the upper half. Written alone, this value also clears
// the halt request and lets the core run.
constexpr std::uint32_t kDebugOn = HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN;
constexpr std::uint32_t kHalt = kDebugOn | HW_DHCSR_C_HALT;

// Counts in the word at 0x20000100 for ever.
Program CounterLoop() {
  // The last halfword branches back 10 bytes from its own address plus 4: at offset 8 that gives 8
  // + 4 - 10 = 2, the load of the counter. The literal load at offset 0 therefore runs only once.
  return Program{LdrLiteral(1, 2), LdrImm(0, 1, 0), AddsImm(0, 1), StrImm(0, 1, 0), 0xE7FB}.Word(0x20000100);
}

TEST(BoardRun, HaltRunAndReadMemoryWhileRunning) {
  BoardRig rig;
  rig.Connect();
  rig.Start(CounterLoop());
  EXPECT_EQ(rig.board.GetStatus().coreStates, "running");
  std::uint32_t dhcsr = rig.Read(HW_DHCSR);
  EXPECT_FALSE(dhcsr & (HW_DHCSR_S_HALT | HW_DHCSR_S_LOCKUP | HW_DHCSR_S_SLEEP));
  // This flag collects since the last DHCSR read, so a running core has it set.
  EXPECT_TRUE(dhcsr & HW_DHCSR_S_RETIRE_ST);
  std::uint32_t first = rig.Read(0x20000100);
  // The count must grow by more than 1000 while the debug port keeps reading the same word, which
  // shows that memory access does not stop the core.
  ASSERT_TRUE(BoardRig::Eventually([&] { return rig.Read(0x20000100) > first + 1000; }));
  EXPECT_EQ(rig.board.GetStatus().coreStates, "running");
  std::uint32_t value = 0;
  // Core registers can be read only from a halted core, unlike memory.
  EXPECT_EQ(rig.board.ReadCoreRegister(0, 0, value), DebugResult::kNotHalted);
  rig.Halt();
  std::uint32_t pc = rig.Register(15);
  EXPECT_GE(pc, kBoardCode);
  // The loop is five halfwords, so its last instruction is at offset 8 and the PC must stop
  // somewhere from 0 to 8.
  EXPECT_LE(pc, kBoardCode + 8);
  std::uint32_t frozen = rig.Read(0x20000100);
  // Two equal reads show that the halted core no longer counts.
  EXPECT_EQ(rig.Read(0x20000100), frozen);
  EXPECT_GT(rig.board.GetStatus().instructions, 0u);
}

TEST(BoardRun, ProgramsRunToTheirBreakpointAndReloadedCodeRuns) {
  BoardRig rig;
  rig.Connect();
  rig.RunToBreakpoint(Program{MovsImm(0, 5), AddsImm(0, 1), Bkpt()});
  EXPECT_EQ(rig.Register(0), 6u);
  // The PC stays on the breakpoint itself, after two instructions of 2 bytes each.
  EXPECT_EQ(rig.Register(15), kBoardCode + 4);
  // The second program goes to the same address. If the core still ran the old instructions, R0
  // would be 6 and the PC 2 bytes further on.
  rig.RunToBreakpoint(Program{MovsImm(0, 9), Bkpt(0xBE)});
  EXPECT_EQ(rig.Register(0), 9u);
  EXPECT_EQ(rig.Register(15), kBoardCode + 2);
  // The read-all layout: R0-R15, xPSR, MSP, PSP, CONTROL word, FPSCR.
  std::uint32_t all[21];
  ASSERT_EQ(rig.board.ReadAllCoreRegisters(0, all), DebugResult::kOk);
  EXPECT_EQ(all[0], 9u);
  EXPECT_EQ(all[15], kBoardCode + 2);
  // Register numbers 16 and 17 select xPSR and MSP, in the same order as in the array.
  EXPECT_EQ(all[16], rig.Register(16));
  EXPECT_EQ(all[17], rig.Register(17));
  rig.Start(CounterLoop());
  EXPECT_EQ(rig.board.ReadAllCoreRegisters(0, all), DebugResult::kNotHalted);
}

TEST(BoardRun, StepsOneInstructionAtATimeThroughTheDebugPort) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  rig.Load(kBoardCode, Program{MovsImm(0, 1), AddsImm(0, 1), Bkpt()});
  rig.board.WriteCoreRegister(0, 15, kBoardCode);
  // Reading clears the retire flag left from the time before the halt, so the first step is judged
  // alone.
  rig.Read(HW_DHCSR);
  for (std::uint32_t step = 1; step <= 2; ++step) {
    // C_HALT is left out and C_STEP set, so the core executes one instruction and halts again;
    // C_MASKINTS keeps interrupts from getting in between.
    rig.Write(HW_DHCSR, kDebugOn | HW_DHCSR_C_MASKINTS | HW_DHCSR_C_STEP);
    EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RETIRE_ST);
    // The read above reported the flag and cleared it, and the halted core has retired nothing
    // since.
    EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RETIRE_ST);
    EXPECT_EQ(rig.Register(0), step);
    // Step 1 ends at offset 2 with R0 at 1, and step 2 at offset 4 with R0 at 2.
    EXPECT_EQ(rig.Register(15), kBoardCode + 2 * step);
  }
  // Stepping the breakpoint stays on it, and nothing retires.
  rig.Write(HW_DHCSR, kDebugOn | HW_DHCSR_C_STEP);
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RETIRE_ST);
  EXPECT_EQ(rig.Register(15), kBoardCode + 4);
}

TEST(BoardRun, FaultLocksUpAndAHaltRecovers) {
  BoardRig rig;
  rig.Connect();
  rig.Start(Program{MovsImm(0, 1), kUdf});
  // The undefined instruction raises a fault that the blank board cannot handle, and the core ends
  // in lockup.
  ASSERT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_DHCSR) & HW_DHCSR_S_LOCKUP) != 0; }));
  EXPECT_EQ(rig.board.GetStatus().coreStates, "lockup");
  rig.Halt();
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_LOCKUP);
  // The halt takes the core out of lockup with the PC still on the undefined instruction at offset
  // 2.
  EXPECT_EQ(rig.Register(15), kBoardCode + 2);
}

TEST(BoardRun, SleepsOnWfiAndWakesOnSysTick) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  rig.Write(HW_SYST_RVR, 0x00FFFFFF);  // 0.67 s at 25 MHz
  // Any write clears the current count, so the timer starts from the full reload value.
  rig.Write(HW_SYST_CVR, 0);
  rig.Write(HW_SYST_CSR, HW_SYST_CSR_ENABLE | HW_SYST_CSR_TICKINT | HW_SYST_CSR_CLKSOURCE);
  rig.Start(Program{kWfi, MovsImm(0, 7), Bkpt()});
  // Waits for any state but running, so that a lockup fails the next check at once instead of
  // using up the whole time limit.
  ASSERT_TRUE(BoardRig::Eventually([&] { return rig.board.GetStatus().coreStates != "running"; }));
  EXPECT_EQ(rig.board.GetStatus().coreStates, "sleeping");
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_SLEEP);
  ASSERT_TRUE(BoardRig::Eventually([&] { return rig.Halted(); }));
  // R0 can be 7 only if the core went on with the instruction after the sleep.
  EXPECT_EQ(rig.Register(0), 7u);
}

TEST(BoardRun, StopModeSilencesTheDebugPortUnlessTheDebugUnitKeepsIt) {
  for (bool keepDebug : {false, true}) {
    SCOPED_TRACE(keepDebug ? "DBG_STOP set" : "DBG_STOP clear");
    BoardRig rig;
    rig.Connect();
    rig.Halt();
    // Reads the register first so that its other bits are kept.
    if (keepDebug) rig.Write(HW_DBGMCU_CR, rig.Read(HW_DBGMCU_CR) | HW_DBGMCU_CR_DBG_STOP);
    // With SLEEPDEEP set, the same WFI enters stop mode instead of plain sleep.
    rig.Write(HW_SCR, HW_SCR_SLEEPDEEP);
    rig.Start(Program{kWfi, Bkpt()});
    // The state comes from the board itself, because the debug port may no longer answer.
    ASSERT_TRUE(BoardRig::Eventually([&] { return rig.board.GetStatus().coreStates == "sleeping"; }));
    std::uint32_t dhcsr = 0;
    // Uses the form that returns the result, since in one of the two cases no answer is the
    // expected outcome.
    DebugResult result = rig.Read32(HW_DHCSR, dhcsr);
    EXPECT_EQ(rig.board.EnterDebug(false, 4000), keepDebug ? DebugResult::kOk : DebugResult::kNoAnswer);
    if (keepDebug) {
      EXPECT_EQ(result, DebugResult::kOk);
      EXPECT_TRUE(dhcsr & HW_DHCSR_S_SLEEP);
    } else {
      EXPECT_EQ(result, DebugResult::kNoAnswer);
      // Only a reset brings it back.
      rig.board.PulseNrst();
      // Repeated because the port need not answer until the reset has had its effect.
      ASSERT_TRUE(BoardRig::Eventually([&] { return rig.board.EnterDebug(false, 4000) == DebugResult::kOk; }));
    }
  }
}

// The program's reset with vector catch: halt, catch the reset vector, reset, wait for the reset,
// poll until halted.
void ResetWithVectorCatch(BoardRig &rig, std::uint32_t aircr) {
  // The halt also sets C_DEBUGEN, which vector catch depends on.
  rig.Halt();
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
  rig.Write(HW_AIRCR, aircr);
  std::uint32_t ignored = 0;
  rig.Read32(HW_AIRCR, ignored);  // may fault while the reset is on
  // The flag clears when read, so this wait consumes it and later checks start without it.
  EXPECT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) != 0; }));
  EXPECT_TRUE(BoardRig::Eventually([&] { return rig.Halted(); }));
}

TEST(BoardReset, VectorCatchAfterSysResetReqHaltsOnTheResetVector) {
  BoardRig rig(Options(0x413, "demo"));
  rig.Connect();
  // Counted beforehand, because the board has already been through its power-on.
  const std::uint64_t resets = rig.board.GetStatus().resets;
  ResetWithVectorCatch(rig, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ);
  EXPECT_EQ(rig.board.GetStatus().resets, resets + 1);
  // The second word of the vector table is the reset handler's address. Its bit 0 only marks Thumb
  // code and is not part of the PC.
  EXPECT_EQ(rig.Register(15), rig.Read(4) & ~1u);
  // The stack pointer comes from the first word of the table, with its two lowest bits always
  // zero.
  EXPECT_EQ(rig.Register(17), rig.Read(0) & ~3u);
  EXPECT_TRUE(rig.Read(HW_DFSR) & HW_DFSR_VCATCH);
  // The debug settings survived the reset.
  EXPECT_EQ(rig.Read(HW_DEMCR) & HW_DEMCR_VC_CORERESET, HW_DEMCR_VC_CORERESET);
}

TEST(BoardReset, ResetStatusStaysSetUntilReadAfterAResetThatIsOver) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  // Clears any earlier reset status, so the flag seen below belongs to the reset requested next.
  rig.Read(HW_DHCSR);
  rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reset is long over
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  // One read after the end of the reset is enough to clear the flag.
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  EXPECT_TRUE(rig.Halted()) << "the halt request survived the reset";
}

TEST(BoardReset, NrstHoldsTheTargetAndOnlyTheDebugRegistersAnswer) {
  BoardRig rig(Options(0x413, "demo"));
  rig.Connect();
  rig.board.DriveNrst(true);
  // Connect under reset: DHCSR and DEMCR take their writes, the system bus faults.
  rig.Write(HW_DHCSR, kHalt);
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
  // While the line is held the flag does not clear on reading, so all three reads must see it.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  EXPECT_EQ(rig.board.GetStatus().coreStates, "reset");
  std::uint8_t bytes[8];
  std::uint32_t failedAt = 0;
  EXPECT_EQ(rig.board.ReadMemory(0, 0x20000000, 4, bytes, 8, failedAt), DebugResult::kFault);
  // The burst stops at its first word, so the failing address is the start address.
  EXPECT_EQ(failedAt, 0x20000000u);
  std::uint32_t cpuid = 0;
  // Not all core registers answer during reset: CPUID faults, although DHCSR and DEMCR work.
  EXPECT_EQ(rig.Read32(HW_CPUID, cpuid), DebugResult::kFault);
  std::uint32_t value = 0;
  EXPECT_EQ(rig.board.ReadCoreRegister(0, 15, value), DebugResult::kNotHalted);
  rig.board.DriveNrst(false);
  // The halt and vector catch written during the reset take effect on release, before the program
  // runs its first instruction.
  ASSERT_TRUE(BoardRig::Eventually([&] { return rig.Halted(); }));
  EXPECT_EQ(rig.Register(15), rig.Read(4) & ~1u);
  EXPECT_TRUE(rig.Read(HW_DFSR) & HW_DFSR_VCATCH);
}

TEST(BoardReset, VectorResetResetsTheCoreOnArmv7mOnly) {
  {
    BoardRig rig;
    rig.Connect();
    // The default device has an Armv7-M core, where VECTRESET is a real reset request.
    ResetWithVectorCatch(rig, HW_AIRCR_VECTKEY | HW_AIRCR_VECTRESET);
    EXPECT_EQ(rig.Register(15), rig.Read(4) & ~1u);
  }
  // These two devices have Armv6-M cores, which must ignore the request.
  for (std::uint16_t device : {0x440, 0x460}) {
    BoardRig rig(Options(device));
    rig.Connect();
    rig.Halt();
    rig.Read(HW_DHCSR);
    const std::uint64_t resets = rig.board.GetStatus().resets;
    rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_VECTRESET);
    // Gives a wrongly started reset time to show before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) << std::hex << device;
    EXPECT_EQ(rig.board.GetStatus().resets, resets);
  }
}

TEST(BoardReset, PowerCycleClearsTheDebugLogicAndTheLink) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET | HW_DEMCR_TRCENA);
  rig.board.PowerCycle();
  std::uint32_t value = 0;
  // Uses the form that returns the result, because no answer is expected here.
  EXPECT_EQ(rig.Read32(HW_DHCSR, value), DebugResult::kNoAnswer) << "the debug port is off until enter-debug";
  rig.Connect();
  ASSERT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) == 0; }));
  // A power cycle loses DEMCR, whereas a system reset keeps it.
  EXPECT_EQ(rig.Read(HW_DEMCR), 0u);
  // The four lowest bits are the debug enable, halt, step and interrupt mask controls. All are
  // clear, so nothing holds the core back.
  EXPECT_EQ(rig.Read(HW_DHCSR) & 0xFu, 0u);
  EXPECT_TRUE(BoardRig::Eventually([&] { return rig.board.GetStatus().coreStates == "lockup"; }))
      << "a blank board faults on its first fetch";
  rig.board.SetVoltage(0);
  EXPECT_EQ(rig.board.Voltage(), 0.0);
  // Without supply the core is reported as in reset, and the debug port cannot be entered.
  EXPECT_EQ(rig.board.GetStatus().coreStates, "reset");
  EXPECT_EQ(rig.board.EnterDebug(false, 4000), DebugResult::kNoAnswer);
  rig.board.SetVoltage(2.5);
  EXPECT_EQ(rig.board.Voltage(), 2.5);
  rig.Connect();
}

TEST(BoardReset, WatchdogLeftAloneResetsTheBoard) {
  BoardRig rig;
  rig.Connect();
  const std::uint64_t resets = rig.board.GetStatus().resets;
  rig.Write(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_START);
  // The access key must come before the next two writes, because the prescaler and reload
  // registers are locked without it.
  rig.Write(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_ACCESS);
  rig.Write(HW_IWDG_BASE + HW_IWDG_PR, 0);    // LSI / 4
  // The prescaler of 4 brings a 32 kHz LSI down to 8 kHz, and 40 counts at that rate take 5 ms.
  rig.Write(HW_IWDG_BASE + HW_IWDG_RLR, 40);  // 5 ms
  // Loads the new reload value into the counter, and nothing refreshes it again.
  rig.Write(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_REFRESH);
  EXPECT_TRUE(BoardRig::Eventually([&] { return rig.board.GetStatus().resets > resets; }));
  // Started with its longest timeout, the injected expiry resets the board at once.
  rig.Connect();
  const std::uint64_t before = rig.board.GetStatus().resets;
  rig.Write(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_START);
  rig.board.SetFault(BoardFault::kWatchdogExpire, true);
  // Checked without waiting: the reset is already counted when SetFault returns, and it is exactly
  // one.
  EXPECT_EQ(rig.board.GetStatus().resets, before + 1);
}

TEST(BoardLink, EnterDebugRefusals) {
  // One attempt to enter debug: the board's options, the protocol and clock to use, and the
  // expected answer.
  struct Case {
    const char *name;
    BoardOptions options;
    bool jtag;
    std::uint32_t khz;
    DebugResult expected;
  };
  BoardOptions unpowered = Options(0x413);
  unpowered.voltage = 0;
  BoardOptions noJtag = Options(0x413);
  noJtag.jtag = false;
  BoardOptions slow = Options(0x413);
  // The case at 1800 kHz and the one at 4000 kHz show that the limit itself still works. JTAG has
  // its own limit, so 9000 kHz passes on the same board.
  slow.maxSwdKhz = 1800;
  slow.maxJtagKhz = 9000;
  const Case cases[] = {
      {"SWD", Options(0x413), false, 4000, DebugResult::kOk},
      {"JTAG", Options(0x413), true, 9000, DebugResult::kOk},
      {"unpowered", unpowered, false, 4000, DebugResult::kNoAnswer},
      {"JTAG on Armv6-M", Options(0x440), true, 1000, DebugResult::kNoAnswer},
      {"JTAG switched off", noJtag, true, 1000, DebugResult::kNoAnswer},
      {"SWD too fast", slow, false, 4000, DebugResult::kNoAnswer},
      {"SWD at the limit", slow, false, 1800, DebugResult::kOk},
      {"JTAG within its limit", slow, true, 9000, DebugResult::kOk},
  };
  for (const Case &c : cases) {
    Board board(c.options);
    std::uint8_t byte;
    std::uint32_t failedAt;
    // Before debug is entered, memory gives no answer on any of these boards, including those that
    // can connect.
    EXPECT_EQ(board.ReadMemory(0, 0x20000000, 1, &byte, 1, failedAt), DebugResult::kNoAnswer) << c.name;
    EXPECT_EQ(board.EnterDebug(c.jtag, c.khz), c.expected) << c.name;
  }
  BoardRig rig;
  rig.board.SetFault(BoardFault::kNoTarget, true);
  EXPECT_EQ(rig.board.EnterDebug(false, 4000), DebugResult::kNoAnswer);
  // A missing target also takes away the measured voltage, and clearing the fault brings back the
  // default 3.3 V.
  EXPECT_EQ(rig.board.Voltage(), 0.0);
  rig.board.SetFault(BoardFault::kNoTarget, false);
  EXPECT_EQ(rig.board.Voltage(), 3.3);
  rig.Connect();
}

TEST(BoardLink, BurstsEndAtTheFirstFault) {
  BoardRig rig;
  rig.Connect();
  std::vector<std::uint8_t> pattern = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t failedAt = 0;
  // 128 KB of SRAM: the last word is there, the next is not.
  EXPECT_EQ(rig.board.WriteMemory(0, 0x2001FFFC, 4, pattern.data(), 8, failedAt), DebugResult::kFault);
  // 128 KB is 0x20000 bytes, so SRAM ends just below 0x20020000. The first word fits at 0x2001FFFC
  // and the second fails.
  EXPECT_EQ(failedAt, 0x20020000u);
  // The fill value shows what happens past the fault: those four bytes come back as 0, neither
  // left alone nor filled with stale data.
  std::vector<std::uint8_t> back(8, 0xEE);
  EXPECT_EQ(rig.board.ReadMemory(0, 0x2001FFFC, 4, back.data(), 8, failedAt), DebugResult::kFault);
  EXPECT_EQ(failedAt, 0x20020000u);
  EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
  // Byte accesses find the same edge: 0x2001FFFE and 0x2001FFFF give 3 and 4 from the word written
  // above, and the third byte fails.
  EXPECT_EQ(rig.board.ReadMemory(0, 0x2001FFFE, 1, back.data(), 3, failedAt), DebugResult::kFault);
  EXPECT_EQ(failedAt, 0x20020000u);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 4);
}

TEST(BoardLink, AccessPortsAndTheSecondCoreGate) {
  {
    BoardRig rig;
    rig.Connect();
    EXPECT_EQ(rig.board.AccessPortCount(), 1);
    EXPECT_NE(rig.board.AccessPortIdr(0), 0u);
    // An access port that does not exist identifies itself as 0, and using it is a different error
    // from a memory fault.
    EXPECT_EQ(rig.board.AccessPortIdr(1), 0u);
    std::uint32_t value = 0;
    EXPECT_EQ(rig.Read32(HW_DHCSR, value, 1), DebugResult::kBadAp);
    EXPECT_EQ(rig.board.CloseAccessPort(1), DebugResult::kBadAp);
  }
  BoardRig rig(Options(0x495));
  rig.Connect();
  ASSERT_EQ(rig.board.AccessPortCount(), 2);
  std::uint32_t value = 0;
  // The second access port exists from the start, but memory behind it faults until the first core
  // sets the boot bit.
  EXPECT_EQ(rig.Read32(HW_CPUID, value, 1), DebugResult::kFault) << "CPU2 has not booted";
  rig.Write(HW_0X495_PWR_CR4, rig.Read(HW_0X495_PWR_CR4) | HW_0X495_PWR_CR4_C2BOOT);
  // Two different CPUID values from one address show that each access port reaches its own core.
  EXPECT_EQ(rig.Read(HW_CPUID, 1), 0x410CC601u);
  EXPECT_EQ(rig.Read(HW_CPUID, 0), 0x410FC241u);
  // Two cores with their own halting debug over shared memory.
  rig.Halt(1);
  rig.RunToBreakpoint(Program{MovsImm(0, 5), AddsImm(0, 1), Bkpt()}, 1);
  EXPECT_EQ(rig.Register(0, 1), 6u);
  // This overwrites the other core's program, since both use the same address in shared memory.
  // Core 1 has finished and is halted, so it is not disturbed.
  rig.Start(CounterLoop(), 0);
  // The count is written by core 0 and read through the access port of core 1.
  std::uint32_t first = rig.Read(0x20000100, 1);
  EXPECT_TRUE(BoardRig::Eventually([&] { return rig.Read(0x20000100, 1) > first + 100; }));
  EXPECT_TRUE(rig.Halted(1));
  EXPECT_FALSE(rig.Halted(0));
}

TEST(BoardLink, CloseAccessPortReleasesTheCore) {
  BoardRig rig;
  rig.Connect();
  rig.Start(CounterLoop());
  rig.Halt();
  EXPECT_EQ(rig.board.CloseAccessPort(0), DebugResult::kOk);
  std::uint32_t dhcsr = rig.Read(HW_DHCSR);
  // Closing the port clears the four debug control bits, which also drops the halt request and
  // lets the core run again.
  EXPECT_EQ(dhcsr & 0xFu, 0u);
  EXPECT_FALSE(dhcsr & HW_DHCSR_S_HALT);
}

TEST(BoardFaults, HaltAndResetIgnoredRegisterVerifyExternalReset) {
  BoardRig rig;
  rig.Connect();
  rig.Start(CounterLoop());
  rig.board.SetFault(BoardFault::kHaltIgnored, true);
  // A direct write, because the rig's Halt would wait for a halt that cannot come and then fail
  // the test.
  rig.Write(HW_DHCSR, kHalt);
  EXPECT_FALSE(rig.Halted());
  rig.board.SetFault(BoardFault::kHaltIgnored, false);
  // The ignored request was lost, so a new one is needed once the fault is off.
  rig.Halt();

  rig.board.SetFault(BoardFault::kResetIgnored, true);
  const std::uint64_t resets = rig.board.GetStatus().resets;
  // Clears old reset status, so a set flag below could only come from the request that should be
  // ignored.
  rig.Read(HW_DHCSR);
  rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  EXPECT_EQ(rig.board.GetStatus().resets, resets);
  rig.board.SetFault(BoardFault::kResetIgnored, false);

  // The last argument is how many times the fault applies: with 1 the first write fails and the
  // second succeeds, while -1 keeps it until it is cleared.
  rig.board.SetFault(BoardFault::kCoreRegVerify, true, 1);
  EXPECT_EQ(rig.board.WriteCoreRegister(0, 1, 5), DebugResult::kRegisterMismatch);
  EXPECT_EQ(rig.board.WriteCoreRegister(0, 2, 5), DebugResult::kOk);
  rig.board.SetFault(BoardFault::kCoreRegVerify, true, -1);
  EXPECT_EQ(rig.board.WriteCoreRegister(0, 2, 5), DebugResult::kRegisterMismatch);
  rig.board.SetFault(BoardFault::kCoreRegVerify, false);
  // The PC does not keep bit 0, so a check of the written value finds a difference even without a
  // fault. The rig's Start writes the same value and disregards the result.
  EXPECT_EQ(rig.board.WriteCoreRegister(0, 15, kBoardCode | 1), DebugResult::kRegisterMismatch) << "PC bit 0";

  rig.board.SetFault(BoardFault::kExternalReset, true);
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  // Pulling and releasing the reset line from the probe's side does not end a reset that something
  // else holds.
  rig.board.DriveNrst(true);
  rig.board.DriveNrst(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) << "still held by the supervisor";
  rig.board.SetFault(BoardFault::kExternalReset, false);
  // The halt requested earlier outlasted the reset, so the core halts again on release without a
  // new request.
  EXPECT_TRUE(BoardRig::Eventually([&] { return rig.Halted(); }));
}

TEST(BoardFaults, LockupAfterResetWithAndWithoutRecovery) {
  // Both faults replace the caught reset with a lockup; they differ only in whether a halt request
  // gets the core out.
  for (BoardFault fault : {BoardFault::kLockupAfterReset, BoardFault::kLockupStuck}) {
    BoardRig rig(Options(0x413, "demo"));
    rig.Connect();
    rig.Halt();
    rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
    // Set for the reset request only: it still applies to the reset that request starts.
    rig.board.SetFault(fault, true);
    rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ);
    rig.board.SetFault(fault, false);
    // Locked up instead of caught; one more halt request recovers it unless it is stuck.
    ASSERT_TRUE(BoardRig::Eventually([&] { return (rig.Read(HW_DHCSR) & HW_DHCSR_S_LOCKUP) != 0; }));
    // A single write, so that the next line shows the effect of exactly one request.
    rig.Write(HW_DHCSR, kHalt);
    EXPECT_EQ(rig.Halted(), fault == BoardFault::kLockupAfterReset);
  }
}

// Gathers the trace bytes that the board delivers, for the test to take out later.
class CollectingSink : public Board::TraceSink {
 public:
  void TraceBytes(const std::uint8_t *bytes, std::size_t count) override {
    // Delivery may come from the board's own thread, so both methods take the lock.
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(received.end(), bytes, bytes + count);
  }
  std::vector<std::uint8_t> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::uint8_t> out;
    // Swapping leaves the list empty, so each round of a test sees only its own bytes.
    out.swap(received);
    return out;
  }
  std::mutex mutex;
  std::vector<std::uint8_t> received;
};

TEST(BoardTrace, SwoBytesReachTheSinkOnlyAtTheRightRate) {
  BoardRig rig;
  rig.Connect();
  rig.Halt();
  // The program's SWV set-up: trace on, NRZ at 25 MHz / 13, ITM port 0.
  rig.Write(HW_DEMCR, HW_DEMCR_TRCENA);
  // Clears bits 6 and 7 and keeps the rest of the register.
  rig.Write(HW_DBGMCU_CR, (rig.Read(HW_DBGMCU_CR) & ~0xC0u) | HW_DBGMCU_CR_TRACE_IOEN);
  // The divider is this value plus one: 25,000,000 / 13 gives about 1,923,077 Hz, the first rate
  // tried below.
  rig.Write(HW_TPIU_ACPR, 12);
  rig.Write(HW_TPIU_SPPR, 2);
  rig.Write(HW_TPIU_FFCR, 0);
  // The unlock key must be written first for the ITM to accept the two settings that follow.
  rig.Write(HW_ITM_LAR, HW_CORESIGHT_UNLOCK_KEY);
  rig.Write(HW_ITM_TCR, 0x00010001);
  rig.Write(HW_ITM_TER, 1);
  // Each character becomes a packet of two bytes: a header of 0x01, for port 0 with one byte of
  // data, and then the character.
  const std::vector<std::uint8_t> expected = {0x01, 'O', 0x01, 'K'};
  CollectingSink sink;
  for (std::uint32_t swoHz : {1'923'077u, 1'000'000u}) {
    std::uint32_t failedAt = 0;
    // Writes a single byte to the port's register through the debug port, so the core can stay
    // halted throughout.
    auto print = [&](std::uint8_t c) {
      EXPECT_EQ(rig.board.WriteMemory(0, HW_ITM_STIM(0), 1, &c, 1, failedAt), DebugResult::kOk);
    };
    rig.board.StartTrace(&sink, swoHz);
    print('O');
    print('K');
    rig.board.StopTrace();
    print('!');  // no sink: nothing
    // Taken after the write that follows the stop, so that a late '!' would show up in the
    // comparison.
    std::vector<std::uint8_t> bytes = sink.Take();
    if (swoHz == 1'923'077u) {
      EXPECT_EQ(bytes, expected);
    } else {
      EXPECT_NE(bytes, expected) << "a mis-clocked receiver reads garbage";
    }
  }
}

TEST(BoardOptionsTest, UnknownDeviceOrCoreIsAProblemNotACrash) {
  // The constructor returns normally and keeps the reason in Problem(). The board can still be
  // called, but it has no access ports and never answers.
  Board unknown(Options(0x123));
  EXPECT_NE(unknown.Problem(), "");
  EXPECT_EQ(unknown.EnterDebug(false, 4000), DebugResult::kNoAnswer);
  EXPECT_EQ(unknown.AccessPortCount(), 0);
  BoardOptions badCore = Options(0x413);
  badCore.core = "M9";
  Board wrong(badCore);
  EXPECT_NE(wrong.Problem(), "");
  // No core was set up, so there is no state to list.
  EXPECT_EQ(wrong.GetStatus().coreStates, "");
  BoardRig fine;
  // An empty text means no problem, which the default board must report.
  EXPECT_EQ(fine.board.Problem(), "");
}

}  // namespace
}  // namespace sim::test
