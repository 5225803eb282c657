/*
 * Emulates the memory-mapped system registers of one Cortex-M core. Read and Write reduce an
 * access of any size and alignment to aligned 32-bit words, and ReadWord and WriteWord then pick
 * the register by offset and apply its side effects. Register values live in the members, while
 * SysTick keeps its own state, DHCSR goes to the Core, and reset requests go to the core's host. A
 * flag computed once from the core type, v6m_, narrows masks and hides registers on Armv6-M. Reset
 * must run before the registers show their reset values, because the constructor leaves CCR and
 * FPCCR at zero.
 */
#include "sim/board/scs.h"

#include "common/hw_constants.h"
#include "sim/board/core.h"
#include "sim/board/core_registers.h"

namespace sim {

namespace {

// Offsets from the SCS base.
constexpr std::uint32_t kIctr = 0x004, kActlr = 0x008;
constexpr std::uint32_t kSystCsr = 0x010, kSystRvr = 0x014, kSystCvr = 0x018, kSystCalib = 0x01C;
// The set and clear banks lie 0x80 apart in this order. ReadWord and WriteWord tell them apart by
// comparing offsets, so one range test from kIser up to kIabr covers all four. IABR itself is only
// the end marker: it has no storage and reads as zero.
constexpr std::uint32_t kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIabr = 0x300;
constexpr std::uint32_t kIpr = 0x400;
constexpr std::uint32_t kCpuid = 0xD00, kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10;
constexpr std::uint32_t kCcr = 0xD14, kShpr1 = 0xD18, kShpr3 = 0xD20, kShcsr = 0xD24;
constexpr std::uint32_t kCfsr = 0xD28, kHfsr = 0xD2C, kDfsr = 0xD30, kMmfar = 0xD34, kBfar = 0xD38;
constexpr std::uint32_t kAfsr = 0xD3C, kCpacr = 0xD88;
constexpr std::uint32_t kDhcsr = 0xDF0, kDcrsr = 0xDF4, kDcrdr = 0xDF8, kDemcr = 0xDFC;
constexpr std::uint32_t kStir = 0xF00, kFpccr = 0xF34, kFpcar = 0xF38, kFpdscr = 0xF3C;

// PendSV and SysTick have separate set and clear bits, so a zero written to either bit changes
// nothing.
constexpr std::uint32_t kIcsrNmiPendSet = 1u << 31, kIcsrPendSvSet = 1u << 28, kIcsrPendSvClr = 1u << 27;
constexpr std::uint32_t kIcsrPendStSet = 1u << 26, kIcsrPendStClr = 1u << 25, kIcsrIsrPending = 1u << 22;

// CFSR packs three status registers into one word: memory faults in bits 0-7, bus faults in 8-15,
// usage faults in 16-31.
constexpr std::uint32_t kCfsrIbusErr = 1u << 8, kCfsrPreciseErr = 1u << 9, kCfsrBfarValid = 1u << 15;
constexpr std::uint32_t kCfsrUndefInstr = 1u << 16, kCfsrInvState = 1u << 17;
constexpr std::uint32_t kHfsrVectTbl = 1u << 1, kHfsrForced = 1u << 30, kHfsrDebugEvt = 1u << 31;

// Direction of a DCRSR transfer: set copies DCRDR into the core register, clear copies the core
// register into DCRDR.
constexpr std::uint32_t kDcrsrWrite = 1u << 16;

}  // namespace

Scs::Scs(Core &core, CoreType type, std::uint32_t coreClockHz)
    : core_(core), type_(type), v6m_(IsArmv6m(type)), systick_(coreClockHz) {}

std::uint64_t Scs::Now() const { return core_.host_.NowNs(); }

// Time comes in as an argument so SysTick restarts from the caller's instant.
void Scs::Reset(bool powerOn, std::uint64_t nowNs) {
  systick_.Reset(nowNs);
  actlr_ = 0;
  nvicEnabled_.fill(0);
  nvicPending_.fill(0);
  nvicPriority_.fill(0);
  pendSv_ = nmiPending_ = false;
  vtor_ = priGroup_ = scr_ = 0;
  if (v6m_) {
    ccr_ = 0x00000208u;  // STKALIGN and UNALIGN_TRP, fixed
  } else {
    // Bit 18 is set on the M7 only. It lies outside the writable mask in WriteWord, so it stays
    // set whatever software writes.
    ccr_ = type_ == CoreType::kM7 ? 0x00040200u : 0x00000200u;
  }
  shpr_.fill(0);
  shcsr_ = cfsr_ = hfsr_ = mmfar_ = bfar_ = afsr_ = cpacr_ = 0;
  // Both top bits set turns on automatic and lazy saving of the floating-point state, the
  // architectural reset value.
  fpccr_ = HasFpu(type_) ? 0xC0000000u : 0;
  fpcar_ = fpdscr_ = 0;
  // Debug state outlives every other reset, so a debugger's vector catch settings in DEMCR still
  // hold when the core comes out of a reset it asked for.
  if (powerOn) {
    dfsr_ = dcrdr_ = demcr_ = 0;
  }
}

bool Scs::SleepDeep() const { return (scr_ & HW_SCR_SLEEPDEEP) != 0; }

// Bits are ORed in and stay until software writes ones to them or Reset runs, so several faults
// can show at once. The configurable faults also set FORCED in HFSR, since they end as a hard
// fault. The address is used for data bus errors only, where BFARVALID marks BFAR as meaningful.
void Scs::NoteFault(Fault fault, std::uint32_t address) {
  if (v6m_) return;  // Armv6-M has no fault status registers
  switch (fault) {
    case Fault::kDataBus:
      cfsr_ |= kCfsrPreciseErr | kCfsrBfarValid;
      bfar_ = address;
      hfsr_ |= kHfsrForced;
      break;
    case Fault::kInstructionBus:
      cfsr_ |= kCfsrIbusErr;
      hfsr_ |= kHfsrForced;
      break;
    case Fault::kUndefined:
      cfsr_ |= kCfsrUndefInstr;
      hfsr_ |= kHfsrForced;
      break;
    case Fault::kInvalidState:
      cfsr_ |= kCfsrInvState;
      hfsr_ |= kHfsrForced;
      break;
    case Fault::kVectorTable: hfsr_ |= kHfsrVectTbl; break;
    case Fault::kDebugEvent: hfsr_ |= kHfsrDebugEvt; break;
    case Fault::kEscalated: hfsr_ |= kHfsrForced; break;
  }
}

// An access inside one word is cut out of that word. One that crosses a word boundary is put
// together from single bytes, lowest address in the low bits: a halfword at offset 3 reads bytes 3
// and 4. A register with read side effects sees one word read for each of its bytes in that case.
std::uint32_t Scs::Read(std::uint32_t offset, unsigned size, Initiator who) {
  unsigned shift = (offset & 3u) * 8;
  if (size == 4 && shift == 0) return ReadWord(offset, who);
  if ((offset & 3u) + size > 4) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= Read(offset + i, 1, who) << (8 * i);
    return value;
  }
  // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for size 4.
  std::uint32_t mask = size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  return (ReadWord(offset & ~3u, who) >> shift) & mask;
}

