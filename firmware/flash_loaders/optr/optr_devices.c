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

/* One device: its name, flash size and the page size the record lists, the controller and the
 * flash size register (0: none), how the banks are chosen, the page size with two banks, the busy
 * bits, and whether a loader on its Armv6-M second core uses that core's windows. */
#define OPTR_DEVICE(name, size, page, base, size_register, bank_rule, bank_page, busy, windows)               \
  STORAGE_INFO = {"Vexa32 device " name " flash", STORAGE_MCU_FLASH, 0, 0x08000000, (size), (page), 0xFF, {0}, \
                  {{(size) / (page), (page)}}};                                                              \
  const struct OptrDevice kOptrDevice = {(base), (size_register), (size), (bank_rule), (bank_page), (busy), (windows)}

#if defined(OPTR_DEVICE_0x415)
OPTR_DEVICE("0x415", 1 * MB, 2 * KB, BASE, SIZE, kOptrBanksDualbank, 2 * KB, BUSY, 0);

#elif defined(OPTR_DEVICE_0x461)
OPTR_DEVICE("0x461", 1 * MB, 2 * KB, BASE, SIZE, kOptrBanksDualbank, 2 * KB, BUSY, 0);

#elif defined(OPTR_DEVICE_0x435)
OPTR_DEVICE("0x435", 256 * KB, 2 * KB, BASE, SIZE, kOptrOneBank, 2 * KB, BUSY, 0);

#elif defined(OPTR_DEVICE_0x462)
OPTR_DEVICE("0x462", 512 * KB, 2 * KB, BASE, SIZE, kOptrOneBank, 2 * KB, BUSY, 0);

/* The program lists 4-Kbyte pages in both organisations; with one bank it addresses 8-Kbyte page n
 * as the start of its sector n plus n x 4 Kbytes, which is where that page starts. */
#elif defined(OPTR_DEVICE_0x470)
OPTR_DEVICE("0x470", 2 * MB, 4 * KB, BASE, SIZE, kOptrBanksDbank, 4 * KB, BUSY, 0);

#elif defined(OPTR_DEVICE_0x460)
OPTR_DEVICE("0x460", 64 * KB, 2 * KB, BASE, SIZE, kOptrOneBank, 2 * KB, BUSY | HW_OPTR460_SR_CFGBSY, 0);

/* The flash size is not in a register here; the loader may run on either core. */
#elif defined(OPTR_DEVICE_0x495)
OPTR_DEVICE("0x495", 1 * MB, 4 * KB, HW_PELAR_FLASH_BASE, 0, kOptrOneBank, 4 * KB, BUSY | HW_PELAR_SR_CFGBSY, 1);

#else
#error "name the device: OPTR_DEVICE_<loader file name>"
#endif
