#include "target/memory_kind.h"

#include <algorithm>
#include <iterator>

namespace {

// Devices with RAM at 0x10000000 besides their main RAM.
constexpr std::uint32_t kSecondRamDevices[] = {0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433,
                                               0x434, 0x441, 0x449, 0x451, 0x452, 0x458, 0x463};
// Devices whose flash range ends with their data EEPROM.
constexpr std::uint32_t kEepromDevices[] = {0x416, 0x417, 0x425, 0x427, 0x429, 0x436, 0x437, 0x447, 0x457};

template <std::size_t N>
bool Listed(const std::uint32_t (&list)[N], std::uint32_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

}  // namespace

bool InExternalWindow(std::uint32_t address) {
  return (address >= 0x60000000 && address < 0xA0000000) || (address >= 0xC0000000 && address < 0xE0000000);
}

bool InFlashRange(std::uint32_t address, const DeviceParameters &device) {
  std::uint64_t end = std::uint64_t(device.flash_base) + std::uint64_t(device.flash_size) * 1024;
  if (Listed(kEepromDevices, device.device_id) && device.eeprom.present) {
    end = std::max(end, std::uint64_t(device.eeprom.base) + device.eeprom.size);
    if (device.eeprom.second_size != 0) {
      end = std::max(end, std::uint64_t(device.eeprom.second_base) + device.eeprom.second_size);
    }
  }
  return address >= device.flash_base && address < end;
}

MemoryKind KindOfAddress(std::uint32_t address, const DeviceParameters &device) {
  const bool ram = address >= device.ram_base ||
                   (Listed(kSecondRamDevices, device.device_id) && address >= 0x10000000 && address < 0x10010000);
  if (ram) return InExternalWindow(address) ? MemoryKind::kExternal : MemoryKind::kRam;
  return InFlashRange(address, device) ? MemoryKind::kFlash : MemoryKind::kOtp;
}
