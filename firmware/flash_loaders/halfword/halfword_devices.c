/* The devices the half-word-group flash loader is built for, one per build: the StorageInfo
 * record the program reads and the facts the code needs. The build names one
 * HALFWORD_DEVICE_<file name> macro. */
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/halfword/halfword_device.h"

#define KB 1024u
#define HALFWORD HW_HALFWORD_FLASH_BASE, 0, HW_HALFWORD_OPTION_BASE
#define FLASHPAGE HW_FLASHPAGE_FLASH_BASE, HW_FLASHPAGE_ENABLE, HW_FLASHPAGE_OPTION_BASE

/* A device with pages pages of page bytes behind the controller named by group. */
#define DEVICE(name, group, pages, page, bank2)                                                     \
  STORAGE_INFO = {"Vexa32 device " name " flash", STORAGE_MCU_FLASH, 0, 0x08000000, (pages) * (page), \
                  (page), 0xFF, {0}, {{(pages), (page)}}};                                           \
  const struct HalfWordDevice kHalfWordDevice = {group, (pages) * (page), (page), (bank2)}

#if defined(HALFWORD_DEVICE_0x410)
DEVICE("0x410", HALFWORD, 128, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x412)
DEVICE("0x412", HALFWORD, 32, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x414)
DEVICE("0x414", HALFWORD, 256, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x418)
DEVICE("0x418", HALFWORD, 128, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x420)
DEVICE("0x420", HALFWORD, 128, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x428)
DEVICE("0x428", HALFWORD, 256, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x430)
/* Two banks of 256 pages, the second with its own key, status, control and address registers. */
DEVICE("0x430", HALFWORD, 512, 2 * KB, 0x08080000u);
#elif defined(HALFWORD_DEVICE_0x422)
DEVICE("0x422", HALFWORD, 128, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x432)
DEVICE("0x432", HALFWORD, 128, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x438)
DEVICE("0x438", HALFWORD, 32, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x439)
DEVICE("0x439", HALFWORD, 32, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x446)
DEVICE("0x446", HALFWORD, 256, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x440)
DEVICE("0x440", HALFWORD, 64, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x442)
DEVICE("0x442", HALFWORD, 128, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x444)
DEVICE("0x444", HALFWORD, 32, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x445)
DEVICE("0x445", HALFWORD, 32, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x448)
DEVICE("0x448", HALFWORD, 64, 2 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x9A8)
DEVICE("0x9A8", FLASHPAGE, 128, 1 * KB, 0);
#elif defined(HALFWORD_DEVICE_0x9B0)
DEVICE("0x9B0", FLASHPAGE, 128, 2 * KB, 0);
#else
#error "name the device: HALFWORD_DEVICE_<loader file name>"
#endif
