/* What the half-word-group flash loader needs to know of the device it is built for: where its
 * controller sits, whether it waits for an enable bit (the flash-page group), where its eight
 * option half-words are, the flash and its pages, and where a second bank with its own registers
 * starts. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_HALFWORD_HALFWORD_DEVICE_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_HALFWORD_HALFWORD_DEVICE_H

#include <stdint.h>

struct HalfWordDevice {
  uint32_t register_base;  /* the controller (bank 1) */
  uint32_t enable_address; /* 0: none; else 1 is written there before the keys */
  uint32_t option_base;    /* the eight option half-words */
  uint32_t flash_size;     /* bytes */
  uint32_t page_size;
  uint32_t bank2_start;    /* 0: one bank; else the address where bank 2's registers take over */
};

extern const struct HalfWordDevice kHalfWordDevice;

#endif
