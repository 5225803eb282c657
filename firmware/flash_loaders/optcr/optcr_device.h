/* What the OPTCR-group flash loader needs to know of the device it is built for. The flash
 * organisation itself (banks, sector sizes) is read from the device at run time, so that one
 * loader file serves every organisation a device can be switched to. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_OPTCR_OPTCR_DEVICE_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_OPTCR_OPTCR_DEVICE_H

#include <stdint.h>

/* How the option control register chooses between one bank and two. */
enum OptcrBankRule {
  kOptcrOneBank,     /* always one bank */
  kOptcrBanksDb1m,   /* two banks above 1 Mbyte, or a 1-Mbyte flash with DB1M set */
  kOptcrBanksNdbank, /* two banks while nDBANK is clear; one bank has sectors twice as big */
};

/* A half-word of an option register held in an option image. */
struct OptcrImage {
  uint32_t address; /* 0 ends the list */
  uint32_t reg;     /* 0 OPTCR, 1 OPTCR1 */
  uint32_t shift;
};

struct OptcrDevice {
  uint32_t flash_size_register; /* 16-bit flash size in Kbytes */
  uint32_t default_flash_size;  /* bytes, when that register reads 0 or 0xFFFF */
  uint32_t bank_rule;           /* enum OptcrBankRule */
  uint32_t small_sector;        /* the first four sectors of a bank; one bank under nDBANK doubles it */
  uint32_t otp_start;           /* one-time programmable area with its lock bytes: [start, end) */
  uint32_t otp_end;
  uint32_t option_registers;    /* OPTCR, and OPTCR1 when 2 */
  struct OptcrImage images[4];
};

extern const struct OptcrDevice kOptcrDevice;

#endif
