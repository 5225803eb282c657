#include "sim/board/core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/hw_constants.h"
#include "sim/board/core_fault_locator.h"
#include "sim/board/core_registers.h"

namespace sim {

namespace {

// An odd address: a Thumb PC never equals it, so execution never ends there by itself.
constexpr std::uint64_t kNoEndAddress = 0xFFFFFFFFu;
// Where a core that locked up during its reset sits.
constexpr std::uint32_t kResetLockupPc = 0xFFFFFFFEu;
constexpr std::uint32_t kControlMask = HW_DHCSR_C_DEBUGEN | HW_DHCSR_C_HALT | HW_DHCSR_C_STEP | HW_DHCSR_C_MASKINTS;

// Exception numbers Unicorn reports through its interrupt hook.
constexpr std::uint32_t kExcpSvc = 2, kExcpPrefetchAbort = 3, kExcpDataAbort = 4, kExcpBkpt = 7;

int CpuModel(CoreType type) {
  switch (type) {
    case CoreType::kM0:
    case CoreType::kM0Plus: return UC_CPU_ARM_CORTEX_M0;  // the emulator has no M0+ model
    case CoreType::kM3: return UC_CPU_ARM_CORTEX_M3;
    case CoreType::kM4: return UC_CPU_ARM_CORTEX_M4;
    case CoreType::kM7: return UC_CPU_ARM_CORTEX_M7;
  }
  return UC_CPU_ARM_CORTEX_M4;
}

int UcRegister(int reg) {
  if (reg >= 0 && reg <= 12) return UC_ARM_REG_R0 + reg;
  if (reg >= core_reg::kS0 && reg <= core_reg::kS31) return UC_ARM_REG_S0 + (reg - core_reg::kS0);
  switch (reg) {
    case core_reg::kSp: return UC_ARM_REG_SP;
    case core_reg::kLr: return UC_ARM_REG_LR;
    case core_reg::kPc: return UC_ARM_REG_PC;
    case core_reg::kXpsr: return UC_ARM_REG_XPSR;
    case core_reg::kMsp: return UC_ARM_REG_MSP;
    case core_reg::kPsp: return UC_ARM_REG_PSP;
    case core_reg::kFpscr: return UC_ARM_REG_FPSCR;
    default: return UC_ARM_REG_INVALID;
  }
}

bool IsBankedOrMask(int reg) { return reg == core_reg::kMsp || reg == core_reg::kPsp || reg == core_reg::kSpecial; }

}  // namespace

const char *CoreStateWord(CoreState state) {
  switch (state) {
    case CoreState::kRunning: return "running";
    case CoreState::kHalted: return "halted";
    case CoreState::kLockup: return "lockup";
    case CoreState::kSleeping: return "sleeping";
    case CoreState::kReset: return "reset";
  }
  return "reset";
}

Core::Core(int index, CoreType type, Bus &systemBus, CoreHost &host)
    : index_(index), type_(type), host_(host), bus_(&systemBus), scs_(*this, type, host.CoreClockHz()) {}

Core::~Core() {
  if (uc_) uc_close(uc_);
}

bool Core::Open(std::string &error) {
  char text[160];
  bus_.AddMmio("SCS", Scs::kBase, Scs::kSize, &scs_);
  uc_err err = uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_);
  if (err != UC_ERR_OK) {
    std::snprintf(text, sizeof text, "core %d: the CPU emulator did not start: %s", index_, uc_strerror(err));
    error = text;
    uc_ = nullptr;
    return false;
  }
  err = uc_ctl_set_cpu_model(uc_, CpuModel(type_));
  if (err != UC_ERR_OK) {
    std::snprintf(text, sizeof text, "core %d: the CPU model was refused: %s", index_, uc_strerror(err));
    error = text;
    return false;
  }
  if (!bus_.MapInto(uc_)) {
    std::snprintf(text, sizeof text, "core %d: the memory map could not be mapped into the CPU", index_);
    error = text;
    return false;
  }
  bus_.SetCpuFaultListener([this](std::uint32_t address, bool write) {
    (void)write;
    OnBusFault(address);
  });
  uc_hook hook;
  err = uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void *>(&Core::OnBlock), this, 1, 0);
  if (err == UC_ERR_OK) {
    err = uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&Core::OnInterrupt), this, 1, 0);
  }
  if (err == UC_ERR_OK) {
    err = uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(&Core::OnInvalidAccess), this, 1, 0);
  }
  if (err != UC_ERR_OK) {
    std::snprintf(text, sizeof text, "core %d: the CPU hooks were refused: %s", index_, uc_strerror(err));
    error = text;
    return false;
  }
  scs_.Reset(true, host_.NowNs());
  state_ = CoreState::kReset;
  resetSeen_ = true;
  return true;
}

