/* Loader functions that only read memory, the same in every group: Verify and CheckSum, and the
 * watchdog refresh every long loop needs. */
#ifndef DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_CHECKS_H
#define DRAVIL_FIRMWARE_FLASH_LOADERS_COMMON_LOADER_CHECKS_H

#include <stdint.h>

/* Refreshes the independent watchdogs, so that a long write or erase does not end in their reset. */
void LoaderKeepWatchdogQuiet(void);

/* Verify(address, buffer, words, misalignment): R0 = 0 when the 4 x words bytes at address equal
 * the buffer, else the address of the first byte that differs. R1 = the byte sum of the memory,
 * leaving out the misalignment's low half-word of bytes at the start and its high half-word of
 * bytes at the end (the padding around the file's data). */
uint64_t LoaderVerify(uint32_t address, const uint8_t *buffer, uint32_t words, uint32_t misalignment);

/* CheckSum(address, length): the byte sum of the memory, modulo 2^32. */
uint32_t LoaderCheckSum(uint32_t address, uint32_t length);

#endif
