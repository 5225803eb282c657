// The OPTR-group devices, the 0x460 variant and 0x495 as data: where the controller sits, how the
// option register chooses one bank or two and the page size, where the option images keep the
// option registers' values, and which option registers each layout has.
#pragma once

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
};

// One option register: its offset in the block, the image word that holds its non-volatile value
// (0: none; then a factory word at the register's own address, else the value given here).
struct OptrOptionRegister {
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

// The device's row; null for a device outside the group.
const OptrDevice *FindOptrDevice(std::uint16_t id);

OptrOrganisation OptrOrganisationOf(const OptrDevice &device, std::uint32_t flashSize, std::uint32_t optr);
std::vector<OptrOptionRegister> OptrOptionRegisters(const OptrDevice &device);

}  // namespace sim
