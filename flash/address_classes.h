// Which kind of memory an address of the connected device lies in, as the writers choose their
// way by it, and the unit a single value is written in. All comparisons are unsigned; the bounds
// are the device's as identified, with inclusive upper ends where the device's data memory ends.
#pragma once

#include <cstdint>

#include "target/device_parameters.h"

// RAM, and everything mapped above it (peripherals and the external windows count as RAM here;
// writers test the external windows first).
bool IsRamAddress(std::uint32_t address, const DeviceParameters &device);
// The windows where external memories appear.
bool IsExternalWindow(std::uint32_t address);
bool IsFlashAddress(std::uint32_t address, const DeviceParameters &device);
bool IsOtpAddress(std::uint32_t address, const DeviceParameters &device);
bool IsDataMemoryAddress(std::uint32_t address, const DeviceParameters &device);
// The instruction-bus alias of the flash, on the devices that have one.
bool IsFlashAlias(std::uint32_t address, const DeviceParameters &device);
// The devices whose flash programming follows the supply voltage (the option control register's
// devices), and which cannot read their option image back at read-out protection level 1.
bool ProgramsByVoltage(std::uint32_t deviceId);
// The devices whose data EEPROM follows their flash and erases a bank at a time.
bool HasDataMemory(std::uint32_t deviceId);

// Memories a loader writes in place, without erasing (RAM-like and EEPROM-like), by the loader's
// DeviceType.
bool IsWrittenInPlace(std::uint16_t deviceType);
// The first cuts of 0x441, whose sectors 5 to 11 cannot be erased one by one.
bool IsFirstCut441(const DeviceParameters &device);

// The unit, in bytes, a single value is read, merged and written in: in flash, and in OTP.
std::uint32_t WriteUnitOf(std::uint32_t deviceId);
std::uint32_t OtpWriteUnitOf(std::uint32_t deviceId);
