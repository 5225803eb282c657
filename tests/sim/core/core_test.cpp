// The core on its own: halting debug, stepping, breakpoints, faults, registers, resets, sleep.
#include <gtest/gtest.h>

#include "core_rig.h"
#include "sim/board/core_registers.h"

namespace sim::test {
namespace {

using namespace thumb;

// Puts one simulated core through debug, fault, reset and sleep cases by writing the memory-mapped
// registers a debugger uses, then checks its state, registers and status bits. Most cases start
// with PowerOnHalted, and those that run code place it at kCode and start it with RunProgram or
// Run, which execute a slice on the calling thread. A DHCSR write can halt, release or step the
// core by itself, but a released core needs a slice to execute its program. Time stands still
// unless a test moves host().now. Core registers are readable while halted, so the lockup cases
// request a halt before they look at PC.
constexpr std::uint32_t kDebugOn = HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN;
// A halt request takes effect only with the key and C_DEBUGEN in the same write, so the constant
// carries all three.
constexpr std::uint32_t kHalt = kDebugOn | HW_DHCSR_C_HALT;

TEST(CoreDebug, StepRetiresExactlyOneInstruction) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.Load(kCode, Program{MovsImm(0, 1), AddsImm(0, 1), AddsImm(0, 1), Bkpt()});
  rig.SetRegister(15, kCode);
  for (std::uint32_t step = 1; step <= 2; ++step) {
    // The debugger's step: mask interrupts, step, wait while S_RETIRE_ST stays set, write back.
    std::uint32_t before = rig.Read(HW_DHCSR);
    // The upper half of DHCSR reads as status but must be written as the key, so the status bits
    // are masked off first. The low half is kept, and with it C_HALT, so the core stays halted
    // during this write.
    rig.Write(HW_DHCSR, (before & 0xFFFFu) | HW_DHCSR_KEY | HW_DHCSR_C_MASKINTS);
    // With C_HALT clear and C_STEP set, the step is complete when the write returns; no slice is
    // needed.
    rig.Write(HW_DHCSR, kDebugOn | HW_DHCSR_C_STEP);
    std::uint32_t after = rig.Read(HW_DHCSR);
    EXPECT_TRUE(after & HW_DHCSR_S_RETIRE_ST);
    EXPECT_TRUE(after & HW_DHCSR_S_HALT);
    EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RETIRE_ST) << "S_RETIRE_ST clears on read";
    std::uint32_t last = rig.Read(HW_DHCSR);
    // The mask 0xC drops C_STEP and C_MASKINTS and leaves C_HALT and C_DEBUGEN as read. Writing
    // this back must neither resume the core nor step it again, which the unchanged PC and R0
    // below confirm.
    rig.Write(HW_DHCSR, (last & 0xFFFFu & ~0xCu) | HW_DHCSR_KEY);
    EXPECT_EQ(rig.core().State(), CoreState::kHalted);
    EXPECT_EQ(rig.Register(0), step);
    EXPECT_EQ(rig.Register(15), kCode + 2 * step);
  }
}

TEST(CoreDebug, StepAfterRunningTheSameCodeStillStepsOne) {
  CoreRig rig;
  rig.PowerOnHalted();
  // movs r0, #200; loop: subs r0, #1; bne loop; bkpt: run it once, so that the loop is translated.
  rig.RunProgram(Program{MovsImm(0, 200), SubsImm(0, 1), kBneBack1, Bkpt()});
  ASSERT_EQ(rig.core().State(), CoreState::kHalted);
  ASSERT_EQ(rig.Register(0), 0u);
  rig.SetRegister(0, 5);
  rig.SetRegister(15, kCode + 2);
  // Starting from R0 = 5, the SUBS leaves 4 and moves to the BNE, the taken BNE returns to the
  // SUBS, and the second SUBS leaves 3. If a step ran the translated loop as a whole, PC and R0
  // would be further on.
  for (std::uint32_t pc : {kCode + 4, kCode + 2, kCode + 4}) {
    rig.Write(HW_DHCSR, kDebugOn | HW_DHCSR_C_STEP);
    ASSERT_EQ(rig.core().State(), CoreState::kHalted);
    EXPECT_EQ(rig.Register(15), pc);
  }
  EXPECT_EQ(rig.Register(0), 3u);
}