// ---- Registers ----

// The emulator applies the MRS and MSR privilege rules to the stack pointers and the special
// registers: an unprivileged thread reads them as 0 and cannot write them. The debugger is not
// bound by those rules, so these accesses happen from handler mode, with xPSR put back after.
void Core::WithPrivilege(const std::function<void()> &access) {
  std::uint32_t xpsr = 0;
  uc_reg_read(uc_, UC_ARM_REG_XPSR, &xpsr);
  if ((xpsr & 0x1FFu) != 0) {
    access();
    return;
  }
  std::uint32_t handler = (xpsr & ~0x1FFu) | 3u;
  uc_reg_write(uc_, UC_ARM_REG_XPSR, &handler);
  access();
  uc_reg_write(uc_, UC_ARM_REG_XPSR, &xpsr);
  if (!IsArmv6m(type_)) uc_reg_write(uc_, UC_ARM_REG_XPSR_NZCVQG, &xpsr);
}

std::uint32_t Core::ReadRaw(int reg) {
  std::uint32_t value = 0;
  if (reg == core_reg::kSpecial) {
    std::uint32_t control = 0, faultmask = 0, basepri = 0, primask = 0;
    WithPrivilege([&] {
      uc_reg_read(uc_, UC_ARM_REG_CONTROL, &control);
      uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &primask);
      if (!IsArmv6m(type_)) {
        uc_reg_read(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
        uc_reg_read(uc_, UC_ARM_REG_BASEPRI, &basepri);
      }
    });
    return (control & 0xFF) << 24 | (faultmask & 0xFF) << 16 | (basepri & 0xFF) << 8 | (primask & 0xFF);
  }
  int id = UcRegister(reg);
  if (id == UC_ARM_REG_INVALID) return 0;
  if (IsBankedOrMask(reg)) {
    WithPrivilege([&] { uc_reg_read(uc_, id, &value); });
  } else {
    uc_reg_read(uc_, id, &value);
  }
  return value;
}

void Core::WriteRaw(int reg, std::uint32_t value) {
  switch (reg) {
    case core_reg::kPc: SetPc(value); return;
    case core_reg::kXpsr:
      uc_reg_write(uc_, UC_ARM_REG_XPSR, &value);
      // The full-register write leaves the GE flags alone; they have a write of their own.
      if (!IsArmv6m(type_)) uc_reg_write(uc_, UC_ARM_REG_XPSR_NZCVQG, &value);
      return;
    case core_reg::kSpecial: WriteSpecial(value); return;
    default: break;
  }
  int id = UcRegister(reg);
  if (id == UC_ARM_REG_INVALID) return;
  if (IsBankedOrMask(reg)) {
    WithPrivilege([&] { uc_reg_write(uc_, id, &value); });
  } else {
    uc_reg_write(uc_, id, &value);
  }
}

void Core::WriteSpecial(std::uint32_t packed) {
  std::uint32_t control = packed >> 24, faultmask = (packed >> 16) & 0xFF;
  std::uint32_t basepri = (packed >> 8) & 0xFF, primask = packed & 0xFF;
  WithPrivilege([&] {
    uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &primask);
    if (!IsArmv6m(type_)) {
      uc_reg_write(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
      uc_reg_write(uc_, UC_ARM_REG_BASEPRI, &basepri);
    }
    uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
  });
}

std::uint32_t Core::Pc() {
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  return pc;
}

