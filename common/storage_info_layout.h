/* The layout of the StorageInfo record that a loader file carries to describe the memory it
 * serves: 200 bytes, every value little-endian. The flash loaders define the record with a C
 * struct checked against these offsets; the program reads it field by field. Plain C, so that the
 * target programs can include it too. */
#ifndef DRAVIL_COMMON_STORAGE_INFO_LAYOUT_H
#define DRAVIL_COMMON_STORAGE_INFO_LAYOUT_H

#define STORAGE_INFO_SIZE 200u

/* Byte offsets of the fields from the record's start; the gaps at 102 and 117 are padding. */
#define STORAGE_INFO_DEVICE_NAME_OFFSET 0u    /* text, NUL-terminated unless it fills the field */
#define STORAGE_INFO_DEVICE_TYPE_OFFSET 100u  /* 16 bits */
#define STORAGE_INFO_START_ADDRESS_OFFSET 104u
#define STORAGE_INFO_DEVICE_SIZE_OFFSET 108u
#define STORAGE_INFO_PAGE_SIZE_OFFSET 112u
#define STORAGE_INFO_ERASE_VALUE_OFFSET 116u  /* 8 bits */
#define STORAGE_INFO_SECTORS_OFFSET 120u

#define STORAGE_INFO_DEVICE_NAME_LENGTH 100u

/* The sector table: entries of a sector count then a sector size in bytes, 32 bits each. It ends
 * at the first entry whose count is 0, or after the last entry. */
#define STORAGE_INFO_SECTOR_ENTRY_SIZE 8u
#define STORAGE_INFO_SECTOR_ENTRIES 10u
#define STORAGE_INFO_SECTOR_COUNT_OFFSET 0u /* from the entry's start */
#define STORAGE_INFO_SECTOR_SIZE_OFFSET 4u

/* Device types. */
#define STORAGE_MCU_FLASH 1u /* the device's own flash */

#endif
