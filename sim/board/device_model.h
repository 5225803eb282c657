// The modelled devices as data: cores, access ports, memories, identification and the addresses
// of the blocks a board of that device carries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// A word outside the modelled blocks that the program reads or writes: an option-control word read
// while identifying the device, a clock enable, a flag of another block, or a write sink.
struct RegisterSpec {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t resetValue = 0;
  std::uint32_t writeMask = 0;       // bits writes change; 0: a read-only word or a sink
  std::uint32_t dualCoreBits = 0;    // part of the reset value only on the dual-core variant
  std::uint32_t clockAddress = 0;    // non-zero: the word reads 0 unless that register has clockMask set
  std::uint32_t clockMask = 0;
  bool keptOverSystemReset = false;  // reset only at power-on (power-domain registers)
};

// A further place where a core's own bus shows the ID word (the second core's view).
struct IdView {
  int core = 0;
  std::uint32_t address = 0;
};

struct DeviceModel {
  std::uint16_t id = 0;
  std::string name;                       // for the simulator's own texts
  std::vector<CoreType> cores;            // core 0 first
  bool secondCoreOptional = false;        // cores after the first only on the dual-core variant
  std::vector<AccessPortSpec> accessPorts;
  std::uint32_t idWord = 0;               // with the default revision in bits 31:16
  std::uint32_t idLocation = 0;           // where the ID word is read (at 0x40004000 shifted left by 12)
  bool jtag = true;                       // false: no JTAG TAP (every Armv6-M device)
  std::uint32_t flashBase = 0x08000000;
  std::uint32_t flashSize = 0;            // default size in bytes
  std::uint32_t ramBase = 0x20000000;     // where loaders and the demo application find RAM
  std::uint32_t ramSize = 0;
  std::uint32_t bootBase = 0;             // vector table after reset (flash alias at 0 on most devices)
  std::uint8_t erasedValue = 0xFF;
  std::vector<MemorySpec> memories;       // every memory including main flash and RAM
  std::vector<FactoryWord> factoryWords;  // outside a memory: read-only; inside one: its fresh content
  // The flash-size register: where the program reads it (0: it is not read), its width in bytes,
  // and, where the register holds a code rather than Kbytes, the codes as {Kbytes, code}.
  std::uint32_t flashSizeAddress = 0;
  unsigned flashSizeWidth = 2;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> flashSizeCodes;
  std::vector<IdView> idViews;
  std::vector<RegisterSpec> registers;
  // Registers outside the flash controller (0 where the device has none).
  std::uint32_t dbgmcuBase = 0;           // IDCODE, CR +4, APB1 freeze +8, APB2 freeze +0xC
  std::uint32_t dbgmcuClockAddress = 0;   // non-zero: writes to the debug unit need this clock bit
  std::uint32_t dbgmcuClockMask = 0;
  std::vector<std::uint32_t> iwdgBases;   // independent watchdogs
  bool iwdgHasWindow = false;
  std::uint32_t wwdgBase = 0;
};

// The model of a device ID; null when the simulator does not model it.
const DeviceModel *FindDeviceModel(std::uint16_t id);
// Every modelled device, in ID order.
const std::vector<DeviceModel> &AllDeviceModels();

}  // namespace sim