// The emulator takes bit 0 of a PC write as the Thumb state; keep the state xPSR holds.
void Core::SetPc(std::uint32_t pc) {
  std::uint32_t thumb = (ReadRaw(core_reg::kXpsr) & kXpsrT) ? 1u : 0u;
  std::uint32_t value = (pc & ~1u) | thumb;
  uc_reg_write(uc_, UC_ARM_REG_PC, &value);
}

void Core::ResetRegisters() {
  WriteRaw(core_reg::kXpsr, kXpsrT);
  WriteSpecial(0);
  WriteRaw(core_reg::kLr, 0xFFFFFFFFu);
  if (HasFpu(type_)) WriteRaw(core_reg::kFpscr, 0);
}

DebugResult Core::ReadRegister(int reg, std::uint32_t &value) {
  value = 0;
  if (state_ != CoreState::kHalted) return DebugResult::kNotHalted;
  if (IsCoreRegister(type_, reg)) value = EffectiveRegisterValue(type_, reg, ReadRaw(reg));
  return DebugResult::kOk;
}

DebugResult Core::WriteRegister(int reg, std::uint32_t value) {
  if (state_ != CoreState::kHalted) return DebugResult::kNotHalted;
  if (IsCoreRegister(type_, reg)) WriteRaw(reg, EffectiveRegisterValue(type_, reg, value));
  std::uint32_t readBack = 0;
  ReadRegister(reg, readBack);
  return readBack == value ? DebugResult::kOk : DebugResult::kRegisterMismatch;
}

// ---- Halting debug ----

std::uint32_t Core::ReadDhcsr() {
  std::uint32_t value = control_;
  switch (state_) {
    case CoreState::kHalted: value |= HW_DHCSR_S_HALT | HW_DHCSR_S_REGRDY; break;
    case CoreState::kSleeping: value |= HW_DHCSR_S_SLEEP; break;
    case CoreState::kLockup: value |= HW_DHCSR_S_LOCKUP; break;
    case CoreState::kRunning:
    case CoreState::kReset: break;
  }
  // A running core retires instructions all the time; the sticky bits keep what happened since
  // the last read.
  if (retired_ || state_ == CoreState::kRunning) value |= HW_DHCSR_S_RETIRE_ST;
  if (resetSeen_ || state_ == CoreState::kReset) value |= HW_DHCSR_S_RESET_ST;
  retired_ = false;
  if (state_ != CoreState::kReset) resetSeen_ = false;
  return value;
}

void Core::WriteDhcsr(std::uint32_t value, Initiator who) {
  // Halting debug control belongs to the debugger; the debug key guards every write.
  if (who != Initiator::kDebug || (value & 0xFFFF0000u) != HW_DHCSR_KEY) return;
  std::uint32_t control = value & kControlMask;
  if (!(control & HW_DHCSR_C_DEBUGEN)) control = 0;
  control_ = control;
  switch (state_) {
    case CoreState::kReset: return;  // a halt request waits for the end of the reset
    case CoreState::kHalted:
      if (control & HW_DHCSR_C_HALT) return;
      if (control & HW_DHCSR_C_STEP) {
        Step();
      } else {
        Resume();
      }
      return;
    case CoreState::kRunning:
    case CoreState::kSleeping:
    case CoreState::kLockup:
      if ((control & HW_DHCSR_C_HALT) && !haltIgnored_ && !(lockupStuck_ && state_ == CoreState::kLockup)) {
        EnterHalt(HW_DFSR_HALTED);
      }
      return;
  }
}

void Core::ReleaseDebug() { WriteDhcsr(HW_DHCSR_KEY, Initiator::kDebug); }

void Core::SetFrozen(bool frozen) { scs_.Systick().SetFrozen(host_.NowNs(), frozen); }

void Core::EnterHalt(std::uint32_t dfsrCause) {
  state_ = CoreState::kHalted;
  control_ |= HW_DHCSR_C_HALT;  // entering debug state sets C_HALT, so a write-back keeps the core halted
  deepSleep_ = false;
  lockupStuck_ = false;
  scs_.SetDfsr(dfsrCause);
  SetFrozen(true);
}

