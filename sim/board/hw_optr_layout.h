// The OPTR-group devices, the 0x460 variant and 0x495 as data: where the controller sits, how the
// option register chooses one bank or two and the page size, where the option images keep the
// option registers' values, which option registers each layout has, and how their protected and
// write-protected areas count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// How a device chooses between one bank and two.
enum class OptrBanks {
  kSingle,    // always one bank (0x460)
  kDualbank,  // 1 Mbyte: always two banks; smaller: two banks when OPTR.DUALBANK is set (0x415)
  kDbank,     // two banks of small pages when OPTR.DBANK is set, else one bank of pages twice as big (0x470)
};

// The option registers beyond OPTR and the bank-1 areas.
enum class OptrRegisterSet {
  kTwoBanks,  // the bank-2 areas (0x415, 0x470)
  k460,       // PCROP1B and SECR (0x460)
  k495,       // PCROP1B, IPCCBR, SFR and SRRVR, and the second core's SR and CR windows (0x495)
};

struct OptrDevice {
  std::uint16_t id;
  std::uint32_t registerBase;
  OptrBanks banks;
  std::uint32_t pageSize;     // with two banks; with one bank on kDbank it is twice this
  std::uint32_t imageBase;    // bank-1 option image; 0 where the device keeps no image
  std::uint32_t image2Base;   // bank-2 option image; 0 where there is none
  OptrRegisterSet registerSet;
  std::uint32_t factoryOptr;  // OPTR where neither an image nor a factory word gives it
  std::uint32_t areaUnit;     // bytes per unit of the protected areas' start and end
  std::uint32_t areaMask;     // the start and end fields; 0: by flash size (0x470)
  unsigned wrpPageBits;       // width of a write-protected area's start and end page
};

// One option register: its name, its offset in the block, the image word that holds its
// non-volatile value (0: none; then a factory word at the register's own address, else the value
// given here).
struct OptrOptionRegister {
  const char *name;
  std::uint32_t offset;
  std::uint32_t imageAddress;
  std::uint32_t factoryValue;
};

// The flash as one organisation divides it.
struct OptrOrganisation {
  bool dualBank;
  std::uint32_t pageSize;
  std::uint32_t bankSize;  // the whole flash with one bank
  std::uint32_t PagesPerBank() const { return bankSize / pageSize; }
};

// Where the option registers sit in the list OptrOptionRegisters gives: OPTR first, then the first
// bank's areas; the second protected area and, on two-bank devices, the second bank's
// write-protected areas after them.
enum OptrOptionIndex : std::size_t {
  kOptrIndex = 0,
  kPcrop1StartIndex = 1,
  kPcrop1EndIndex = 2,  // also holds PCROP_RDP
  kWrp1aIndex = 3,
  kWrp1bIndex = 4,
  kPcrop2StartIndex = 5,
  kPcrop2EndIndex = 6,
  kWrp2aIndex = 7,  // two-bank devices
  kWrp2bIndex = 8,
  kSecrIndex = 7,    // 0x460
  kIpccbrIndex = 7,  // 0x495
  kSfrIndex = 8,
  kSrrvrIndex = 9,
};

// The device's row; null for a device outside the group.
const OptrDevice *FindOptrDevice(std::uint16_t id);

OptrOrganisation OptrOrganisationOf(const OptrDevice &device, std::uint32_t flashSize, std::uint32_t optr);
std::vector<OptrOptionRegister> OptrOptionRegisters(const OptrDevice &device);
// The start and end fields of a protected area on a board with this flash.
std::uint32_t OptrAreaMask(const OptrDevice &device, std::uint32_t flashSize);

}  // namespace sim