// Uses the same three paths as Read. Example: byte 0xF0 written to offset 0xD22 gives word 0xD20,
// shift 16 and mask 0x00FF0000, so only the PendSV priority in SHPR3 changes and the SysTick
// priority in the top byte is written back as it was.
void Scs::Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) {
  unsigned shift = (offset & 3u) * 8;
  if (size == 4 && shift == 0) {
    WriteWord(offset, value, who);
    return;
  }
  if ((offset & 3u) + size > 4) {
    for (unsigned i = 0; i < size; ++i) Write(offset + i, 1, (value >> (8 * i)) & 0xFF, who);
    return;
  }
  // Narrow writes merge into the register's other byte lanes; write-one-to-act registers see zeros there.
  std::uint32_t mask = ((size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1)) << shift;
  std::uint32_t word = offset & ~3u;
  // The old value is fetched only where writing it back is harmless. PeekWord is used instead of
  // ReadWord so that the fetch does not disturb SysTick's clear-on-read flag.
  std::uint32_t base = WriteOneRegister(word) ? 0 : PeekWord(word);
  WriteWord(word, (base & ~mask) | ((value << shift) & mask), who);
}

// Names the registers where a written one acts or where the old value must not be written back.
// Byte 0x82 at 0xD29 becomes 0x00008200 and clears just BFARVALID and PRECISERR; merged with the
// old CFSR it would clear every bit that was set. A new register with such behaviour has to be
// added here. The first test covers the four NVIC set and clear banks.
bool Scs::WriteOneRegister(std::uint32_t offset) const {
  if (offset >= kIser && offset < kIabr) return true;
  switch (offset) {
    case kIcsr:
    case kAircr:
    case kCfsr:
    case kHfsr:
    case kDfsr:
    case kAfsr:
    case kDhcsr:
    case kDcrsr:
    case kStir:
    case kSystCvr: return true;
    default: return false;
  }
}

