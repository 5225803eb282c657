/* What the OPTR-group flash loader needs to know of the device it is built for. The organisation
 * (one bank or two, the page size) is read from the device at run time: its flash size register
 * and the loaded OPTR. 0x495 has the same controller at another address. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_OPTR_OPTR_DEVICE_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_OPTR_OPTR_DEVICE_H

#include <stdint.h>

/* How OPTR chooses between one bank and two. */
enum OptrBankRule {
  kOptrOneBank,       /* always one bank */
  kOptrBanksDualbank, /* two banks at 1 Mbyte, or a smaller flash with DUALBANK set */
  kOptrBanksDbank,    /* two banks while DBANK is set; one bank has pages twice as big */
};

struct OptrDevice {
  uint32_t register_base;      /* the controller */
  uint32_t size_register;      /* the 16-bit flash size in Kbytes; 0: the device has none */
  uint32_t default_flash_size; /* bytes, when the size register reads 0 or 0xFFFF or there is none */
  uint32_t bank_rule;          /* enum OptrBankRule */
  uint32_t page_size;          /* with two banks, and with one bank under kOptrBanksDualbank */
  uint32_t busy_mask;          /* the SR bits that show the controller busy */
  uint32_t second_core_windows; /* 1: a loader on the Armv6-M second core uses C2SR and C2CR */
};

extern const struct OptrDevice kOptrDevice;

#endif
