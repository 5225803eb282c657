/*
 * Reads memory back byte by byte through volatile pointers, to compare and sum it or just to sum
 * it. Both loops call the watchdog refresh, whose registers are chosen at build time.
 */
#include "firmware/flash_loaders/common/loader_checks.h"

#include "common/hw_constants.h"

#if defined(LOADER_WATCHDOGS_0X450)
/* 0x450 has two independent watchdogs, and both run while the core is halted. */
void LoaderKeepWatchdogQuiet(void) {
  *(volatile uint32_t *)(HW_IWDG1_BASE_0X450 + HW_IWDG_KR) = HW_IWDG_KEY_REFRESH;
  *(volatile uint32_t *)(HW_IWDG2_BASE_0X450 + HW_IWDG_KR) = HW_IWDG_KEY_REFRESH;
}
#else
void LoaderKeepWatchdogQuiet(void) { *(volatile uint32_t *)(HW_IWDG_BASE + HW_IWDG_KR) = HW_IWDG_KEY_REFRESH; }
#endif

uint64_t LoaderVerify(uint32_t address, const uint8_t *buffer, uint32_t words, uint32_t misalignment) {
  const uint32_t length = words * 4;
  const uint32_t lead = misalignment & 0xFFFF;
  const uint32_t pad = misalignment >> 16;
  /* Clamped to 0 so that a pad longer than the data cannot wrap. With 2 words and misalignment
     0x00030001, length is 8 and bytes 1 to 4 are summed. */
  const uint32_t summed_end = pad < length ? length - pad : 0;
  const volatile uint8_t *memory = (const volatile uint8_t *)address;
  uint32_t first_difference = 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = memory[i];
    /* No early exit here: the sum still needs the remaining bytes. */
    if (first_difference == 0 && byte != buffer[i]) first_difference = address + i;
    if (i >= lead && i < summed_end) sum += byte;
    if ((i & 0xFFF) == 0) LoaderKeepWatchdogQuiet();
  }
  /* The procedure call standard returns the low word in R0 and the high word in R1. */
  return (uint64_t)sum << 32 | first_difference;
}

uint32_t LoaderCheckSum(uint32_t address, uint32_t length) {
  const volatile uint8_t *memory = (const volatile uint8_t *)address;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) {
    sum += memory[i];
    /* Refreshes at byte 0, then every 4096 bytes. */
    if ((i & 0xFFF) == 0) LoaderKeepWatchdogQuiet();
  }
  return sum;
}
