// The sectors of a loader's memory, from the table of its StorageInfo: which sector holds an
// address, where a sector starts and how large it is. Sectors are numbered from 0 in table order
// and sector 0 begins at the record's start address. The walks go entry by entry in 64 bits, so
// that a table of huge counts costs nothing and cannot wrap.
#pragma once

#include <cstdint>

#include "loader/storage_info.h"
#include "target/device_parameters.h"

// The sector holding address; past the table's end (or below the start) the last sector.
std::uint32_t SectorIndexOf(std::uint32_t address, const StorageInfo &info);
// The first address of sector n. With dualBank1Mb (a 1-Mbyte device running as two banks) the
// third entry's count is first cut to 3 in info, as the program numbers those sectors.
std::uint32_t SectorStart(std::uint32_t n, StorageInfo &info, bool dualBank1Mb = false);
// The size of sector n; 0 past the table's end.
std::uint32_t SectorSizeOf(std::uint32_t n, const StorageInfo &info);
// The size of the erase unit holding address: each data-memory bank of the devices that have one
// is a single unit, else the sector's size.
std::uint32_t SectorSizeAt(std::uint32_t address, StorageInfo &info, const DeviceParameters &device,
                           bool dualBank1Mb = false);