TEST(CoreDebug, DhcsrWritesWithoutTheKeyAreIgnored) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.Write(HW_DHCSR, kDebugOn);  // running
  // Status bits read back into the key half, a wrong key, no key, a byte write, the CPU itself.
  for (std::uint32_t value : {0xA15F0003u, 0xA35F0003u, 0xA05E0003u, 0x00000003u}) {
    rig.Write(HW_DHCSR, value);
    EXPECT_EQ(rig.core().State(), CoreState::kRunning) << std::hex << value;
  }
  // The bus accepts the byte write, so the access itself succeeds, but a single byte cannot carry
  // the key and the core keeps running.
  ASSERT_TRUE(rig.core().PrivateBus().Write(HW_DHCSR, 1, 0x03, Initiator::kDebug));
  // This is the value that halts the core two lines further on; here it is ignored only because
  // the CPU is the initiator.
  rig.Write(HW_DHCSR, kHalt, Initiator::kCpu);
  EXPECT_EQ(rig.core().State(), CoreState::kRunning);
  rig.Write(HW_DHCSR, kHalt);
  EXPECT_EQ(rig.core().State(), CoreState::kHalted);
  // Releasing debug (key, all control bits clear) resumes the core.
  rig.Write(HW_DHCSR, HW_DHCSR_KEY);
  EXPECT_EQ(rig.core().State(), CoreState::kRunning);
  EXPECT_EQ(rig.Read(HW_DHCSR) & 0xFu, 0u);
  // Without C_DEBUGEN in the same write, a halt request does nothing.
  rig.Write(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_HALT);
  EXPECT_EQ(rig.core().State(), CoreState::kRunning);
}

TEST(CoreDebug, BreakpointHaltsOnItsAddressAndReloadedCodeRuns) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.RunProgram(Program{MovsImm(0, 5), AddsImm(0, 1), Bkpt()});
  ASSERT_EQ(rig.core().State(), CoreState::kHalted);
  // PC stays on the BKPT itself and does not move past it.
  EXPECT_EQ(rig.Register(15), kCode + 4);
  EXPECT_EQ(rig.Register(0), 6u);
  EXPECT_TRUE(rig.Read(HW_DFSR) & HW_DFSR_BKPT);
  // A different program at the same address: the translation of the first one must be gone.
  rig.RunProgram(Program{MovsImm(0, 9), Bkpt(0xBE)});
  ASSERT_EQ(rig.core().State(), CoreState::kHalted);
  EXPECT_EQ(rig.Register(0), 9u);
  EXPECT_EQ(rig.Register(15), kCode + 2);
}

TEST(CoreDebug, BreakpointWithoutHaltingDebugLocksUpAndAHaltRecovers) {
  CoreRig rig;
  rig.PowerOnHalted();
  // Passing the key alone clears C_DEBUGEN, so the BKPT cannot halt the core and becomes a fault.
  rig.RunProgram(Program{MovsImm(0, 1), Bkpt()}, HW_DHCSR_KEY);
  EXPECT_EQ(rig.core().State(), CoreState::kLockup);
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_LOCKUP);
  EXPECT_TRUE(rig.Read(HW_HFSR) & (1u << 31)) << "DEBUGEVT";
  // The one write both enables debug and takes the core out of lockup. PC then shows the BKPT that
  // caused it.
  rig.Write(HW_DHCSR, kHalt);
  std::uint32_t dhcsr = rig.Read(HW_DHCSR);
  EXPECT_TRUE(dhcsr & HW_DHCSR_S_HALT);
  EXPECT_FALSE(dhcsr & HW_DHCSR_S_LOCKUP);
  EXPECT_EQ(rig.Register(15), kCode + 2);
}

