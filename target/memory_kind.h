// What kind of memory an address of the connected device lies in.
#pragma once

#include <cstdint>

#include "target/device_parameters.h"

enum class MemoryKind { kRam, kExternal, kFlash, kOtp };

// Where address lies on the device: RAM (and everything mapped above it), an external memory
// window, the flash (with the data EEPROM of the devices that have one), else OTP.
MemoryKind KindOfAddress(std::uint32_t address, const DeviceParameters &device);
// The windows where external memories appear: 0x60000000 to 0xA0000000 and 0xC0000000 to
// 0xE0000000, ends excluded.
bool InExternalWindow(std::uint32_t address);
// Whether address lies in the device's flash, its data EEPROM included where the flash range
// ends with one.
bool InFlashRange(std::uint32_t address, const DeviceParameters &device);
