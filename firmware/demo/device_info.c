#include "firmware/demo/device_info.h"

#include "common/hw_constants.h"
#include "firmware/demo/regs.h"

#define CPUID_ARCHITECTURE(cpuid) (((cpuid) >> 16) & 0xFu)
#define ARCHITECTURE_ARMV6M 0xCu

/* The Armv7-M ID registers in the order they are searched, with the shift that brings the ID to
 * bits 11:0. Devices without a register there read 0. */
static const struct {
  uint32_t address;
  uint8_t shift;
} kIdLocations[] = {
    {HW_DBGMCU_IDCODE, 0},
    {HW_DBGMCU_IDCODE_0X450, 0},
    {HW_DBGMCU_IDCODE_0X450_M4, 0},
    {HW_DEVICE_ID_0X9A8, HW_DEVICE_ID_0X9A8_SHIFT},
    {HW_DEVICE_ID_ALT, 0},
};

/* Devices that differ from the usual RAM base and watchdog. */
static const struct {
  uint16_t id;
  uint32_t ramBase;
  uint32_t iwdgBase;
} kExceptions[] = {
    {0x450, HW_RAM_BASE_0X450, HW_IWDG1_BASE_0X450},
    {0x9A8, HW_RAM_BASE, 0},
    {0x9B0, HW_RAM_BASE, 0},
};

#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

static uint32_t ReadDeviceId(int armv6m) {
  if (armv6m) {
    return REG32(HW_DBGMCU_V6_IDCODE) & HW_DEVICE_ID_MASK;
  }
  for (unsigned i = 0; i < COUNT_OF(kIdLocations); ++i) {
    uint32_t id = (REG32(kIdLocations[i].address) >> kIdLocations[i].shift) & HW_DEVICE_ID_MASK;
    if (id != 0) {
      return id;
    }
  }
  return 0;
}

void IdentifyDevice(struct DeviceInfo *out) {
  int armv6m = CPUID_ARCHITECTURE(REG32(HW_CPUID)) == ARCHITECTURE_ARMV6M;
  out->hasItm = !armv6m;
  out->id = ReadDeviceId(armv6m);
  out->ramBase = HW_RAM_BASE;
  out->iwdgBase = HW_IWDG_BASE;
  for (unsigned i = 0; i < COUNT_OF(kExceptions); ++i) {
    if (kExceptions[i].id == out->id) {
      out->ramBase = kExceptions[i].ramBase;
      out->iwdgBase = kExceptions[i].iwdgBase;
    }
  }
}
