/*
 * Holds the table of PECR devices and derives from a device's row which option words feed its
 * option registers. Callers find the row by device id, then pass it to get the register list,
 * whose length depends on the register set.
 */
#include "sim/board/hw_pecr_layout.h"

#include "common/hw_flash.h"

namespace sim {

namespace {

const std::vector<PecrDevice> &Devices() {
  // Never destroyed: board threads may still read it while the process exits.
  static const std::vector<PecrDevice> &devices = *new std::vector<PecrDevice>{
      {0x417, HW_PECR_SET_B_BASE, 128, 32, 2048, true},
      {0x436, HW_PECR_SET_A_BASE, 256, 16, 6144, false},
  };
  return devices;
}

constexpr std::uint32_t Option(std::uint32_t offset) { return HW_PECR_OPTION_BASE + offset; }

}  // namespace

const PecrDevice *FindPecrDevice(std::uint16_t id) {
  for (const PecrDevice &device : Devices()) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

std::vector<PecrOptionRegister> PecrOptionRegisters(const PecrDevice &device) {
  // The order matters: PecrFlash finds a register's loaded value by its position here.
  std::vector<PecrOptionRegister> registers{
      {"OPTR", HW_PECR_OPTR, Option(0x00), Option(0x04)},
      {"WRPROT1", HW_PECR_WRPROT1, Option(0x08), Option(0x0C)},
  };
  if (device.registerBase == HW_PECR_SET_A_BASE) {
    registers.push_back({"WRPROT2", HW_PECR_WRPROT2, Option(0x10), Option(0x14)});
    registers.push_back({"WRPROT3", HW_PECR_WRPROT3, Option(0x18), Option(0x1C)});
    registers.push_back({"WRPROT4", HW_PECR_WRPROT4, Option(0x80), Option(0x84)});
  } else {
    registers.push_back({"WRPROT2", HW_PECR_WRPROT2, Option(0x10), Option(0x14)});
  }
  return registers;
}

// For example, 0xFF5500AA is valid since ~0x00AA is 0xFF55 in 16 bits; an all-zero word is not.
bool PecrOptionWordValid(std::uint32_t word) { return (word >> 16) == (~word & 0xFFFF); }

}  // namespace sim
