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
  std::uint64_t optrOptionProgramNs = 2'000'000;  // OPTR group and 0x460
  std::uint64_t optrRegressionNs = 30'000'000;
  std::uint64_t pecrOptionWordNs = 1'000'000;     // one option word, PECR group
  std::uint64_t pecrRegressionNs = 20'000'000;    // the regression after the option load, PECR group
  std::uint64_t halfwordOptionProgramNs = 100'000;  // one option half-word
  std::uint64_t halfwordOptionEraseNs = 1'000'000;  // option erase, half-word group
  std::uint64_t halfwordRegressionNs = 5'000'000;   // the regression's mass erase, half-word and flash-page groups
  std::uint64_t pageOptionEraseNs = 1'000'000;      // option page erase, flash-page group
  std::uint64_t optionCommitNs = 5'000'000;         // option commit of 0x495 and 0x450
  std::uint64_t extPageProgramNs = 100'000;         // one PROGRAM of the external memory controller
  std::uint64_t extSectorEraseNs = 5'000'000;       // an external sector erase
  std::uint64_t extChipEraseNs = 50'000'000;        // an external chip erase
};

}  // namespace sim
