// The Board's debug port and controls: each call is one debug access (board_run_loop.cpp has the
// pause protocol and the board's time-driven life).
#include "sim/board/board.h"

#include <algorithm>
#include <cstdio>

#include "common/hw_constants.h"
#include "sim/board/board_impl.h"
#include "sim/board/board_swo_line.h"
#include "sim/board/core_registers.h"

namespace sim {

namespace {

// The whole access has to fit between DHCSR and the last byte of DEMCR: a word at DEMCR passes, a
// word at DEMCR + 1 does not.
bool IsHaltingDebugRegister(std::uint32_t address, unsigned size) {
  return address >= HW_DHCSR && address + size <= HW_DEMCR + 4;
}

// Only a flash fault may be passed in, since whatever is not one of the three named cases turns
// into kBusyStuck. SetFault calls this from its four flash cases alone.
FlashFault FlashFaultOf(BoardFault fault) {
  switch (fault) {
    case BoardFault::kFlashProgramError: return FlashFault::kProgramError;
    case BoardFault::kFlashEraseError: return FlashFault::kEraseError;
    case BoardFault::kFlashWeakCell: return FlashFault::kWeakCell;
    default: return FlashFault::kBusyStuck;
  }
}

XmemFault XmemFaultOf(BoardFault fault) {
  switch (fault) {
    case BoardFault::kExternalProgramError: return XmemFault::kProgramError;
    case BoardFault::kExternalEraseError: return XmemFault::kEraseError;
    case BoardFault::kExternalBusyStuck: return XmemFault::kBusyStuck;
    default: return XmemFault::kNoAnswer;
  }
}

}  // namespace

Board::Impl::Impl(const BoardOptions &options) : options_(options), voltage_(options.voltage) {
  char text[160];
  model_ = FindDeviceModel(options_.device);
  if (!model_) {
    std::snprintf(text, sizeof text, "device 0x%03X is not modelled", options_.device);
    problem_ = text;
    return;
  }
  CoreType chosen = CoreType::kM4;
  if (!options_.core.empty() && !ParseCoreType(options_.core, chosen)) {
    std::snprintf(text, sizeof text, "unknown core type \"%.40s\"", options_.core.c_str());
    problem_ = text;
    return;
  }
  if (model_->cores.empty() || model_->accessPorts.empty()) {
    std::snprintf(text, sizeof text, "device 0x%03X has no core", options_.device);
    problem_ = text;
    return;
  }
  hardware_ = std::make_unique<BoardHardware>(*model_, options_, *this);
  if (!hardware_->Problem().empty()) {
    problem_ = hardware_->Problem();
    return;
  }
  // Ports to cores the board does not have (a single-core variant) do not exist either.
  for (const AccessPortSpec &port : model_->accessPorts) {
    if (port.core < hardware_->CoreCount()) accessPorts_.push_back(port);
  }
  for (int i = 0; i < hardware_->CoreCount(); ++i) {
    auto core = std::make_unique<Core>(i, hardware_->CoreTypeOf(i), hardware_->SystemBus(), *this);
    hardware_->AddCorePrivateBlocks(i, core->PrivateBus());
    std::string error;
    if (!core->Open(error)) {
      problem_ = error;
      cores_.clear();
      return;
    }
    cores_.push_back(std::move(core));
  }
  // A write through any core's bus reaches the system bus's listener too.
  hardware_->SystemBus().SetCodeWriteListener(
      [this](std::uint32_t begin, std::uint32_t end) { InvalidateCode(begin, end); });
  coreResetEndNs_.assign(cores_.size(), 0);
  coreResetPending_.assign(cores_.size(), false);
  bootHeld_.assign(cores_.size(), false);
  if (voltage_ > 0) {
    // Powered before anyone could connect: the power-on reset is over, unless something holds it.
    PowerOn(/*hardwareFresh=*/true);
    resetEndNs_ = NowNs();
    Service(resetEndNs_);
  }
  runThread_ = std::thread([this] { RunLoop(); });
  pacerThread_ = std::thread([this] { PacerLoop(); });
}

// Both threads are joined before the state is saved, so no core is still writing to the memories
// while they are stored.
Board::Impl::~Impl() {
  if (runThread_.joinable()) {
    {
      // Access pauses a running core, and its scope ends before the join. Holding the board while
      // joining could keep the run loop from ever getting it to see quit_.
      Access access(*this);
      quit_ = true;
    }
    runThread_.join();
  }
  if (pacerThread_.joinable()) {
    {
      // The flag changes under the mutex that goes with the condition variable, so the
      // notification cannot fall between the pacer's check and its wait.
      std::lock_guard<std::mutex> lock(pacerMutex_);
      pacerQuit_ = true;
    }
    pacerCv_.notify_all();
    pacerThread_.join();
  }
  // A board that goes keeps what its non-volatile memories hold.
  if (hardware_) hardware_->SaveState();
}

// ---- Services for the hardware and the cores (board lock held) ----

void Board::Impl::RequestSystemReset() {
  // Only marks the reset as pending. A core that is executing is asked to stop, so that the mark
  // is noticed soon rather than after its full run.
  systemResetPending_ = true;
  if (runningCore_) runningCore_->RequestStop();
}

void Board::Impl::SystemResetRequested(int core) {
  (void)core;
  // The kResetIgnored fault is tested here and not in RequestSystemReset, so a caller that goes
  // there directly still gets its reset.
  if (resetIgnored_) return;
  RequestSystemReset();
}

// Works like RequestSystemReset but marks a single core; an index outside the board's cores is
// dropped.
void Board::Impl::CoreResetRequested(int core) {
  if (core < 0 || core >= static_cast<int>(cores_.size())) return;
  coreResetPending_[core] = true;
  if (runningCore_) runningCore_->RequestStop();
}

bool Board::Impl::CoreHalted(int core) const {
  return core >= 0 && core < static_cast<int>(cores_.size()) && cores_[core]->State() == CoreState::kHalted;
}

bool Board::Impl::TraceEnabled(int core) const {
  return core >= 0 && core < static_cast<int>(cores_.size()) &&
         (cores_[core]->SystemControl().Demcr() & HW_DEMCR_TRCENA) != 0;
}

void Board::Impl::EmitSwo(const std::uint8_t *bytes, std::size_t count, std::uint32_t swoHz) {
  if (!traceSink_ || count == 0) return;
  if (SwoRatesMatch(swoHz, traceHz_)) {
    traceSink_->TraceBytes(bytes, count);
    return;
  }
  // With differing rates the bytes are sent at swoHz and received at traceHz_, so the sink gets
  // what a wrongly set receiver would make of them. That may be nothing at all, in which case the
  // sink is not called.
  std::vector<std::uint8_t> garbled = ReceiveUart(bytes, count, swoHz, traceHz_);
  if (!garbled.empty()) traceSink_->TraceBytes(garbled.data(), garbled.size());
}

// Nanoseconds since start_ on the steady clock, so changes of the wall clock do not move deadlines
// such as resetEndNs_ and nrstPulseEndNs_, which use the same scale.
std::uint64_t Board::Impl::NowNs() const {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// ---- Debug-side helpers ----

bool Board::Impl::DebugStopEnabled() { return (hardware_->DebugUnitControl() & HW_DBGMCU_CR_DBG_STOP) != 0; }

// Both conditions must hold: C2BOOT set in CR4 and DDS clear in SFR. A register that cannot be
// read counts as not reachable.
bool Board::Impl::SecondCoreReachable() {
  std::uint32_t cr4 = 0, sfr = 0;
  Bus &bus = hardware_->SystemBus();
  return bus.Read(HW_0X495_PWR_CR4, 4, cr4, Initiator::kDebug) && (cr4 & HW_0X495_PWR_CR4_C2BOOT) &&
         bus.Read(HW_0X495_FLASH_SFR, 4, sfr, Initiator::kDebug) && !(sfr & HW_0X495_FLASH_SFR_DDS);
}

DebugResult Board::Impl::Gate(int ap, Core *&core) {
  core = nullptr;
  if (!powered_ || !attached_ || cores_.empty() || !linkUp_) return DebugResult::kNoAnswer;
  if (hardware_->ProtectionLevel() == 2) return DebugResult::kNoAnswer;
  if (ap < 0 || ap >= static_cast<int>(accessPorts_.size())) return DebugResult::kBadAp;
  int index = accessPorts_[ap].core;
  if (index < 0 || index >= static_cast<int>(cores_.size())) return DebugResult::kBadAp;
  // In stop mode the debug port is clocked only when the debug unit keeps it so.
  if (cores_[index]->DeepSleep() && !DebugStopEnabled()) return DebugResult::kNoAnswer;
  if (model_->id == kBootGatedDevice && index == 1 && !SecondCoreReachable()) return DebugResult::kFault;
  core = cores_[index].get();
  return DebugResult::kOk;
}

bool Board::Impl::SystemBusBlocked() const { return systemReset_; }

// Shared by ReadMemory and WriteMemory, which pass exactly one of out and in; a non-null in
// selects writing. failedAt stays 0 on success and when Gate refuses. A length of 0 skips the loop
// and reports kOk if the gate is open.
DebugResult Board::Impl::MemoryAccess(int ap, std::uint32_t address, unsigned width, std::uint8_t *out,
                                      const std::uint8_t *in, std::uint32_t length, std::uint32_t &failedAt) {
  failedAt = 0;
  // Clearing the buffer first means that bytes from a failed access onwards read as 0 instead of
  // keeping the caller's old content.
  if (out) std::fill(out, out + length, std::uint8_t{0});
  Core *core = nullptr;
  DebugResult gate = Gate(ap, core);
  if (gate != DebugResult::kOk) return gate;
  if (width != 1 && width != 4) {
    failedAt = address;
    return DebugResult::kFault;
  }
  // The core's own bus is used, so that addresses such as DHCSR reach the core behind this port
  // and not another one.
  Bus &bus = core->PrivateBus();
  for (std::uint32_t offset = 0; offset < length;) {
    std::uint32_t at = address + offset;
    // A word burst finishes byte by byte when fewer than four bytes remain: a length of 10 is
    // moved as 4, 4, 1 and 1.
    unsigned size = width == 4 && length - offset >= 4 ? 4 : 1;
    // While the target is in reset only the halting debug registers answer.
    bool ok = !SystemBusBlocked() || IsHaltingDebugRegister(at, size);
    if (ok && in) {
      std::uint32_t value = 0;
      // The lowest address holds the least significant byte: 78 56 34 12 is written as 0x12345678.
      // The read branch takes the value apart in the same order.
      for (unsigned i = 0; i < size; ++i) value |= std::uint32_t{in[offset + i]} << (8 * i);
      ok = bus.Write(at, size, value, Initiator::kDebug);
    } else if (ok) {
      std::uint32_t value = 0;
      ok = bus.Read(at, size, value, Initiator::kDebug);
      for (unsigned i = 0; ok && i < size; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    if (!ok) {
      // The accesses before this one stay done; nothing is rolled back.
      failedAt = at;
      return DebugResult::kFault;
    }
    offset += size;
  }
  return DebugResult::kOk;
}

// ---- Board ----

Board::Board(const BoardOptions &options) : impl_(std::make_unique<Impl>(options)) {}

Board::~Board() = default;

const BoardOptions &Board::Options() const { return impl_->options_; }

std::uint16_t Board::DeviceId() const { return impl_->options_.device; }

std::string Board::Problem() const { return impl_->problem_; }

void Board::SaveState() {
  if (!impl_->hardware_) return;
  Impl::Access access(*impl_);
  impl_->hardware_->SaveState();
}

double Board::Voltage() const {
  Impl::Access access(*impl_);
  // voltage_ keeps its setting while the target is detached, so the same reading returns when
  // kNoTarget is cleared.
  return impl_->powered_ && impl_->attached_ ? impl_->voltage_ : 0.0;
}

void Board::SetVoltage(double volts) {
  Impl::Access access(*impl_);
  // Negative values count as switching off and are stored as 0.
  if (volts <= 0) {
    impl_->voltage_ = 0;
    if (impl_->powered_) impl_->PowerOff();
    return;
  }
  bool wasPowered = impl_->powered_;
  impl_->voltage_ = volts;
  // Only the step from off to on causes a power-on reset. Going from 3.3 to 1.8 merely changes the
  // reading, and a board without cores stores the voltage but stays off.
  if (!wasPowered && !impl_->cores_.empty()) impl_->PowerOn();
}

void Board::PowerCycle() {
  Impl::Access access(*impl_);
  // A board at 0 V stays off; a powered one goes through PowerOn again.
  if (impl_->voltage_ > 0 && !impl_->cores_.empty()) impl_->PowerOn();
}

DebugResult Board::EnterDebug(bool jtag, std::uint32_t clockKhz) {
  Impl::Access access(*impl_);
  Impl &b = *impl_;
  if (!b.powered_ || !b.attached_ || b.cores_.empty()) return DebugResult::kNoAnswer;
  // No TAP on Armv6-M devices, nor on boards configured without JTAG.
  if (jtag && (!b.model_->jtag || !b.options_.jtag || IsArmv6m(b.cores_[0]->Type()))) return DebugResult::kNoAnswer;
  std::uint32_t limit = jtag ? b.options_.maxJtagKhz : b.options_.maxSwdKhz;
  if (limit != 0 && clockKhz > limit) return DebugResult::kNoAnswer;
  if (b.cores_[0]->DeepSleep() && !b.DebugStopEnabled()) return DebugResult::kNoAnswer;
  // Level 2 read-out protection disables the debug port for good.
  if (b.hardware_->ProtectionLevel() == 2) return DebugResult::kNoAnswer;
  b.linkUp_ = true;
  b.linkJtag_ = jtag;
  b.intrusion_ = true;
  return DebugResult::kOk;
}

void Board::ExitDebug() {
  // The probe's link ends; the target and its debug port stay as they are.
  Impl::Access access(*impl_);
}

// accessPorts_ may already be filled when a core failed to open, hence the test of cores_.
int Board::AccessPortCount() const { return static_cast<int>(impl_->cores_.empty() ? 0 : impl_->accessPorts_.size()); }

std::uint32_t Board::AccessPortIdr(int ap) const {
  if (ap < 0 || ap >= AccessPortCount()) return 0;
  return impl_->accessPorts_[ap].idr;
}

DebugResult Board::ReadMemory(int ap, std::uint32_t address, unsigned width, std::uint8_t *out, std::uint32_t length,
                              std::uint32_t &failedAt) {
  // A null buffer is accepted only with a length of 0, where MemoryAccess never touches it.
  // WriteMemory keeps the same rule.
  if (!out && length) {
    failedAt = address;
    return DebugResult::kFault;
  }
  Impl::Access access(*impl_);
  return impl_->MemoryAccess(ap, address, width, out, nullptr, length, failedAt);
}

DebugResult Board::WriteMemory(int ap, std::uint32_t address, unsigned width, const std::uint8_t *in,
                               std::uint32_t length, std::uint32_t &failedAt) {
  if (!in && length) {
    failedAt = address;
    return DebugResult::kFault;
  }
  Impl::Access access(*impl_);
  return impl_->MemoryAccess(ap, address, width, nullptr, in, length, failedAt);
}

DebugResult Board::ReadCoreRegister(int ap, int reg, std::uint32_t &value) {
  Impl::Access access(*impl_);
  value = 0;
  Core *core = nullptr;
  DebugResult gate = impl_->Gate(ap, core);
  return gate != DebugResult::kOk ? gate : core->ReadRegister(reg, value);
}

DebugResult Board::WriteCoreRegister(int ap, int reg, std::uint32_t value) {
  Impl::Access access(*impl_);
  Core *core = nullptr;
  DebugResult result = impl_->Gate(ap, core);
  if (result != DebugResult::kOk) return result;
  result = core->WriteRegister(reg, value);
  // The write has already taken place, so the register holds the new value although the caller is
  // told of a mismatch. A negative registerVerifyReg_ applies the fault to all registers.
  if (result == DebugResult::kOk && impl_->registerVerifyFault_ &&
      (impl_->registerVerifyReg_ < 0 || impl_->registerVerifyReg_ == reg)) {
    result = DebugResult::kRegisterMismatch;
  }
  return result;
}

DebugResult Board::ReadAllCoreRegisters(int ap, std::uint32_t out[21]) {
  Impl::Access access(*impl_);
  std::fill(out, out + 21, 0u);
  Core *core = nullptr;
  DebugResult gate = impl_->Gate(ap, core);
  if (gate != DebugResult::kOk) return gate;
  // R0-R15 by their own numbers, then xPSR, MSP, PSP, the CONTROL word and FPSCR.
  static const int kAfterPc[5] = {core_reg::kXpsr, core_reg::kMsp, core_reg::kPsp, core_reg::kSpecial,
                                  core_reg::kFpscr};
  for (int i = 0; i < 21; ++i) {
    // The first 16 entries use their index as the register number and the rest go through the
    // table: entry 19 takes kAfterPc[3], which is kSpecial. The first failure ends the loop,
    // leaving later entries at 0.
    DebugResult result = core->ReadRegister(i < 16 ? i : kAfterPc[i - 16], out[i]);
    if (result != DebugResult::kOk) return result;
  }
  return DebugResult::kOk;
}

DebugResult Board::CloseAccessPort(int ap) {
  Impl::Access access(*impl_);
  Core *core = nullptr;
  DebugResult gate = impl_->Gate(ap, core);
  if (gate != DebugResult::kOk) return gate;
  // Only this core is released; linkUp_ stays set, so the other ports remain usable without a new
  // EnterDebug.
  core->ReleaseDebug();
  return DebugResult::kOk;
}

void Board::DriveNrst(bool low) {
  Impl::Access access(*impl_);
  Impl &b = *impl_;
  if (low == b.nrstLow_) return;
  b.nrstLow_ = low;
  if (!b.powered_) return;
  if (low) {
    b.StartSystemReset(ResetCause::kNrst);
  } else {
    b.HoldReleased();
  }
}

void Board::PulseNrst() {
  Impl::Access access(*impl_);
  Impl &b = *impl_;
  b.nrstPulseEndNs_ = b.NowNs() + Impl::kNrstPulseNs;
  if (b.powered_) b.StartSystemReset(ResetCause::kNrst);
}

void Board::StartTrace(TraceSink *sink, std::uint32_t swoHz) {
  Impl::Access access(*impl_);
  impl_->traceSink_ = sink;
  impl_->traceHz_ = swoHz;
  // The sink and its rate must be set first, because this call may already emit trace bytes
  // through EmitSwo.
  if (sink && impl_->hardware_) impl_->hardware_->TraceCaptureStarted();
}

void Board::StopTrace() {
  Impl::Access access(*impl_);
  // EmitSwo runs with the board held, as this does, so the sink gets no more calls once StopTrace
  // has returned.
  impl_->traceSink_ = nullptr;
}

void Board::SetFault(BoardFault fault, bool on, int parameter) {
  Impl::Access access(*impl_);
  Impl &b = *impl_;
  switch (fault) {
    case BoardFault::kNoTarget:
      b.attached_ = !on;
      if (on) b.linkUp_ = false;
      break;
    case BoardFault::kExternalReset:
      if (on == b.externalResetFault_) break;
      b.externalResetFault_ = on;
      if (!b.powered_) break;
      if (on) {
        b.StartSystemReset(ResetCause::kNrst);
      } else {
        b.HoldReleased();
      }
      break;
    case BoardFault::kLockupAfterReset:
    case BoardFault::kLockupStuck:
      (fault == BoardFault::kLockupStuck ? b.lockupStuck_ : b.lockupAfterReset_) = on;
      if (on && b.ResetInProgress()) b.LatchResetFaults();
      break;
    case BoardFault::kHaltIgnored:
      for (auto &core : b.cores_) core->SetHaltIgnored(on);
      break;
    case BoardFault::kResetIgnored: b.resetIgnored_ = on; break;
    case BoardFault::kCoreRegVerify:
      b.registerVerifyFault_ = on;
      b.registerVerifyReg_ = parameter;
      break;
    case BoardFault::kWatchdogExpire:
      if (on && b.powered_ && b.hardware_) b.hardware_->ExpireWatchdog();
      break;
    case BoardFault::kFlashBusyStuck:
    case BoardFault::kFlashProgramError:
    case BoardFault::kFlashEraseError:
    case BoardFault::kFlashWeakCell:
      if (b.hardware_) b.hardware_->SetFlashFault(FlashFaultOf(fault), on, std::uint32_t(parameter));
      break;
    case BoardFault::kExternalProgramError:
    case BoardFault::kExternalEraseError:
    case BoardFault::kExternalBusyStuck:
    case BoardFault::kExternalNoAnswer:
      if (b.hardware_) b.hardware_->SetExternalFault(XmemFaultOf(fault), on, parameter);
      break;
  }
}

Board::Status Board::GetStatus() const {
  Impl::Access access(*impl_);
  const Impl &b = *impl_;
  Status status;
  for (const auto &core : b.cores_) {
    if (!status.coreStates.empty()) status.coreStates += ' ';
    status.coreStates += b.powered_ ? CoreStateWord(core->State()) : CoreStateWord(CoreState::kReset);
    status.instructions += core->Instructions();
  }
  status.resets = b.resets_;
  if (b.hardware_) {
    status.protectionLevel = b.hardware_->ProtectionLevel();
    for (const FlashController::OptionWord &word : b.hardware_->OptionWords()) {
      char text[96];
      std::snprintf(text, sizeof text, "%s loaded 0x%08X pending 0x%08X", word.name.c_str(),
                    static_cast<unsigned>(word.loaded), static_cast<unsigned>(word.pending));
      status.optionWords.push_back(text);
    }
  }
  return status;
}

}  // namespace sim