// SYST_CSR is the exception because an ordinary read clears its COUNTFLAG, which a byte write by
// software must not do.
std::uint32_t Scs::PeekWord(std::uint32_t offset) {
  if (offset == kSystCsr) return systick_.PeekCsr(Now());
  return ReadWord(offset, Initiator::kDebug);
}

// Builds the pending bits and the pending exception number from current state; nothing is stored.
// Advance comes first so that a SysTick period that has already run out counts as pending.
std::uint32_t Scs::ReadIcsr() {
  systick_.Advance(Now());
  std::uint32_t value = 0;
  unsigned vector = 0;
  // Keeps the lowest exception number offered, with 0 meaning none. The stored priorities play no
  // part.
  auto offer = [&vector](unsigned exception) {
    if (vector == 0 || exception < vector) vector = exception;
  };
  if (nmiPending_) value |= kIcsrNmiPendSet, offer(2);
  if (pendSv_) value |= kIcsrPendSvSet, offer(14);
  if (systick_.Pending()) value |= kIcsrPendStSet, offer(15);
  unsigned words = v6m_ ? 1 : static_cast<unsigned>(nvicPending_.size());
  for (unsigned i = 0; i < words; ++i) {
    // An interrupt that is pending but not enabled is left out of both ISRPENDING and the vector
    // number.
    std::uint32_t active = nvicPending_[i] & nvicEnabled_[i];
    if (active == 0) continue;
    value |= kIcsrIsrPending;
    for (unsigned bit = 0; bit < 32; ++bit) {
      if (active & (1u << bit)) {
        // External interrupts start at exception 16. Word 1, bit 3 is 16 + 32 + 3 = 51. The first
        // set bit is the lowest of its word, so the scan can stop there.
        offer(16 + 32 * i + bit);
        break;
      }
    }
  }
  return value | ((vector & 0x1FFu) << 12);
}

// When a set bit and its clear bit arrive together, set wins. NMI has no clear bit here, so it
// stays pending until Reset.
void Scs::WriteIcsr(std::uint32_t value) {
  if (value & kIcsrNmiPendSet) nmiPending_ = true;
  if (value & kIcsrPendSvSet) {
    pendSv_ = true;
  } else if (value & kIcsrPendSvClr) {
    pendSv_ = false;
  }
  if (value & kIcsrPendStSet) {
    systick_.Raise();
  } else if (value & kIcsrPendStClr) {
    systick_.SetPending(false);
  }
}

// A write without the key in its top half is dropped whole, priority grouping included. Since
// narrow writes are filled with zeros, a byte write can never carry the key. A system reset
// request takes precedence over VECTRESET when both bits are set.
void Scs::WriteAircr(std::uint32_t value) {
  if ((value & 0xFFFF0000u) != HW_AIRCR_VECTKEY) return;
  if (!v6m_) priGroup_ = (value >> 8) & 7u;
  if (value & HW_AIRCR_SYSRESETREQ) {
    core_.host_.SystemResetRequested(core_.Index());
  } else if ((value & HW_AIRCR_VECTRESET) && !v6m_) {
    // Armv6-M reserves VECTRESET: the write has no effect there.
    core_.host_.CoreResetRequested(core_.Index());
  }
}

