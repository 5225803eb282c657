/* The record that describes the memory a loader serves. The program reads it from the loader file
 * (the segment that starts at the symbol "StorageInfo") and never copies it to the target, so no
 * loader code may read it at run time. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_STORAGE_INFO_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_STORAGE_INFO_H

#include <stddef.h>
#include <stdint.h>

#include "common/storage_info_layout.h"

/* SectorCount sectors of SectorSize bytes each; the table ends at the first run with count 0. */
struct StorageSectorRun {
  uint32_t count;
  uint32_t size;
};

struct StorageInfo {
  char device_name[STORAGE_INFO_DEVICE_NAME_LENGTH];
  uint16_t device_type;
  uint16_t reserved1;
  uint32_t start_address;
  uint32_t device_size;
  uint32_t page_size;
  uint8_t erase_value;
  uint8_t reserved2[3];
  struct StorageSectorRun sectors[STORAGE_INFO_SECTOR_ENTRIES];
};

/* The compiler lays the struct out; the program reads the record by the shared offsets. */
_Static_assert(sizeof(struct StorageSectorRun) == STORAGE_INFO_SECTOR_ENTRY_SIZE, "sector entry size");
_Static_assert(offsetof(struct StorageSectorRun, count) == STORAGE_INFO_SECTOR_COUNT_OFFSET, "sector count");
_Static_assert(offsetof(struct StorageSectorRun, size) == STORAGE_INFO_SECTOR_SIZE_OFFSET, "sector size");
_Static_assert(sizeof(struct StorageInfo) == STORAGE_INFO_SIZE, "StorageInfo record size");
_Static_assert(offsetof(struct StorageInfo, device_name) == STORAGE_INFO_DEVICE_NAME_OFFSET, "device_name");
_Static_assert(offsetof(struct StorageInfo, device_type) == STORAGE_INFO_DEVICE_TYPE_OFFSET, "device_type");
_Static_assert(offsetof(struct StorageInfo, start_address) == STORAGE_INFO_START_ADDRESS_OFFSET, "start_address");
_Static_assert(offsetof(struct StorageInfo, device_size) == STORAGE_INFO_DEVICE_SIZE_OFFSET, "device_size");
_Static_assert(offsetof(struct StorageInfo, page_size) == STORAGE_INFO_PAGE_SIZE_OFFSET, "page_size");
_Static_assert(offsetof(struct StorageInfo, erase_value) == STORAGE_INFO_ERASE_VALUE_OFFSET, "erase_value");
_Static_assert(offsetof(struct StorageInfo, sectors) == STORAGE_INFO_SECTORS_OFFSET, "sectors");

/* Defines the loader's record: STORAGE_INFO = { ... }; the linker script puts it in a segment of
 * its own. */
#define STORAGE_INFO \
  __attribute__((section(".storage_info"), used)) const struct StorageInfo StorageInfo

#endif