// A program that must end in lockup. lockupPc is the PC seen after a later halt request; cfsr
// applies to the M4, since the M0 is expected to read zero.
struct FaultCase {
  const char *name;
  Program program;
  std::uint32_t lockupPc;
  std::uint32_t cfsr;  // Armv7-M fault status
};

// MOVS with 3 and a shift by 28 build 0x30000000, an address that the rig does not map. The two BX
// cases load their target from the word placed right behind the code, at kCode + 4. There the
// fault belongs to the target, not to the BX: kCode + 0x40 has bit 0 clear and so asks for a state
// the core lacks, while 0x30000001 has it set and fails on the fetch at 0x30000000.
TEST(CoreFaults, EveryFaultLocksUpAtTheFaultingInstruction) {
  const FaultCase cases[] = {
      {"undefined instruction", Program{MovsImm(0, 1), kUdf}, kCode + 2, 1u << 16},
      {"supervisor call", Program{MovsImm(0, 1), Svc(1)}, kCode + 2, 0},
      {"unmapped read", Program{MovsImm(1, 3), LslsImm(1, 1, 28), LdrImm(0, 1, 0)}, kCode + 4, (1u << 9) | (1u << 15)},
      {"unmapped write", Program{MovsImm(1, 3), LslsImm(1, 1, 28), StrImm(0, 1, 0)}, kCode + 4, (1u << 9) | (1u << 15)},
      {"Thumb bit clear", Program{LdrLiteral(0, 0), Bx(0)}.Word(kCode + 0x40), kCode + 0x40, 1u << 17},
      {"unmapped fetch", Program{LdrLiteral(0, 0), Bx(0)}.Word(0x30000001), 0x30000000, 1u << 8},
  };
  for (CoreType type : {CoreType::kM4, CoreType::kM0}) {
    for (const FaultCase &c : cases) {
      SCOPED_TRACE(c.name);
      CoreRig rig(type);
      rig.PowerOnHalted();
      rig.RunProgram(c.program);
      ASSERT_EQ(rig.core().State(), CoreState::kLockup);
      EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_LOCKUP);
      // Armv6-M has no fault status registers; they read as zero there.
      EXPECT_EQ(rig.Read(HW_CFSR), type == CoreType::kM4 ? c.cfsr : 0u);
      // Bit 15 of CFSR says that BFAR holds a valid address, so BFAR is compared only in the cases
      // that expect the bit.
      if (type == CoreType::kM4 && (c.cfsr & (1u << 15))) {
        EXPECT_EQ(rig.Read(HW_BFAR), 0x30000000u);
      }
      rig.Write(HW_DHCSR, kHalt);
      ASSERT_EQ(rig.core().State(), CoreState::kHalted);
      EXPECT_EQ(rig.Register(15), c.lockupPc);
    }
  }
}

TEST(CoreFaults, ResumingWithTheThumbBitClearLocksUpAgain) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.Load(kCode, Program{MovsImm(0, 1), Bkpt()});
  rig.SetRegister(15, kCode);
  // RunProgram would set the Thumb bit, bit 24 of xPSR, so the test loads the code and sets the
  // registers itself. The code at PC is valid; the cleared bit alone causes the lockup.
  rig.SetRegister(16, 0);
  rig.Run();
  EXPECT_EQ(rig.core().State(), CoreState::kLockup);
  EXPECT_EQ(rig.Read(HW_CFSR), 1u << 17);
}

struct RegisterCase {
  int reg;
  std::uint32_t written;
  std::uint32_t readBack;
};

// The cases share one core and run in order, so a CONTROL value written by one is still in force
// for the next. A write that loses bits still takes effect: it reports kRegisterMismatch, and the
// reduced value is what reads back.
void CheckRegisters(CoreType type, std::initializer_list<RegisterCase> cases) {
  CoreRig rig(type);
  rig.PowerOnHalted();
  for (const RegisterCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "register " << c.reg << " = 0x" << std::hex << c.written);
    DebugResult expected = c.written == c.readBack ? DebugResult::kOk : DebugResult::kRegisterMismatch;
    EXPECT_EQ(rig.core().WriteRegister(c.reg, c.written), expected);
    EXPECT_EQ(rig.Register(c.reg), c.readBack);
  }
}

