// Which page or sector of the device holds a flash address.
#pragma once

#include <cstdint>

#include "target/device_parameters.h"

// Sector devices count sectors across both banks; data-EEPROM areas come after the flash pages
// (the first area at the page count, the second one after it).
std::uint32_t PageOfAddress(const DeviceParameters &device, std::uint32_t address);
