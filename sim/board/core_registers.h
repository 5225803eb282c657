// Core registers by their debug number (the DCRSR selector) and the values a core really holds.
#pragma once

#include <cstdint>

#include "sim/board/device_model.h"

namespace sim {

namespace core_reg {
constexpr int kSp = 13;  // the active stack pointer
constexpr int kLr = 14;
constexpr int kPc = 15;  // the debug return address
constexpr int kXpsr = 16;
constexpr int kMsp = 17;
constexpr int kPsp = 18;
constexpr int kSpecial = 20;  // CONTROL 31:24, FAULTMASK 23:16, BASEPRI 15:8, PRIMASK 7:0
constexpr int kFpscr = 33;
constexpr int kS0 = 0x40;  // S0-S31: 0x40-0x5F
constexpr int kS31 = 0x5F;
}  // namespace core_reg

bool HasFpu(CoreType type);
// True when the core of that type has a register with this debug number.
bool IsCoreRegister(CoreType type, int reg);
// What a register holds after the debugger writes value to it: PC bit 0 and stack pointer bits 1:0
// read as zero, xPSR and the special registers keep their implemented bits only.
std::uint32_t EffectiveRegisterValue(CoreType type, int reg, std::uint32_t value);
// The implemented bits of xPSR.
std::uint32_t XpsrMask(CoreType type);

// Bit fields of the packed special-register word and of xPSR.
constexpr std::uint32_t kXpsrT = 1u << 24;

}  // namespace sim
