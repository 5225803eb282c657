// The StorageInfo record of a loader file: the memory the loader serves, read field by field from
// the record's bytes (layout in common/storage_info_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/storage_info_layout.h"

inline constexpr std::size_t kStorageInfoSize = STORAGE_INFO_SIZE;

// count sectors of size bytes each.
struct StorageSectorRun {
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  bool operator==(const StorageSectorRun &) const = default;
};

struct StorageInfo {
  std::array<std::uint8_t, kStorageInfoSize> bytes{};  // the record as read
  std::string device_name;                              // up to the first NUL, at most 100 characters
  std::uint16_t device_type = 0;                        // STORAGE_MCU_FLASH for the device's own flash
  std::uint32_t start_address = 0;
  std::uint32_t device_size = 0;
  std::uint32_t page_size = 0;
  std::uint8_t erase_value = 0;
  std::vector<StorageSectorRun> sectors;  // up to the first run of count 0, at most 10
};

StorageInfo StorageInfoFromBytes(std::span<const std::uint8_t, kStorageInfoSize> bytes);
