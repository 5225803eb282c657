/* The record that describes the memory a loader serves. The program reads it from the loader file
 * (the segment that starts at the symbol "StorageInfo") and never copies it to the target, so no
 * loader code may read it at run time. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_STORAGE_INFO_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_STORAGE_INFO_H

#include <stdint.h>

#define STORAGE_MCU_FLASH 1u
#define STORAGE_MAX_SECTOR_RUNS 10

/* SectorCount sectors of SectorSize bytes each; the table ends at the first run with count 0. */
struct StorageSectorRun {
  uint32_t count;
  uint32_t size;
};

struct StorageInfo {
  char device_name[100];
  uint16_t device_type;
  uint16_t reserved1;
  uint32_t start_address;
  uint32_t device_size;
  uint32_t page_size;
  uint8_t erase_value;
  uint8_t reserved2[3];
  struct StorageSectorRun sectors[STORAGE_MAX_SECTOR_RUNS];
};

_Static_assert(sizeof(struct StorageInfo) == 200, "the StorageInfo record is 200 bytes");

/* Defines the loader's record: STORAGE_INFO = { ... }; the linker script puts it in a segment of
 * its own. */
#define STORAGE_INFO \
  __attribute__((section(".storage_info"), used)) const struct StorageInfo StorageInfo

#endif