TEST(CoreRegisters, WritesKeepTheEffectiveValue) {
  // Register 20 packs CONTROL, FAULTMASK, BASEPRI and PRIMASK from the top byte down. Writing
  // 0x0001FF00 therefore sets FAULTMASK and offers 0xFF to BASEPRI, which keeps 0xF0. The SP case
  // has to come before the one that sets SPSEL, because afterwards register 13 would mean PSP.
  CheckRegisters(CoreType::kM4, {
                                    {0, 0xDEADBEEF, 0xDEADBEEF},
                                    {15, 0x20000101, 0x20000100},  // PC bit 0
                                    {15, 0x20000200, 0x20000200},
                                    {17, 0x20001003, 0x20001000},  // MSP bits 1:0
                                    {13, 0x20001006, 0x20001004},  // SP is MSP while SPSEL is clear
                                    {17, 0x20001004, 0x20001004},
                                    {18, 0x20002002, 0x20002000},  // PSP
                                    {16, 0xFFFFFFFF, 0xFF0FFDFF},  // xPSR: implemented bits, GE included
                                    {16, 0x01000000, 0x01000000},
                                    {20, 0x03000001, 0x03000001},  // unprivileged, PSP, PRIMASK
                                    {20, 0x0001FF00, 0x0001F000},  // FAULTMASK, BASEPRI's four bits
                                    {20, 0x00000000, 0x00000000},  // privilege comes back
                                    {33, 0xFFFFFFFF, 0xF7C0009F},  // FPSCR
                                    {0x40, 0x3F800000, 0x3F800000},
                                });
  // Compared with the M4, xPSR lacks the GE bits 19:16. There is no FPSCR, so register 33 reads
  // zero and the nonzero write reports a mismatch.
  CheckRegisters(CoreType::kM3, {{16, 0xFFFFFFFF, 0xFF00FDFF}, {33, 0x12345678, 0}});
  CheckRegisters(CoreType::kM0, {
                                    {16, 0xFFFFFFFF, 0xF100003F},
                                    {20, 0xFFFFFFFF, 0x02000001},  // SPSEL and PRIMASK only
                                    {20, 0x00000000, 0x00000000},
                                    {33, 0x12345678, 0},
                                });
}

TEST(CoreRegisters, AccessNeedsAHaltedCore) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.Write(HW_DHCSR, kDebugOn);
  std::uint32_t value = 1;
  EXPECT_EQ(rig.core().ReadRegister(0, value), DebugResult::kNotHalted);
  EXPECT_EQ(rig.core().WriteRegister(0, 5), DebugResult::kNotHalted);
  // Through DCRSR: nothing moves while the core runs.
  rig.Write(HW_DCRDR, 0x55);
  rig.Write(HW_DCRSR, 15);
  EXPECT_EQ(rig.Read(HW_DCRDR), 0x55u);
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_REGRDY);
}

TEST(CoreRegisters, TransferThroughDcrsrAndDcrdr) {
  CoreRig rig;
  rig.PowerOnHalted();
  // The data must be in DCRDR first, because the write to DCRSR starts the transfer. Bit 16
  // selects the direction, set for a write to the core register, and the low bits select the
  // register.
  rig.Write(HW_DCRDR, 0x12345678);
  rig.Write(HW_DCRSR, (1u << 16) | 3);  // write R3
  EXPECT_EQ(rig.Register(3), 0x12345678u);
  rig.SetRegister(15, kCode + 6);
  rig.Write(HW_DCRSR, 15);  // read PC
  EXPECT_EQ(rig.Read(HW_DCRDR), kCode + 6);
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_REGRDY);
}

