/* The devices the 0x450 flash loader is built for, one per build: the StorageInfo record the
 * program reads and the facts the code needs. The build names one ORVIK_DEVICE_<file name> macro. */
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/orvik/orvik_device.h"

#define KB 1024u
#define MB (1024u * 1024u)

#if defined(ORVIK_DEVICE_0x450)
STORAGE_INFO = {"Vexa32 device 0x450 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 2 * MB, 128 * KB, 0xFF, {0},
                {{16, 128 * KB}}};
const struct OrvikDevice kOrvikDevice = {2 * MB};

#else
#error "name the device: ORVIK_DEVICE_<loader file name>"
#endif