void Core::Resume() {
  state_ = CoreState::kRunning;
  SetFrozen(false);
}

void Core::EnterLockup(std::uint32_t pc) {
  SetPc(pc);
  state_ = CoreState::kLockup;
  deepSleep_ = false;
  SetFrozen(false);
}

// WFI and WFE alike: no event register is modelled, so WFE waits for the same wake-up events.
void Core::EnterSleep() {
  state_ = CoreState::kSleeping;
  deepSleep_ = scs_.SleepDeep();
  sleepInterrupts_ = scs_.Systick().InterruptCount();
}

std::uint64_t Core::Advance(std::uint64_t nowNs) {
  SysTick &systick = scs_.Systick();
  systick.Advance(nowNs);
  if (state_ != CoreState::kSleeping || deepSleep_) return SysTick::kNever;  // stop mode: clocks are off
  if (systick.InterruptCount() != sleepInterrupts_) {
    state_ = CoreState::kRunning;
    return SysTick::kNever;
  }
  return systick.NextInterruptNs(nowNs);
}

// ---- Resets ----

void Core::EnterReset(ResetKind kind) {
  const std::uint64_t now = host_.NowNs();
  if (kind == ResetKind::kPowerOn) control_ = 0;
  state_ = CoreState::kReset;
  resetSeen_ = true;
  retired_ = false;
  deepSleep_ = false;
  lockupStuck_ = false;
  scs_.Reset(kind == ResetKind::kPowerOn, now);
  scs_.Systick().SetFrozen(now, false);
}

void Core::LeaveReset(std::uint32_t bootBase, const LeaveOptions &options) {
  ResetRegisters();
  std::uint32_t sp = 0, pc = 0;
  bool fetched = bus_.Read(bootBase, 4, sp, Initiator::kCpu) && bus_.Read(bootBase + 4, 4, pc, Initiator::kCpu);
  if (fetched) {
    WriteRaw(core_reg::kMsp, sp & ~3u);
    WriteRaw(core_reg::kXpsr, (pc & 1u) ? kXpsrT : 0u);
    SetPc(pc);
  }
  if (options.forceLockup) {
    EnterLockup(kResetLockupPc);
    lockupStuck_ = options.stuck;
    return;
  }
  if (!fetched && !options.asleep) {
    scs_.NoteFault(Scs::Fault::kVectorTable, bootBase);
    EnterLockup(kResetLockupPc);
    return;
  }
  bool vectorCatch = (scs_.Demcr() & HW_DEMCR_VC_CORERESET) != 0;
  bool haltPending = (control_ & HW_DHCSR_C_HALT) != 0 && !haltIgnored_;
  if (DebugEnabled() && (vectorCatch || haltPending)) {
    EnterHalt(vectorCatch ? HW_DFSR_VCATCH : HW_DFSR_HALTED);
  } else if (options.asleep) {
    EnterSleep();
  } else {
    Resume();
  }
}

// ---- Execution ----

void Core::RunSlice() {
  if (state_ == CoreState::kRunning) Execute(0);
}

void Core::Step() {
  state_ = CoreState::kRunning;  // for the one instruction; SysTick stays frozen
  Execute(1);
}

void Core::Execute(std::size_t count) {
  std::uint32_t pc = Pc();
  if (!(ReadRaw(core_reg::kXpsr) & kXpsrT)) {
    // Executing with EPSR.T = 0 faults on the first instruction.
    scs_.NoteFault(Scs::Fault::kInvalidState, pc);
    EnterLockup(pc);
    return;
  }
  if (count != 0) {
    stopRequested_.store(false);  // a step always executes its instruction
    // The emulator counts instructions with a hook that code translated during a free run lacks:
    // without a flush, a step would run on through such code.
    if (ranFree_) uc_ctl_flush_tlb(uc_);
    ranFree_ = false;
  } else {
    ranFree_ = true;
  }
  stop_ = Stop::kNone;
  stoppedByRequest_ = false;
  invalidAccess_ = false;
  busFault_ = false;
  faultSnapshot_ = false;
  executing_ = true;
  auto started = std::chrono::steady_clock::now();
  uc_err err = uc_emu_start(uc_, pc | 1u, kNoEndAddress, 0, count);
  auto spent = std::chrono::steady_clock::now() - started;
  executing_ = false;
  bus_.SettleCpuWrites();
  if (count == 0) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
    instructions_ += static_cast<std::uint64_t>(ns > 0 ? ns : 0) * host_.CoreClockHz() / 1'000'000'000u;
  }
  ApplyPendingInvalidation();
  AfterExecution(err, count == 1);
}

