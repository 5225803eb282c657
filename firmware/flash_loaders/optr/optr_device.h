/* What the OPTR-group flash loader needs to know of the device it is built for. The organisation
 * (one bank or two, the page size) is read from the device at run time: its flash size register
 * and the loaded OPTR. */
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
  uint32_t default_flash_size; /* bytes, when the size register reads 0 or 0xFFFF */
  uint32_t bank_rule;          /* enum OptrBankRule */
  uint32_t page_size;          /* with two banks, and with one bank under kOptrBanksDualbank */
  uint32_t busy_mask;          /* the SR bits that show the controller busy */
};

extern const struct OptrDevice kOptrDevice;

#endif
