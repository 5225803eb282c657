/* The external loaders' way to the memory controller: commands through its registers and data
 * through its 256-byte window, moved as whole words so that the window is only ever accessed 32
 * bits at a time. */
#ifndef DRAVIL_FIRMWARE_EXTERNAL_LOADERS_XMEM_ACCESS_H
#define DRAVIL_FIRMWARE_EXTERNAL_LOADERS_XMEM_ACCESS_H

#include <stdint.h>

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Switches the controller on with the given CR enable bits besides EN. */
void XmemEnable(uint32_t bits);
/* One command on the memory, [offset, offset + length) of it; false when it raised ERR. */
int XmemCommand(uint32_t device, uint32_t command, uint32_t offset, uint32_t length);
/* Programs or reads length bytes at offset of the memory, through the data window. */
int XmemProgram(uint32_t device, uint32_t offset, const uint8_t *data, uint32_t length);
int XmemRead(uint32_t device, uint32_t offset, uint8_t *data, uint32_t length);
/* Erases every sector from the one holding first to the one holding last (offsets). */
int XmemEraseSectors(uint32_t device, uint32_t first, uint32_t last, uint32_t sector_size);

#endif
