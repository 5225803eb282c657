/* Register access for the demo application. */
#ifndef DRAVIL_FIRMWARE_DEMO_REGS_H
#define DRAVIL_FIRMWARE_DEMO_REGS_H

#include <stdint.h>

#define REG32(address) (*(volatile uint32_t *)(uintptr_t)(address))
#define REG8(address) (*(volatile uint8_t *)(uintptr_t)(address))

#endif
