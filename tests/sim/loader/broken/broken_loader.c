/* A flash loader whose files the engine must refuse or whose calls go wrong. The plain build is a
 * well-formed file whose Init works, whose Write reports a failure and whose SectorErase never
 * returns; the build options put the record or the code where the engine cannot use them:
 *   BROKEN_STORAGE_INSIDE_CODE  the symbol StorageInfo lies inside the code segment, and the
 *                               record segment of its own carries another name;
 *   BROKEN_BIG_BYTES=<n>        n bytes of constant data besides the code. */
#include <stdint.h>

#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/common/storage_info.h"

#define RECORD_FIELDS                                                                      \
  {                                                                                        \
    .device_name = "Broken loader", .device_type = STORAGE_MCU_FLASH,                      \
    .start_address = 0x08000000u, .device_size = 0x10000u, .page_size = 0x400u,            \
    .erase_value = 0xFF, .sectors = {{4, 0x4000u}},                                        \
  }

#ifdef BROKEN_STORAGE_INSIDE_CODE
__attribute__((used)) const struct StorageInfo StorageInfo = RECORD_FIELDS;
__attribute__((section(".storage_info"), used)) const struct StorageInfo OtherRecord = RECORD_FIELDS;
#define KEEP_DATA() ((volatile const uint8_t *)&StorageInfo)[0]
#else
STORAGE_INFO = RECORD_FIELDS;
#endif

#ifdef BROKEN_BIG_BYTES
const uint8_t kBigTable[BROKEN_BIG_BYTES] = {1};
#define KEEP_DATA() ((volatile const uint8_t *)kBigTable)[0]
#endif

#ifndef KEEP_DATA
#define KEEP_DATA() 0u
#endif

static __attribute__((used)) uint32_t InitImpl(uint32_t mode) {
  (void)mode;
  return 1u | (KEEP_DATA() & 0u); /* references the data so that the linker keeps it */
}

static __attribute__((used)) uint32_t WriteImpl(uint32_t address, uint32_t length, uint32_t buffer) {
  (void)address;
  (void)length;
  (void)buffer;
  return 0u;
}

/* Spins as a controller that stays busy for ever would keep a loader waiting. */
static __attribute__((used, noreturn)) void SectorEraseImpl(void) {
  for (;;) {
  }
}

LOADER_ENTRY(Init, InitImpl)
LOADER_ENTRY(Write, WriteImpl)
LOADER_ENTRY(SectorErase, SectorEraseImpl)
