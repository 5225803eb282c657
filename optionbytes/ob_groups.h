// The device groups of the option-byte engine: where each device keeps its option bytes and how
// they are written. Any device ID no group names is treated as half-word subgroup 1.
#pragma once

#include <cstdint>

enum class ObGroup {
  kOptcr,      // option control register OPTCR (and OPTCR1, OPTCR2)
  kOptr,       // option register OPTR and the area registers
  kOptr460,    // the OPTR variant of 0x460
  kPecrA,      // option words at 0x1FF80000, register set A
  kPecrB,      // the same, register set B
  kHalfWord1,  // option half-words at 0x1FFFF800, written by a routine in target RAM
  kHalfWord3,
  kHalfWord0,
  kFlashPage,  // option half-words at 0x08040800
  kOrvik,      // 0x450
  kPelar,      // 0x495
};

ObGroup ObGroupOf(std::uint32_t deviceId);

inline bool IsPecrGroup(ObGroup g) { return g == ObGroup::kPecrA || g == ObGroup::kPecrB; }
inline bool IsHalfWordGroup(ObGroup g) {
  return g == ObGroup::kHalfWord1 || g == ObGroup::kHalfWord3 || g == ObGroup::kHalfWord0;
}
// The groups whose RDP byte is 0xAA for level 0, 0x00 for level 1 and 0xCC for level 2.
inline bool UsesRdpBytes(ObGroup g) {
  return g == ObGroup::kOptcr || g == ObGroup::kOptr || g == ObGroup::kOptr460 || IsPecrGroup(g) ||
         g == ObGroup::kHalfWord3 || g == ObGroup::kHalfWord0;
}
