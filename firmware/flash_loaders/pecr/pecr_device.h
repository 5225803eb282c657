/* What the PECR-group flash loader needs to know of the device it is built for: the register set,
 * the program memory and its banks, and the data EEPROM banks. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_PECR_PECR_DEVICE_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_PECR_PECR_DEVICE_H

#include <stdint.h>

struct PecrDevice {
  uint32_t register_base;    /* register set A or B */
  uint32_t flash_size;       /* bytes of program memory */
  uint32_t page_size;        /* the erase unit of program memory */
  uint32_t flash_bank_size;  /* the first bank; the whole flash on a device with one bank */
  uint32_t eeprom_base;      /* data EEPROM: one or two banks back to back */
  uint32_t eeprom_bank1_size;
  uint32_t eeprom_bank2_size; /* 0: one bank */
};

extern const struct PecrDevice kPecrDevice;

/* WriteOB on every device but 0x457, whose 2 Kbytes of RAM leave no room for it beside the
 * engine's stack and spare. */
#if !defined(PECR_DEVICE_0x457)
#define PECR_WRITE_OB 1
#endif

#endif
