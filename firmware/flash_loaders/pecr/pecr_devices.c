/* The devices the PECR-group flash loader is built for, one per build: the StorageInfo record the
 * program reads and the facts the code needs. The build names one PECR_DEVICE_<file name> macro. */
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/pecr/pecr_device.h"

#define KB 1024u
#define EEPROM HW_PECR_EEPROM_BASE

/* One device: its register set, program memory (size, page, first bank) and data EEPROM banks. */
#define PECR_DEVICE(name, base, size, page, bank_size, eeprom1, eeprom2)                                \
  STORAGE_INFO = {"Vexa32 device " name " flash", STORAGE_MCU_FLASH, 0, 0x08000000, (size), (page), 0x00, \
                  {0}, {{(size) / (page), (page)}}};                                                   \
  const struct PecrDevice kPecrDevice = {(base), (size), (page), (bank_size), EEPROM, (eeprom1), (eeprom2)}

#if defined(PECR_DEVICE_0x436)
PECR_DEVICE("0x436", HW_PECR_SET_A_BASE, 384 * KB, 256, 192 * KB, 6 * KB, 6 * KB);

/* Also the 0x436 with 256 Kbytes of flash. */
#elif defined(PECR_DEVICE_0x427)
PECR_DEVICE("0x427", HW_PECR_SET_A_BASE, 256 * KB, 256, 256 * KB, 8 * KB, 0);

#elif defined(PECR_DEVICE_0x416)
PECR_DEVICE("0x416", HW_PECR_SET_A_BASE, 128 * KB, 256, 128 * KB, 4 * KB, 0);

#elif defined(PECR_DEVICE_0x417)
PECR_DEVICE("0x417", HW_PECR_SET_B_BASE, 64 * KB, 128, 64 * KB, 2 * KB, 0);

#elif defined(PECR_DEVICE_0x447)
PECR_DEVICE("0x447", HW_PECR_SET_B_BASE, 192 * KB, 128, 192 * KB, 3 * KB, 3 * KB);

#elif defined(PECR_DEVICE_0x429)
PECR_DEVICE("0x429", HW_PECR_SET_A_BASE, 128 * KB, 256, 128 * KB, 4 * KB, 0);

/* Two banks of program memory; the data EEPROM's two banks of 8 Kbytes back to back, as the
 * program sizes its erase units. */
#elif defined(PECR_DEVICE_0x437)
PECR_DEVICE("0x437", HW_PECR_SET_A_BASE, 512 * KB, 256, 256 * KB, 8 * KB, 8 * KB);

#elif defined(PECR_DEVICE_0x425)
PECR_DEVICE("0x425", HW_PECR_SET_B_BASE, 32 * KB, 128, 32 * KB, 1 * KB, 0);

#elif defined(PECR_DEVICE_0x457)
PECR_DEVICE("0x457", HW_PECR_SET_B_BASE, 16 * KB, 128, 16 * KB, 512, 0);

#else
#error "name the device: PECR_DEVICE_<loader file name>"
#endif
