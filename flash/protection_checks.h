// Whether the device's flash is protected, and whether an address or a block of bytes belongs to
// the option-byte and system areas. Nothing here reads the target: the tests evaluate an option
// byte record the caller read, or an address, against the connected device.
#pragma once

#include <cstdint>

#include "optionbytes/ob_struct.h"
#include "target/device_parameters.h"

// Sector (or page) s of the flash is read-protected by a proprietary-code area or by the
// sector-protection mode; s = -1 asks whether any sector is.
bool IsReadProtected(const OB_STRUCT &record, int sector, const DeviceParameters &device);
// Any part of the flash is write-protected, or read-protected as above.
bool IsWriteProtected(const OB_STRUCT &record, const DeviceParameters &device);
// Read-out protection at level 1.
inline bool RdpLevel1(const OB_STRUCT &record) { return record.rdp == 1; }

// Inside the device's option-byte registers or option area.
bool IsOptionByteAddress(std::uint32_t address, std::uint32_t deviceId);
// Inside the device's option-byte images in system memory.
bool IsSystemArea(std::uint32_t address, std::uint32_t deviceId);
// Writing these length bytes at address would set read-out protection level 2 (the device's
// read-protection byte written as 0xCC).
bool SetsRdpLevel2(std::uint32_t address, const std::uint8_t *bytes, std::uint32_t length, std::uint32_t deviceId);
