/* Entry points of a loader. The program calls a loader function with the arguments in R0-R3, LR
 * pointing at a breakpoint and MSP at a stack top that may be only word-aligned. Each entry
 * realigns the stack to 8 bytes as the procedure call standard wants, calls the C function that
 * does the work and returns to the breakpoint with bx lr, R0 (and R1) as the function left them. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_ENTRY_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_ENTRY_H

/* Defines the exported function name, which runs impl (a function of the same file). Armv6-M has
 * no bic with an immediate and pops into pc instead of lr, which returns to the same breakpoint. */
#if defined(__ARM_ARCH_6M__)
#define LOADER_ENTRY(name, impl)                                                   \
  void name(void);                                                                 \
  __attribute__((naked, used, section(".loader_entry"))) void name(void) {         \
    __asm volatile("push {r4, r5, lr}\n\t"                                         \
                   "mov r4, sp\n\t"                                                \
                   "mov r5, sp\n\t"                                                \
                   "lsr r5, r5, #3\n\t"                                            \
                   "lsl r5, r5, #3\n\t"                                            \
                   "mov sp, r5\n\t"                                                \
                   "bl " #impl "\n\t"                                              \
                   "mov sp, r4\n\t"                                                \
                   "pop {r4, r5, pc}\n\t");                                        \
  }
#else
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

#endif