TEST(CoreReset, VectorCatchHaltsOnTheResetVector) {
  CoreRig rig;
  // Both vectors carry low bits that must not reach the registers: SP loses bits 1:0 and becomes
  // 0x4000 above the RAM base, and bit 0 of the reset vector turns into the Thumb bit of xPSR,
  // 0x01000000.
  rig.SetVectors(kRamBase + 0x4002, kCode | 1);
  rig.core().EnterReset(ResetKind::kPowerOn);
  // The debug registers are set up after EnterReset, since a power-on reset clears them, and
  // before LeaveReset, which acts on them.
  rig.Write(HW_DHCSR, kDebugOn);
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
  rig.core().LeaveReset(0, {});
  ASSERT_EQ(rig.core().State(), CoreState::kHalted);
  EXPECT_EQ(rig.Register(15), kCode);
  EXPECT_EQ(rig.Register(17), kRamBase + 0x4000u);
  EXPECT_EQ(rig.Register(16), 0x01000000u);
  EXPECT_TRUE(rig.Read(HW_DFSR) & HW_DFSR_VCATCH);
  // A system reset keeps the debug settings and catches again; without the catch the core runs.
  rig.core().EnterReset(ResetKind::kSystem);
  rig.core().LeaveReset(0, {});
  EXPECT_EQ(rig.core().State(), CoreState::kHalted);
  rig.Write(HW_DEMCR, 0);
  rig.Write(HW_DHCSR, kDebugOn);
  rig.core().EnterReset(ResetKind::kSystem);
  rig.core().LeaveReset(0, {});
  EXPECT_EQ(rig.core().State(), CoreState::kRunning);
  // A halt request made during the reset halts on the first instruction.
  rig.core().EnterReset(ResetKind::kSystem);
  // The request is remembered while the state stays kReset, and LeaveReset then stops at kCode
  // before anything has run.
  rig.Write(HW_DHCSR, kHalt);
  EXPECT_EQ(rig.core().State(), CoreState::kReset);
  rig.core().LeaveReset(0, {});
  EXPECT_EQ(rig.core().State(), CoreState::kHalted);
  EXPECT_EQ(rig.Register(15), kCode);
  // A power-on reset clears the debug logic.
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET | HW_DEMCR_TRCENA);
  rig.core().EnterReset(ResetKind::kPowerOn);
  EXPECT_EQ(rig.Read(HW_DEMCR), 0u);
  rig.core().LeaveReset(0, {});
  EXPECT_EQ(rig.core().State(), CoreState::kRunning);
  EXPECT_EQ(rig.Read(HW_DHCSR) & 0xFu, 0u);
}

TEST(CoreReset, ResetStatusIsStickyUntilReadAfterTheReset) {
  CoreRig rig;
  rig.PowerOnHalted();
  // PowerOnHalted writes DHCSR but does not read it, so this first read still finds the flag from
  // power-on and clears it.
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  rig.core().EnterReset(ResetKind::kSystem);
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
  EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) << "reads 1 while reset is asserted";
  rig.core().LeaveReset(0, {});
  std::uint32_t first = rig.Read(HW_DHCSR);
  EXPECT_TRUE(first & HW_DHCSR_S_RESET_ST) << "the reset is over, but nobody has seen it yet";
  // C_HALT outlives a system reset, so the core comes out halted without a new request.
  EXPECT_TRUE(first & HW_DHCSR_S_HALT);
  EXPECT_FALSE(rig.Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST);
}

TEST(CoreReset, FaultingVectorFetchLocksUpAtTheResetAddress) {
  CoreRig rig;
  rig.core().EnterReset(ResetKind::kPowerOn);
  rig.Write(HW_DHCSR, kDebugOn);
  rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
  // The first argument is the address of the vector table, here an unmapped one. Even with the
  // vector catch armed, the failed fetch ends in lockup and not in a halt.
  rig.core().LeaveReset(0x30000000, {});
  EXPECT_EQ(rig.core().State(), CoreState::kLockup);
  EXPECT_TRUE(rig.Read(HW_HFSR) & (1u << 1)) << "VECTTBL";
  rig.Write(HW_DHCSR, kHalt);
  EXPECT_EQ(rig.Register(15), 0xFFFFFFFEu);
}

