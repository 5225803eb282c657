/* Where the demo application runs: one image serves every device of its architecture, so it
 * finds out at start which device it is on. */
#ifndef DRAVIL_FIRMWARE_DEMO_DEVICE_INFO_H
#define DRAVIL_FIRMWARE_DEMO_DEVICE_INFO_H

#include <stdint.h>

struct DeviceInfo {
  int hasItm;          /* Armv7-M cores; Armv6-M cores have no ITM */
  uint32_t id;         /* device ID (bits 11:0); 0 when no ID register answers */
  uint32_t ramBase;    /* where the counter and command words are */
  uint32_t iwdgBase;   /* independent watchdog; 0 when the device has none */
};

void IdentifyDevice(struct DeviceInfo *out);

#endif
