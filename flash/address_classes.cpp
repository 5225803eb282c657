#include "flash/address_classes.h"

#include <algorithm>
#include <iterator>

#include "target/memory_kind.h"

namespace {

// The option control register's devices: a second RAM at 0x10000000, OTP, and flash programming
// that follows the supply voltage.
constexpr std::uint32_t kOptcrDevices[] = {0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433,
                                               0x434, 0x441, 0x449, 0x451, 0x452, 0x458, 0x463};
constexpr std::uint32_t kOtpOnlyDevices[] = {0x415, 0x435, 0x461, 0x462};
constexpr std::uint32_t kDataMemoryDevices[] = {0x416, 0x417, 0x425, 0x427, 0x429, 0x436, 0x437, 0x447, 0x457};
constexpr std::uint32_t kEightByteUnit[] = {0x415, 0x461, 0x435, 0x462, 0x470, 0x460, 0x495};
constexpr std::uint32_t kEightByteOtpUnit[] = {0x415, 0x461, 0x435, 0x462};

template <std::size_t N>
bool Listed(const std::uint32_t (&list)[N], std::uint32_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// The last address of the data memory, both banks counted from the first one's base.
std::uint64_t DataMemoryLast(const DeviceParameters &device) {
  return std::uint64_t{device.eeprom.base} + device.eeprom.size + device.eeprom.second_size;
}

}  // namespace

bool HasDataMemory(std::uint32_t deviceId) { return Listed(kDataMemoryDevices, deviceId); }

bool ProgramsByVoltage(std::uint32_t deviceId) { return Listed(kOptcrDevices, deviceId); }

bool IsRamAddress(std::uint32_t address, const DeviceParameters &device) {
  const MemoryKind kind = KindOfAddress(address, device);
  return kind == MemoryKind::kRam || kind == MemoryKind::kExternal;
}

bool IsExternalWindow(std::uint32_t address) { return InExternalWindow(address); }

bool IsFlashAddress(std::uint32_t address, const DeviceParameters &device) {
  if (address < device.flash_base) return false;
  if (address < std::uint64_t{device.flash_base} + std::uint64_t{device.flash_size} * 1024) return true;
  return HasDataMemory(device.device_id) && address <= DataMemoryLast(device);
}

bool IsOtpAddress(std::uint32_t address, const DeviceParameters &device) {
  const bool listed = Listed(kOptcrDevices, device.device_id) || Listed(kOtpOnlyDevices, device.device_id);
  return listed && address >= device.otp_start && address < device.otp_end;
}

bool IsDataMemoryAddress(std::uint32_t address, const DeviceParameters &device) {
  return device.eeprom.base != 0 && HasDataMemory(device.device_id) && address >= device.eeprom.base &&
         address <= DataMemoryLast(device);
}

bool IsFlashAlias(std::uint32_t address, const DeviceParameters &device) {
  const std::uint32_t id = device.device_id;
  if (id != 0x449 && id != 0x451 && id != 0x452) return false;
  return address > 0x1FFFFF && address < (std::uint64_t{device.flash_size} + 2048) * 1024;
}

bool IsWrittenInPlace(std::uint16_t deviceType) {
  return deviceType == 4 || deviceType == 5 || deviceType == 9 || deviceType == 10;
}

bool IsFirstCut441(const DeviceParameters &device) {
  return device.device_id == 0x441 && (device.revision_id == 0x1000 || device.revision_id == 0x1001);
}

std::uint32_t WriteUnitOf(std::uint32_t deviceId) {
  if (deviceId == 0x450) return 32;
  return Listed(kEightByteUnit, deviceId) ? 8 : 4;
}

std::uint32_t OtpWriteUnitOf(std::uint32_t deviceId) { return Listed(kEightByteOtpUnit, deviceId) ? 8 : 4; }
