// The PECR-group devices as data: which register set serves them, the page and half-page sizes,
// the data EEPROM banks, and how the write-protection registers map onto the option words.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct PecrDevice {
  std::uint16_t id;
  std::uint32_t registerBase;  // set A 0x40023C00 or set B 0x40022000
  std::uint32_t pageSize;      // program memory; a half page is half of it
  std::uint32_t pagesPerWrpBit;
  std::uint32_t eepromBankSize;  // the data EEPROM is made of banks of this size
  bool wprmod;                   // OPTR bit 8 turns cleared WRPROT bits into proprietary sectors
};

// A register the loaded option words fill: its name, its offset in the block and the two option
// words whose lower halves make its lower and upper halves (0: that half reads 0).
struct PecrOptionRegister {
  const char *name;
  std::uint32_t offset;
  std::uint32_t lowWord, highWord;
};

// The device's row; null for a device outside the group.
const PecrDevice *FindPecrDevice(std::uint16_t id);

// OPTR and the device's write-protection registers, WRPROT1 first.
std::vector<PecrOptionRegister> PecrOptionRegisters(const PecrDevice &device);

// A loaded option word: its lower half when the upper half is its complement.
bool PecrOptionWordValid(std::uint32_t word);

}  // namespace sim