bool Core::OpcodeBefore(std::uint32_t pc, std::uint16_t narrow, std::uint16_t wideSecond) {
  std::uint16_t half[2] = {0, 0};
  if (pc >= 2 && uc_mem_read(uc_, pc - 2, &half[1], 2) == UC_ERR_OK && half[1] == narrow) return true;
  return pc >= 4 && uc_mem_read(uc_, pc - 4, half, 4) == UC_ERR_OK && half[0] == 0xF3AF && half[1] == wideSecond;
}

void Core::AfterExecution(uc_err err, bool stepping) {
  if (busFault_) {
    scs_.NoteFault(Scs::Fault::kDataBus, invalidAddress_);
    EnterLockup(faultSnapshot_ ? FaultingInstruction(faultBlockStart_, invalidAddress_) : Pc());
    return;
  }
  if (stop_ == Stop::kBreakpoint) {
    // A BKPT halts with PC on the instruction; without halting debug it is a fault.
    if (DebugEnabled()) {
      SetPc(stopPc_);
      EnterHalt(HW_DFSR_BKPT);
    } else {
      scs_.NoteFault(Scs::Fault::kDebugEvent, stopPc_);
      EnterLockup(stopPc_);
    }
    return;
  }
  if (stop_ == Stop::kException) {
    EnterLockup(stopPc_);
    return;
  }
  if (state_ != CoreState::kRunning) return;
  const std::uint32_t pc = Pc();
  switch (err) {
    case UC_ERR_OK:
      if (stepping) break;
      // WFI ends the emulation with PC after it; a stop at a block boundary leaves PC anywhere.
      if (!stoppedByRequest_ && OpcodeBefore(pc, 0xBF30, 0x8003)) EnterSleep();
      return;
    case UC_ERR_INSN_INVALID:
      // WFE ends it as an invalid instruction with PC after it; UDF and EPSR.T = 0 with PC on it.
      if (OpcodeBefore(pc, 0xBF20, 0x8002)) {
        if (stepping) break;
        EnterSleep();
        return;
      }
      scs_.NoteFault((ReadRaw(core_reg::kXpsr) & kXpsrT) ? Scs::Fault::kUndefined : Scs::Fault::kInvalidState, pc);
      EnterLockup(pc);
      return;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
      // The engine leaves PC at the start of the block that made the access.
      scs_.NoteFault(Scs::Fault::kDataBus, invalidAccess_ ? invalidAddress_ : 0);
      EnterLockup(invalidAccess_ ? FaultingInstruction(pc, invalidAddress_) : pc);
      return;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED:
      scs_.NoteFault(Scs::Fault::kInstructionBus, pc);
      EnterLockup(pc);
      return;
    default:
      scs_.NoteFault(Scs::Fault::kEscalated, pc);
      EnterLockup(pc);
      return;
  }
  // One instruction stepped: it retired, and the core is back in debug state.
  retired_ = true;
  ++instructions_;
  EnterHalt(HW_DFSR_HALTED);
}

// Stop requests end a slice here, at the start of a block, where the engine's state is exact: an
// engine stopped from elsewhere (another thread, a register callback) may leave PC at the start of
// a block whose first instructions have already executed.
void Core::OnBlock(uc_engine *uc, std::uint64_t address, std::uint32_t size, void *self) {
  (void)address, (void)size;
  Core &core = *static_cast<Core *>(self);
  if (!core.stopRequested_.load(std::memory_order_relaxed)) return;
  core.stopRequested_.store(false, std::memory_order_relaxed);
  core.stoppedByRequest_ = true;
  uc_emu_stop(uc);
}

