#include "loader/storage_info.h"

#include <algorithm>

#include "common/little_endian.h"

static_assert(STORAGE_INFO_SECTORS_OFFSET + STORAGE_INFO_SECTOR_ENTRIES * STORAGE_INFO_SECTOR_ENTRY_SIZE ==
              STORAGE_INFO_SIZE);
static_assert(STORAGE_INFO_DEVICE_NAME_OFFSET + STORAGE_INFO_DEVICE_NAME_LENGTH <= STORAGE_INFO_DEVICE_TYPE_OFFSET);

StorageInfo StorageInfoFromBytes(std::span<const std::uint8_t, kStorageInfoSize> bytes) {
  StorageInfo info;
  std::copy(bytes.begin(), bytes.end(), info.bytes.begin());
  const std::uint8_t *p = bytes.data();

  // A name that fills its field has no NUL.
  const std::uint8_t *name = p + STORAGE_INFO_DEVICE_NAME_OFFSET;
  const std::uint8_t *nameEnd = std::find(name, name + STORAGE_INFO_DEVICE_NAME_LENGTH, 0);
  info.device_name.assign(name, nameEnd);

  info.device_type = LoadLe16(p + STORAGE_INFO_DEVICE_TYPE_OFFSET);
  info.start_address = LoadLe32(p + STORAGE_INFO_START_ADDRESS_OFFSET);
  info.device_size = LoadLe32(p + STORAGE_INFO_DEVICE_SIZE_OFFSET);
  info.page_size = LoadLe32(p + STORAGE_INFO_PAGE_SIZE_OFFSET);
  info.erase_value = p[STORAGE_INFO_ERASE_VALUE_OFFSET];

  for (std::size_t k = 0; k < STORAGE_INFO_SECTOR_ENTRIES; ++k) {
    const std::uint8_t *entry = p + STORAGE_INFO_SECTORS_OFFSET + k * STORAGE_INFO_SECTOR_ENTRY_SIZE;
    const StorageSectorRun run{LoadLe32(entry + STORAGE_INFO_SECTOR_COUNT_OFFSET),
                               LoadLe32(entry + STORAGE_INFO_SECTOR_SIZE_OFFSET)};
    if (run.count == 0) break;
    info.sectors.push_back(run);
  }
  return info;
}
