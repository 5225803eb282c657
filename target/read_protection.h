// Read-out protection levels as the option bytes encode them in one byte.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kRdpLevel0Byte = 0xAA;
inline constexpr std::uint8_t kRdpLevel2Byte = 0xCC;

// 0xAA is level 0 and 0xCC level 2; every other value is level 1.
constexpr int ReadProtectionLevelOfByte(std::uint8_t rdp) {
  return rdp == kRdpLevel0Byte ? 0 : rdp == kRdpLevel2Byte ? 2 : 1;
}
