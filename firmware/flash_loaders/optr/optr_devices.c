/* The devices the OPTR-group flash loader is built for, one per build: the StorageInfo record the
 * program reads and the facts the code needs. The build names one OPTR_DEVICE_<file name> macro. */
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/optr/optr_device.h"

#define KB 1024u
#define MB (1024u * 1024u)
#define BUSY HW_OPTR_SR_BSY
#define BASE HW_OPTR_FLASH_BASE
#define SIZE HW_OPTR_FLASH_SIZE_REGISTER

#if defined(OPTR_DEVICE_0x415)
STORAGE_INFO = {"Vexa32 device 0x415 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 2 * KB, 0xFF, {0},
                {{512, 2 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 1 * MB, kOptrBanksDualbank, 2 * KB, BUSY, 0};

#elif defined(OPTR_DEVICE_0x461)
STORAGE_INFO = {"Vexa32 device 0x461 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 2 * KB, 0xFF, {0},
                {{512, 2 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 1 * MB, kOptrBanksDualbank, 2 * KB, BUSY, 0};

#elif defined(OPTR_DEVICE_0x435)
STORAGE_INFO = {"Vexa32 device 0x435 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 256 * KB, 2 * KB, 0xFF, {0},
                {{128, 2 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 256 * KB, kOptrOneBank, 2 * KB, BUSY, 0};

#elif defined(OPTR_DEVICE_0x462)
STORAGE_INFO = {"Vexa32 device 0x462 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 2 * KB, 0xFF, {0},
                {{256, 2 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 512 * KB, kOptrOneBank, 2 * KB, BUSY, 0};

#elif defined(OPTR_DEVICE_0x470)
/* The program lists 4-Kbyte pages in both organisations; with one bank it addresses 8-Kbyte page n
 * as the start of its sector n plus n x 4 Kbytes, which is where that page starts. */
STORAGE_INFO = {"Vexa32 device 0x470 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 2 * MB, 4 * KB, 0xFF, {0},
                {{512, 4 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 2 * MB, kOptrBanksDbank, 4 * KB, BUSY, 0};

#elif defined(OPTR_DEVICE_0x460)
STORAGE_INFO = {"Vexa32 device 0x460 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 64 * KB, 2 * KB, 0xFF, {0},
                {{32, 2 * KB}}};
const struct OptrDevice kOptrDevice = {BASE, SIZE, 64 * KB, kOptrOneBank, 2 * KB, BUSY | HW_OPTR460_SR_CFGBSY, 0};

#elif defined(OPTR_DEVICE_0x495)
/* The flash size is not in a register here; the loader may run on either core. */
STORAGE_INFO = {"Vexa32 device 0x495 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 4 * KB, 0xFF, {0},
                {{256, 4 * KB}}};
const struct OptrDevice kOptrDevice = {HW_PELAR_FLASH_BASE, 0, 1 * MB, kOptrOneBank, 4 * KB,
                                       BUSY | HW_PELAR_SR_CFGBSY, 1};

#else
#error "name the device: OPTR_DEVICE_<loader file name>"
#endif
