// The modelled devices as data: cores, access ports, memories, identification and the addresses
// of the blocks a board of that device carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board/bus.h"

namespace sim {

enum class CoreType { kM0, kM0Plus, kM3, kM4, kM7 };

bool IsArmv6m(CoreType type);
std::uint32_t CpuidOf(CoreType type);
// "M0", "M0+", "M3", "M4", "M7"; false for any other text.
bool ParseCoreType(const std::string &text, CoreType &out);

// One access port: a core of its own, or another view of a core (0x450's AP1 and AP2).
struct AccessPortSpec {
  int core = 0;         // index into DeviceModel::cores
  std::uint32_t idr = 0;
};

// One memory of the device, as the bus maps it.
struct MemorySpec {
  std::string name;
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  RegionKind kind = RegionKind::kRam;
  bool nonVolatile = false;    // kept across power cycles and in the state folder (flash, OTP, EEPROM, options)
  std::uint8_t fill = 0xFF;    // content of a fresh memory (erased value of flash; RAM gets the power-on pattern)
  std::string aliasOf;         // non-empty: a read-only view of the memory of that name (instruction-bus alias)
};

// A factory-programmed word: flash size, identity, feature bits.
struct FactoryWord {
  std::uint32_t address = 0;
  unsigned size = 4;           // 1, 2 or 4 bytes
  std::uint32_t value = 0;
};

struct DeviceModel {
  std::uint16_t id = 0;
  std::string name;                       // for the simulator's own texts
  std::vector<CoreType> cores;            // core 0 first
  std::vector<AccessPortSpec> accessPorts;
  std::uint32_t idWord = 0;               // with the default revision in bits 31:16
  std::uint32_t idLocation = 0;           // where the ID word is read
  bool jtag = true;                       // false: no JTAG TAP (every Armv6-M device)
  std::uint32_t flashBase = 0x08000000;
  std::uint32_t flashSize = 0;            // default size in bytes
  std::uint32_t ramBase = 0x20000000;     // where loaders and the demo application find RAM
  std::uint32_t ramSize = 0;
  std::uint32_t bootBase = 0;             // vector table after reset (flash alias at 0 on most devices)
  std::uint8_t erasedValue = 0xFF;
  std::vector<MemorySpec> memories;       // every memory including main flash and RAM
  std::vector<FactoryWord> factoryWords;
  // Registers outside the flash controller (0 where the device has none).
  std::uint32_t dbgmcuBase = 0;           // IDCODE, CR +4, APB1 freeze +8, APB2 freeze +0xC
  std::vector<std::uint32_t> iwdgBases;   // independent watchdogs
  bool iwdgHasWindow = false;
  std::uint32_t wwdgBase = 0;
};

// The model of a device ID; null when the simulator does not model it.
const DeviceModel *FindDeviceModel(std::uint16_t id);
// Every modelled device, in ID order.
const std::vector<DeviceModel> &AllDeviceModels();

}  // namespace sim