void Core::OnInterrupt(uc_engine *uc, std::uint32_t intno, void *self) {
  Core &core = *static_cast<Core *>(self);
  std::uint32_t pc = core.Pc();
  if (intno == kExcpBkpt) {
    core.stop_ = Stop::kBreakpoint;
    core.stopPc_ = pc;
  } else {
    core.stop_ = Stop::kException;
    // SVC is reported with PC after the instruction; the fault belongs to the instruction itself.
    core.stopPc_ = intno == kExcpSvc ? pc - 2 : pc;
    Scs::Fault fault = intno == kExcpPrefetchAbort ? Scs::Fault::kInstructionBus
                       : intno == kExcpDataAbort   ? Scs::Fault::kDataBus
                                                   : Scs::Fault::kEscalated;
    core.scs_.NoteFault(fault, core.stopPc_);
  }
  uc_emu_stop(uc);
}

bool Core::OnInvalidAccess(uc_engine *uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                           void *self) {
  (void)uc, (void)type, (void)size, (void)value;
  Core &core = *static_cast<Core *>(self);
  core.invalidAccess_ = true;
  core.invalidAddress_ = static_cast<std::uint32_t>(address);
  return false;  // not handled: the access faults
}

// A register block refused a CPU access: the access has completed (a read gave 0) and the
// instruction is still executing. Its registers are exact now, and PC holds the start of its block;
// the engine stops after the instruction, which is where the core locks up.
void Core::OnBusFault(std::uint32_t address) {
  busFault_ = true;
  invalidAddress_ = address;
  if (!executing_) return;
  faultSnapshot_ = true;
  faultBlockStart_ = Pc();
  for (int reg = 0; reg < 15; ++reg) faultRegisters_[reg] = ReadRaw(reg);
  uc_emu_stop(uc_);
}

std::uint32_t Core::FaultingInstruction(std::uint32_t blockStart, std::uint32_t address) {
  return LocateFaultingAccess(
      blockStart, address,
      [this](std::uint32_t at, std::uint16_t &half) { return uc_mem_read(uc_, at, &half, 2) == UC_ERR_OK; },
      [this](int reg) { return faultSnapshot_ && reg < 15 ? faultRegisters_[reg] : ReadRaw(reg); });
}

// ---- Translated code ----

void Core::InvalidateCode(std::uint32_t begin, std::uint32_t end, bool atSliceEnd) {
  if (!uc_ || end <= begin) return;
  if (executing_) {
    // The write came from this core's own slice: drop the code once the slice has ended, and end
    // it now so that nothing runs from stale translations.
    bool merged = false;
    for (auto &range : pendingInvalid_) {
      if (begin > range.second || end < range.first) continue;
      range = {std::min(range.first, begin), std::max(range.second, end)};
      merged = true;
      break;
    }
    if (!merged) pendingInvalid_.emplace_back(begin, end);
    if (!atSliceEnd) RequestStop();
    return;
  }
  uc_ctl_remove_cache(uc_, begin, end);
}

void Core::SetMemoryAccess(std::uint32_t address, std::uint32_t size, bool read, bool execute) {
  if (!uc_ || size == 0) return;
  const std::uint32_t perms = (read ? UC_PROT_READ : 0) | (execute ? UC_PROT_EXEC : 0);
  // Pages the engine reaches through callbacks are not its own to protect: the bus answers them.
  uc_mem_protect(uc_, address, size, perms);
  uc_ctl_remove_cache(uc_, address, std::uint64_t(address) + size);
}

std::uint32_t Core::PageSize() const {
  std::size_t size = 0;
  if (!uc_ || uc_query(uc_, UC_QUERY_PAGE_SIZE, &size) != UC_ERR_OK || size == 0) return 0x400;
  return static_cast<std::uint32_t>(size);
}

void Core::ApplyPendingInvalidation() {
  for (const auto &[begin, end] : pendingInvalid_) uc_ctl_remove_cache(uc_, begin, end);
  pendingInvalid_.clear();
}

}  // namespace sim
