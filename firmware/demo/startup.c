/* The smallest start-up the demo needs: a vector table and a reset handler that sets up .data and
 * .bss before the main loop. */
#include <stdint.h>

#include "firmware/demo/demo.h"

/* From the linker script. */
extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[], __stack_top[];

void ResetHandler(void);

/* Initial stack pointer and reset entry only. NMI and HardFault stay 0: the program takes no
 * exceptions, and a fault that fetches such a vector locks the core up, which is what the fault
 * command is after. */
__attribute__((section(".vectors"), used)) static const uintptr_t kVectors[4] = {
    (uintptr_t)__stack_top,
    (uintptr_t)ResetHandler,
    0,
    0,
};

void ResetHandler(void) {
  const uint32_t *from = __data_load;
  for (uint32_t *to = __data_start; to < __data_end;) {
    *to++ = *from++;
  }
  for (uint32_t *to = __bss_start; to < __bss_end;) {
    *to++ = 0;
  }
  RunDemo();
}
