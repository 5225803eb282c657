// How long the flash controllers of a board stay busy, from the simulator's timing profile. The
// defaults are the fast profile's.
#pragma once

#include <cstdint>

namespace sim {

struct FlashDurations {
  std::uint64_t programNs = 0;               // one program unit; 0: busy for one status read
  std::uint64_t doubleWordProgramNs = 0;     // one double word (OPTR group)
  std::uint64_t flashWordProgramNs = 0;      // one 32-byte flash word (0x450)
  std::uint64_t pageEraseNs = 1'000'000;     // one page of 128 bytes to 8 Kbytes
  std::uint64_t sectorEraseNs = 3'000'000;   // one 128-Kbyte sector; other sizes in proportion
  std::uint64_t massEraseNs = 20'000'000;    // a mass or bank erase
  std::uint64_t optionProgramNs = 5'000'000;      // option programming, OPTCR group
  std::uint64_t optionRegressionNs = 30'000'000;  // option programming that regresses the protection level
};

}  // namespace sim