TEST(CoreReset, ForcedLockupRecoversOnlyWhenNotStuck) {
  for (bool stuck : {false, true}) {
    CoreRig rig;
    rig.SetVectors(kRamBase + 0x8000, kCode | 1);
    rig.core().EnterReset(ResetKind::kPowerOn);
    rig.Write(HW_DHCSR, kDebugOn);
    rig.Write(HW_DEMCR, HW_DEMCR_VC_CORERESET);
    Core::LeaveOptions options;
    // The vectors are valid and the catch is armed, so a normal release would halt at kCode; the
    // option overrides this. A stuck core also ignores the halt request that brings the other one
    // back.
    options.forceLockup = true;
    options.stuck = stuck;
    rig.core().LeaveReset(0, options);
    EXPECT_EQ(rig.core().State(), CoreState::kLockup);
    rig.Write(HW_DHCSR, kHalt);
    EXPECT_EQ(rig.core().State(), stuck ? CoreState::kLockup : CoreState::kHalted);
  }
}

TEST(CoreReset, AircrRequestsResetsWithTheKey) {
  for (CoreType type : {CoreType::kM4, CoreType::kM0}) {
    CoreRig rig(type);
    rig.PowerOnHalted();
    EXPECT_EQ(rig.Read(HW_AIRCR) >> 16, 0xFA05u);
    rig.Write(HW_AIRCR, HW_AIRCR_SYSRESETREQ);  // no key
    // FakeHost only counts the requests and resets nothing, so the core stays usable for the next
    // write. The zero count of system resets below covers the write without the key as well.
    rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_VECTRESET);
    EXPECT_EQ(rig.host().systemResets, 0);
    // VECTRESET is reserved on Armv6-M: it has no effect there.
    EXPECT_EQ(rig.host().coreResets, type == CoreType::kM4 ? 1 : 0);
    // Unlike DHCSR, AIRCR takes the request from the CPU too.
    rig.Write(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_SYSRESETREQ, Initiator::kCpu);
    EXPECT_EQ(rig.host().systemResets, 1);
  }
}

TEST(CoreSleep, WfiSleepsUntilSysTickAndWfeLikewise) {
  for (std::uint16_t wait : {kWfi, kWfe}) {
    CoreRig rig;
    rig.PowerOnHalted();
    // 1 ms SysTick at the 8 MHz core clock, with its interrupt.
    rig.Write(HW_SYST_RVR, 7999);
    rig.Write(HW_SYST_CVR, 0);
    rig.Write(HW_SYST_CSR, HW_SYST_CSR_ENABLE | HW_SYST_CSR_TICKINT | HW_SYST_CSR_CLKSOURCE);
    // The run starts while host time is still 0, so the slice ends at the wait instruction with
    // the whole millisecond ahead.
    rig.RunProgram(Program{MovsImm(0, 1), wait, MovsImm(0, 7), Bkpt()});
    ASSERT_EQ(rig.core().State(), CoreState::kSleeping);
    EXPECT_TRUE(rig.Read(HW_DHCSR) & HW_DHCSR_S_SLEEP);
    // Advance returns the time of the next wake-up: 8000 ticks of 125 ns make 1'000'000 ns.
    std::uint64_t wake = rig.core().Advance(rig.host().now);
    EXPECT_EQ(wake, rig.host().now + 1'000'000) << "the counter reloads, then counts 7999 down to zero";
    rig.host().now = wake - 1;
    rig.core().Advance(rig.host().now);
    EXPECT_EQ(rig.core().State(), CoreState::kSleeping);
    rig.host().now = wake;
    // Advance only changes the state to running. The slice after it executes the MOVS behind the
    // wait, and R0 = 7 shows that the program went on from there.
    rig.core().Advance(rig.host().now);
    ASSERT_EQ(rig.core().State(), CoreState::kRunning);
    rig.core().RunSlice();
    EXPECT_EQ(rig.core().State(), CoreState::kHalted);
    EXPECT_EQ(rig.Register(0), 7u);
    EXPECT_TRUE(rig.Read(HW_ICSR) & (1u << 26)) << "PENDSTSET: nothing takes the exception";
  }
}