// DCRDR is the data side of the transfer: a debugger fills it before selecting a register to
// write, and reads it after selecting one to read.
void Scs::TransferRegister(std::uint32_t selector) {
  int reg = static_cast<int>(selector & 0x7Fu);
  if (core_.State() != CoreState::kHalted) return;  // S_REGRDY stays clear; nothing moves
  if (selector & kDcrsrWrite) {
    core_.WriteRegister(reg, dcrdr_);
  } else {
    // Starts at zero so that DCRDR gets a defined value even if the core does not fill it in.
    std::uint32_t value = 0;
    core_.ReadRegister(reg, value);
    dcrdr_ = value;
  }
}

std::uint32_t Scs::ReadWord(std::uint32_t offset, Initiator who) {
  const bool fpu = HasFpu(type_);
  // Armv6-M has one word of 32 interrupts and 8 priority words, one byte per interrupt; the others
  // get the full arrays. These counts bound every array index below.
  const unsigned nvicWords = v6m_ ? 1 : static_cast<unsigned>(nvicEnabled_.size());
  const unsigned priorityWords = v6m_ ? 8 : static_cast<unsigned>(nvicPriority_.size());
  if (offset >= kIser && offset < kIabr) {
    // The mask strips the bank and leaves the place inside it: 0x284 - 0x100 = 0x184, masked to 4,
    // is word 1. A bank has room for 32 words, so indexes past the modelled ones read as zero.
    unsigned index = ((offset - kIser) & 0x7Fu) / 4;
    if (index >= nvicWords) return 0;
    // The set and clear addresses of a pair are two views of the same word, so both read alike.
    bool enableBank = offset < kIspr;
    return enableBank ? nvicEnabled_[index] : nvicPending_[index];
  }
  if (offset >= kIpr && offset < kIpr + 4 * priorityWords) return nvicPriority_[(offset - kIpr) / 4];
  switch (offset) {
    case kIctr: return v6m_ ? 0 : static_cast<std::uint32_t>(nvicWords - 1);
    case kActlr: return v6m_ ? 0 : actlr_;
    case kSystCsr: return systick_.ReadCsr(Now());
    case kSystRvr: return systick_.ReadRvr();
    case kSystCvr: return systick_.ReadCvr(Now());
    case kSystCalib: return systick_.ReadCalib();
    case kCpuid: return CpuidOf(type_);
    case kIcsr: return ReadIcsr();
    case kVtor: return type_ == CoreType::kM0 ? 0 : vtor_;
    // The key field reads back as a different value from the one writes require, so software must
    // put the key in again when it modifies this register.
    case kAircr: return HW_AIRCR_VECTKEYSTAT | (priGroup_ << 8);
    case kScr: return scr_;
    case kCcr: return ccr_;
    case kShpr1:
    case kShpr1 + 4:
    case kShpr3: return v6m_ && offset == kShpr1 ? 0 : shpr_[(offset - kShpr1) / 4];
    case kShcsr: return shcsr_;
    case kCfsr: return cfsr_;
    case kHfsr: return hfsr_;
    case kDfsr: return dfsr_;
    case kMmfar: return mmfar_;
    case kBfar: return bfar_;
    case kAfsr: return afsr_;
    case kCpacr: return fpu ? cpacr_ : 0;
    case kDhcsr: return core_.ReadDhcsr();
    case kDcrsr: return 0;  // write-only
    case kDcrdr: return dcrdr_;
    case kDemcr: return demcr_;
    case kFpccr: return fpu ? fpccr_ : 0;
    case kFpcar: return fpu ? fpcar_ : 0;
    case kFpdscr: return fpu ? fpdscr_ : 0;
    default: break;
  }
  (void)who;
  return 0;  // reserved and unmodelled: read as zero
}

