/* Entry points of a loader. The program calls a loader function with the arguments in R0-R3, LR
 * pointing at a breakpoint and MSP at a stack top that may be only word-aligned. Each entry
 * realigns the stack to 8 bytes as the procedure call standard wants, calls the C function that
 * does the work and returns to the breakpoint with bx lr, R0 (and R1) as the function left them. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_ENTRY_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_ENTRY_H

/* Defines the exported function name, which runs impl (a function of the same file). */
#define LOADER_ENTRY(name, impl)                                                   \
  void name(void);                                                                 \
  __attribute__((naked, used, section(".loader_entry"))) void name(void) {         \
    __asm volatile("push {r4, lr}\n\t"                                             \
                   "mov r4, sp\n\t"                                                \
                   "mov r12, sp\n\t"                                               \
                   "bic r12, r12, #7\n\t"                                          \
                   "mov sp, r12\n\t"                                               \
                   "bl " #impl "\n\t"                                              \
                   "mov sp, r4\n\t"                                                \
                   "pop {r4, lr}\n\t"                                              \
                   "bx lr\n\t");                                                   \
  }

#endif
