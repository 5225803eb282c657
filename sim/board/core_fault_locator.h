// Finding the instruction behind a data fault. The emulator reports a faulting load or store with
// PC at the start of the block of code that made it, the instructions before it having executed.
// Walking the block's loads and stores, with the registers as they are at the fault, finds the one
// whose access holds the faulting address.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

using ReadCodeHalf = std::function<bool(std::uint32_t address, std::uint16_t &half)>;
using ReadCoreReg = std::function<std::uint32_t(int reg)>;  // 0-12, 13 SP (the active one), 14 LR

// The address of the first load or store from blockStart (to the block's end, a branch) whose
// access covers faultAddress; failing that, the first one whose address cannot be worked out;
// failing that, blockStart.
std::uint32_t LocateFaultingAccess(std::uint32_t blockStart, std::uint32_t faultAddress, const ReadCodeHalf &readCode,
                                   const ReadCoreReg &readRegister);

}  // namespace sim
