/* The devices the PECR-group flash loader is built for, one per build: the StorageInfo record the
 * program reads and the facts the code needs. The build names one PECR_DEVICE_<file name> macro. */
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/pecr/pecr_device.h"

#define KB 1024u
#define EEPROM HW_PECR_EEPROM_BASE

#if defined(PECR_DEVICE_0x436)
STORAGE_INFO = {"Vexa32 device 0x436 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 384 * KB, 256, 0x00, {0},
                {{1536, 256}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_A_BASE, 384 * KB, 256, 192 * KB, EEPROM, 6 * KB, 6 * KB};

#elif defined(PECR_DEVICE_0x427)
/* Also the 0x436 with 256 Kbytes of flash. */
STORAGE_INFO = {"Vexa32 device 0x427 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 256 * KB, 256, 0x00, {0},
                {{1024, 256}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_A_BASE, 256 * KB, 256, 256 * KB, EEPROM, 8 * KB, 0};

#elif defined(PECR_DEVICE_0x416)
STORAGE_INFO = {"Vexa32 device 0x416 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 128 * KB, 256, 0x00, {0},
                {{512, 256}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_A_BASE, 128 * KB, 256, 128 * KB, EEPROM, 4 * KB, 0};

#elif defined(PECR_DEVICE_0x417)
STORAGE_INFO = {"Vexa32 device 0x417 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 64 * KB, 128, 0x00, {0},
                {{512, 128}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_B_BASE, 64 * KB, 128, 64 * KB, EEPROM, 2 * KB, 0};

#elif defined(PECR_DEVICE_0x447)
STORAGE_INFO = {"Vexa32 device 0x447 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 192 * KB, 128, 0x00, {0},
                {{1536, 128}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_B_BASE, 192 * KB, 128, 192 * KB, EEPROM, 3 * KB, 3 * KB};

#elif defined(PECR_DEVICE_0x429)
STORAGE_INFO = {"Vexa32 device 0x429 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 128 * KB, 256, 0x00, {0},
                {{512, 256}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_A_BASE, 128 * KB, 256, 128 * KB, EEPROM, 4 * KB, 0};

#elif defined(PECR_DEVICE_0x437)
/* Two banks of program memory; the data EEPROM's two banks of 8 Kbytes back to back, as the
 * program sizes its erase units. */
STORAGE_INFO = {"Vexa32 device 0x437 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 256, 0x00, {0},
                {{2048, 256}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_A_BASE, 512 * KB, 256, 256 * KB, EEPROM, 8 * KB, 8 * KB};

#elif defined(PECR_DEVICE_0x425)
STORAGE_INFO = {"Vexa32 device 0x425 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 32 * KB, 128, 0x00, {0},
                {{256, 128}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_B_BASE, 32 * KB, 128, 32 * KB, EEPROM, 1 * KB, 0};

#elif defined(PECR_DEVICE_0x457)
STORAGE_INFO = {"Vexa32 device 0x457 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 16 * KB, 128, 0x00, {0},
                {{128, 128}}};
const struct PecrDevice kPecrDevice = {HW_PECR_SET_B_BASE, 16 * KB, 128, 16 * KB, EEPROM, 512, 0};

#else
#error "name the device: PECR_DEVICE_<loader file name>"
#endif
