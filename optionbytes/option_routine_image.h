// The option half-word routine of the half-word group, as the program carries it: one raw image
// for the Armv7-M subgroups and one for the Armv6-M subgroup, each placed at RAM start (built from
// firmware/option_routines/).
#pragma once

#include <cstdint>
#include <span>

std::span<const std::uint8_t> OptionRoutineImage(bool armv6m);

// Where the engine puts and finds things around an image at RAM start.
struct OptionRoutineLayout {
  std::uint32_t entry;         // PC (a Thumb address for the Armv6-M image)
  std::uint32_t stack;         // MSP
  std::uint32_t value;         // the half-word to program
  std::uint32_t address;       // the word holding its target address
  std::uint32_t successEnd;    // where the core stops after a good write
  std::uint32_t errorEnd;      // where it stops after a refused one
  bool masked;                 // run with interrupts masked
};

inline constexpr std::uint32_t kOptionRoutineSize = 400;
inline constexpr OptionRoutineLayout kOptionRoutineArmv7m{0x20000080, 0x20000590, 0x20000594, 0x20000598,
                                                          0x200000CC, 0x200000C8, true};
inline constexpr OptionRoutineLayout kOptionRoutineArmv6m{0x200000E5, 0x20000590, 0x200005B8, 0x200005BC,
                                                          0x20000084, 0x20000082, false};