TEST(CoreSleep, HaltWakesASleepingCoreAndDeepSleepIgnoresSysTick) {
  CoreRig rig;
  rig.PowerOnHalted();
  rig.Write(HW_SCR, HW_SCR_SLEEPDEEP);
  rig.Write(HW_SYST_RVR, 7999);
  rig.Write(HW_SYST_CSR, HW_SYST_CSR_ENABLE | HW_SYST_CSR_TICKINT | HW_SYST_CSR_CLKSOURCE);
  rig.RunProgram(Program{kWfi, MovsImm(0, 7), Bkpt()});
  ASSERT_EQ(rig.core().State(), CoreState::kSleeping);
  EXPECT_TRUE(rig.core().DeepSleep());
  // This is ten periods of the 1 ms timer; in normal sleep the first one would already have woken
  // the core.
  rig.host().now += 10'000'000;
  EXPECT_EQ(rig.core().Advance(rig.host().now), SysTick::kNever);
  EXPECT_EQ(rig.core().State(), CoreState::kSleeping);
  rig.Write(HW_DHCSR, kHalt);
  std::uint32_t dhcsr = rig.Read(HW_DHCSR);
  EXPECT_TRUE(dhcsr & HW_DHCSR_S_HALT);
  EXPECT_FALSE(dhcsr & HW_DHCSR_S_SLEEP);
  EXPECT_EQ(rig.Register(15), kCode + 2) << "after the WFI";
}

TEST(CoreScs, IdentifiesTheCoreAndKeepsItsRegisters) {
  const struct {
    CoreType type;
    std::uint32_t cpuid;
  } kCores[] = {{CoreType::kM0, 0x410CC200},
                {CoreType::kM0Plus, 0x410CC601},
                {CoreType::kM3, 0x412FC231},
                {CoreType::kM4, 0x410FC241},
                {CoreType::kM7, 0x411FC270}};
  for (const auto &c : kCores) {
    CoreRig rig(c.type);
    EXPECT_EQ(rig.Read(HW_CPUID), c.cpuid);
    // The write succeeds on the bus for each type, so a missing register shows only in the value
    // read back.
    rig.Write(HW_VTOR, 0x20000100);
    EXPECT_EQ(rig.Read(HW_VTOR), c.type == CoreType::kM0 ? 0u : 0x20000100u) << "the M0 has no VTOR";
  }
  CoreRig rig;
  // Write-one-to-clear status, narrow writes merging into the other byte lanes.
  rig.Write(HW_DFSR, 0);
  rig.core().SystemControl().SetDfsr(HW_DFSR_HALTED | HW_DFSR_BKPT);
  // Writing a 1 clears that flag alone, so HALTED goes and BKPT stays.
  rig.Write(HW_DFSR, HW_DFSR_HALTED);
  EXPECT_EQ(rig.Read(HW_DFSR), HW_DFSR_BKPT);
  rig.Write(0xE000ED20, 0xF0F00000);  // SHPR3
  // Address 0xE000ED23 is the top byte of SHPR3: 0xF0 there becomes 0x40, and the 0xF0 in the byte
  // below is kept.
  ASSERT_TRUE(rig.core().PrivateBus().Write(0xE000ED23, 1, 0x40, Initiator::kCpu));
  EXPECT_EQ(rig.Read(0xE000ED20), 0x40F00000u);
  rig.Write(0xE000E100, 0x5);  // NVIC ISER0
  // Setting and clearing go through separate registers, and zeros in a write change nothing: 0x5
  // enables interrupts 0 and 2, then 0x1 disables interrupt 0 and leaves 0x4.
  rig.Write(0xE000E180, 0x1);  // ICER0
  EXPECT_EQ(rig.Read(0xE000E100), 0x4u);
}

}  // namespace
}  // namespace sim::test
