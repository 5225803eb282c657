/* What the 0x450 flash loader needs to know of the device it is built for: two banks of eight
 * 128-Kbyte sectors behind the controller at 0x52002000, one key, control and status register
 * set per bank. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_ORVIK_ORVIK_DEVICE_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_ORVIK_ORVIK_DEVICE_H

#include <stdint.h>

struct OrvikDevice {
  uint32_t flash_size; /* bytes, both banks */
};

extern const struct OrvikDevice kOrvikDevice;

#endif