void Scs::WriteWord(std::uint32_t offset, std::uint32_t value, Initiator who) {
  const bool fpu = HasFpu(type_);
  const bool debugger = who == Initiator::kDebug;
  // Priority bits sit at the top of each byte: two are kept on Armv6-M, four elsewhere. Software
  // finds the number of levels by writing 0xFF and reading back, which gives 0xC0 or 0xF0.
  const std::uint32_t priorityMask = v6m_ ? 0xC0C0C0C0u : 0xF0F0F0F0u;
  const unsigned nvicWords = v6m_ ? 1 : static_cast<unsigned>(nvicEnabled_.size());
  const unsigned priorityWords = v6m_ ? 8 : static_cast<unsigned>(nvicPriority_.size());
  if (offset >= kIser && offset < kIabr) {
    unsigned index = ((offset - kIser) & 0x7Fu) / 4;
    if (index >= nvicWords) return;
    if (offset < kIcer) {
      nvicEnabled_[index] |= value;
    } else if (offset < kIspr) {
      nvicEnabled_[index] &= ~value;
    } else if (offset < kIcpr) {
      nvicPending_[index] |= value;
    } else {
      nvicPending_[index] &= ~value;
    }
    return;
  }
  if (offset >= kIpr && offset < kIpr + 4 * priorityWords) {
    nvicPriority_[(offset - kIpr) / 4] = value & priorityMask;
    return;
  }
  const std::uint64_t now = Now();
  switch (offset) {
    case kActlr:
      if (!v6m_) actlr_ = value;
      break;
    case kSystCsr: systick_.WriteCsr(now, value); break;
    case kSystRvr: systick_.WriteRvr(now, value); break;
    // The value is not passed on, since any write to the current-value register has the same
    // effect.
    case kSystCvr: systick_.WriteCvr(now); break;
    case kIcsr: WriteIcsr(value); break;
    case kVtor:
      // The table address is rounded down to 256 bytes on Armv6-M and 128 bytes on the others.
      if (type_ != CoreType::kM0) vtor_ = value & (v6m_ ? 0xFFFFFF00u : 0xFFFFFF80u);
      break;
    case kAircr: WriteAircr(value); break;
    case kScr: scr_ = value & 0x16u; break;  // SLEEPONEXIT, SLEEPDEEP, SEVONPEND
    case kCcr:
      if (!v6m_) {
        // The M7 mask adds bits 16 and 17, the cache enables. Bits outside the mask keep their
        // reset value.
        std::uint32_t writable = type_ == CoreType::kM7 ? 0x0003031Bu : 0x0000031Bu;
        ccr_ = (ccr_ & ~writable) | (value & writable);
      }
      break;
    case kShpr1:
      if (!v6m_) shpr_[0] = value & 0x00F0F0F0u;
      break;
    case kShpr1 + 4: shpr_[1] = value & (v6m_ ? 0xC0000000u : 0xF0000000u); break;
    case kShpr3: shpr_[2] = value & (v6m_ ? 0xC0C00000u : 0xF0F00000u); break;
    case kShcsr: shcsr_ = value & (v6m_ ? 0x00008000u : 0x0007FD8Bu); break;
    case kCfsr:
      if (!v6m_) cfsr_ &= ~value;
      break;
    case kHfsr:
      if (!v6m_) hfsr_ &= ~value;
      break;
    case kDfsr: dfsr_ &= ~(value & 0x1Fu); break;
    case kMmfar:
      if (!v6m_) mmfar_ = value;
      break;
    case kBfar:
      if (!v6m_) bfar_ = value;
      break;
    case kAfsr:
      if (!v6m_) afsr_ &= ~value;
      break;
    case kCpacr:
      if (fpu) cpacr_ = value & 0x00F00000u;
      break;
    case kDhcsr: core_.WriteDhcsr(value, who); break;
    case kDcrsr:
      // Register transfers belong to the debugger; the CPU cannot reach them.
      if (debugger) TransferRegister(value);
      break;
    case kDcrdr: dcrdr_ = value; break;
    case kDemcr: demcr_ = value & (v6m_ ? 0x01000401u : 0x010F07F1u); break;
    case kStir:
      // The value is an interrupt number: 37 pends bit 5 of word 1. Numbers from 256 up are
      // ignored, which keeps the index inside the array.
      if (!v6m_ && (value & 0x1FFu) < 32 * nvicWords) nvicPending_[(value & 0x1FFu) / 32] |= 1u << (value & 31u);
      break;
    case kFpccr:
      if (fpu) fpccr_ = value & 0xC000017Bu;
      break;
    case kFpcar:
      // Keeps the saved frame address aligned to 8 bytes.
      if (fpu) fpcar_ = value & ~7u;
      break;
    case kFpdscr:
      if (fpu) fpdscr_ = value & 0x07C00000u;
      break;
    default: break;  // read-only, reserved or unmodelled: writes ignored
  }
}

}  // namespace sim
