// The flash size as the device information list and the connection log show it.
#pragma once

#include <cstdint>
#include <string>

// The size in Kbytes as text; the two unknown values name the size of the devices that do not
// report theirs, else "Unknown".
std::string FlashSizeText(std::uint32_t kbytes, std::uint32_t deviceId);
