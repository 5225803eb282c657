#include "loader/sector_map.h"

#include <algorithm>
#include <iterator>

namespace {

// The devices whose data memory erases a bank at a time.
constexpr std::uint32_t kDataMemoryDevices[] = {0x416, 0x417, 0x447, 0x425, 0x436, 0x427, 0x429, 0x437, 0x457};

}  // namespace

std::uint32_t SectorIndexOf(std::uint32_t address, const StorageInfo &info) {
  const std::uint64_t offset = std::uint32_t(address - info.start_address);
  std::uint64_t first = 0, end = 0;
  for (const StorageSectorRun &run : info.sectors) {
    const std::uint64_t runEnd = end + std::uint64_t{run.count} * run.size;
    if (offset < runEnd && run.size != 0) return static_cast<std::uint32_t>(first + (offset - end) / run.size);
    first += run.count;
    end = runEnd;
  }
  return first == 0 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(first - 1, UINT32_MAX));
}

std::uint32_t SectorStart(std::uint32_t n, StorageInfo &info, bool dualBank1Mb) {
  if (n >= 1 && dualBank1Mb && info.sectors.size() >= 3) info.sectors[2].count = 3;
  std::uint64_t address = info.start_address, remaining = n;
  for (const StorageSectorRun &run : info.sectors) {
    const std::uint64_t taken = std::min<std::uint64_t>(remaining, run.count);
    address += taken * run.size;
    remaining -= taken;
    if (remaining == 0) break;
  }
  return static_cast<std::uint32_t>(address);
}

std::uint32_t SectorSizeOf(std::uint32_t n, const StorageInfo &info) {
  std::uint64_t first = 0;
  for (const StorageSectorRun &run : info.sectors) {
    if (n < first + run.count) return run.size;
    first += run.count;
  }
  return 0;
}

std::uint32_t SectorSizeAt(std::uint32_t address, StorageInfo &info, const DeviceParameters &device,
                           bool dualBank1Mb) {
  if (std::find(std::begin(kDataMemoryDevices), std::end(kDataMemoryDevices), device.device_id) !=
          std::end(kDataMemoryDevices) &&
      device.eeprom.present) {
    const std::uint64_t d = device.eeprom.base, d1 = device.eeprom.size, d2 = device.eeprom.second_size;
    if (address >= d && address < d + d1 + d2) return static_cast<std::uint32_t>(address < d + d1 ? d1 : d2);
  }
  const std::uint32_t n = SectorIndexOf(address, info);
  SectorStart(n, info, dualBank1Mb);
  return SectorSizeOf(n, info);
}
