// The name of a device's revision, as the device information list and the log show it.
#pragma once

#include <cstdint>

// "Rev ..." for a known revision of the device, else "Unknown".
const char *RevisionName(std::uint32_t revisionId, std::uint32_t deviceId);
