/* The option half-word routine of the half-word group: programs one half-word of the option area
 * with the value and at the address of its parameter block, then stops at one of its two end
 * points, each a two-byte slot the engine turns into a breakpoint. The engine places the image at
 * RAM start, sets the stack and the entry, and reads where the core stopped. Built twice: for the
 * Armv7-M subgroups (entry 0x20000080, end points 0x200000C8 and 0x200000CC) and for the Armv6-M
 * subgroup (a vector table whose reset vector is the entry 0x200000E5, end points 0x20000082 and
 * 0x20000084); the linker scripts put each piece where the engine expects it. */
#include <stdint.h>

#include "common/hw_constants.h"
#include "common/hw_flash.h"

#define REG(address) (*(volatile uint32_t *)(address))
#define FLASH(offset) REG(HW_HALFWORD_FLASH_BASE + (offset))

/* The parameter block, filled by the engine before each run. */
#if defined(ROUTINE_ARMV6M)
#define PARAM_VALUE 0x200005B8u
#define PARAM_ADDRESS 0x200005BCu
#else
#define PARAM_VALUE 0x20000594u
#define PARAM_ADDRESS 0x20000598u
#endif

/* The end points: a branch to itself, replaced by a breakpoint before the routine runs. */
__attribute__((naked, noreturn, section(".error_end"))) void ErrorEnd(void) { __asm__ volatile("b ."); }
__attribute__((naked, noreturn, section(".success_end"))) void SuccessEnd(void) { __asm__ volatile("b ."); }

__attribute__((noreturn, used, section(".body"))) void RoutineBody(void) {
  FLASH(HW_HALFWORD_KEYR) = HW_FLASH_KEY1;
  FLASH(HW_HALFWORD_KEYR) = HW_FLASH_KEY2;
  FLASH(HW_HALFWORD_OPTKEYR) = HW_FLASH_KEY1;  /* the option keys are the flash keys here */
  FLASH(HW_HALFWORD_OPTKEYR) = HW_FLASH_KEY2;
  FLASH(HW_HALFWORD_CR) |= HW_HALFWORD_CR_OPTPG;
  *(volatile uint16_t *)REG(PARAM_ADDRESS) = *(volatile uint16_t *)PARAM_VALUE;
  while (FLASH(HW_HALFWORD_SR) & HW_HALFWORD_SR_BSY) REG(HW_IWDG_BASE + HW_IWDG_KR) = HW_IWDG_KEY_REFRESH;
  FLASH(HW_HALFWORD_CR) &= ~HW_HALFWORD_CR_OPTPG;
  const uint32_t errors = FLASH(HW_HALFWORD_SR) & HW_HALFWORD_SR_ERRORS;
  if (errors) {
    FLASH(HW_HALFWORD_SR) = errors; /* written back to clear them */
    ErrorEnd();
  }
  SuccessEnd();
}

/* The entry: straight to the body, with the stack the engine set. */
__attribute__((naked, noreturn, section(".entry"))) void RoutineEntry(void) { __asm__ volatile("b RoutineBody"); }

#if defined(ROUTINE_ARMV6M)
/* The vector table at the image's start: the stack the engine sets anyway, and the entry. */
__attribute__((used, section(".vectors"))) const uint32_t kVectors[2] = {0x20000590u, 0x200000E5u};
#endif
