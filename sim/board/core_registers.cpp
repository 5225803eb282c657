#include "sim/board/core_registers.h"

namespace sim {

bool HasFpu(CoreType type) { return type == CoreType::kM4 || type == CoreType::kM7; }

bool IsCoreRegister(CoreType type, int reg) {
  if (reg >= 0 && reg <= core_reg::kPsp) return true;
  if (reg == core_reg::kSpecial) return true;
  if (reg == core_reg::kFpscr || (reg >= core_reg::kS0 && reg <= core_reg::kS31)) return HasFpu(type);
  return false;
}

std::uint32_t XpsrMask(CoreType type) {
  switch (type) {
    case CoreType::kM0:
    case CoreType::kM0Plus: return 0xF100003Fu;  // N Z C V, T, exception number 5:0
    case CoreType::kM3: return 0xFF00FDFFu;      // N Z C V Q, ICI/IT, T, exception number 8:0
    case CoreType::kM4:
    case CoreType::kM7: return 0xFF0FFDFFu;  // plus GE 19:16 of the DSP extension
  }
  return 0;
}

static std::uint32_t SpecialMask(CoreType type) {
  // CONTROL: SPSEL on every core, nPRIV where unprivileged execution exists, FPCA with an FPU.
  // FAULTMASK and BASEPRI exist on Armv7-M only; BASEPRI keeps the four implemented priority bits.
  switch (type) {
    case CoreType::kM0: return 0x02000001u;
    case CoreType::kM0Plus: return 0x03000001u;
    case CoreType::kM3: return 0x0301F001u;
    case CoreType::kM4:
    case CoreType::kM7: return 0x0701F001u;
  }
  return 0;
}

std::uint32_t EffectiveRegisterValue(CoreType type, int reg, std::uint32_t value) {
  if (!IsCoreRegister(type, reg)) return 0;
  switch (reg) {
    case core_reg::kPc: return value & ~1u;
    case core_reg::kSp:
    case core_reg::kMsp:
    case core_reg::kPsp: return value & ~3u;
    case core_reg::kXpsr: return value & XpsrMask(type);
    case core_reg::kSpecial: return value & SpecialMask(type);
    case core_reg::kFpscr: return value & 0xF7C0009Fu;  // N Z C V, AHP DN FZ RMode, the cumulative flags
    default: return value;
  }
}

}  // namespace sim
