/* The external memory controller of the simulated boards ("XMEM") and the five memories behind
 * it, shared by the simulator, the external loaders and the program. Plain C, so that the target
 * programs can include it too. */
#ifndef DRAVIL_COMMON_HW_XMEM_H
#define DRAVIL_COMMON_HW_XMEM_H

#define HW_XMEM_BASE 0xA0001000u
#define HW_XMEM_CR (HW_XMEM_BASE + 0x00u)
#define HW_XMEM_SR (HW_XMEM_BASE + 0x04u)
#define HW_XMEM_CMD (HW_XMEM_BASE + 0x08u)
#define HW_XMEM_ADDR (HW_XMEM_BASE + 0x0Cu) /* relative to the memory's start */
#define HW_XMEM_LEN (HW_XMEM_BASE + 0x10u)
#define HW_XMEM_DATA (HW_XMEM_BASE + 0x100u) /* 256-byte data window */
#define HW_XMEM_DATA_SIZE 256u

#define HW_XMEM_CR_EN (1u << 0)
#define HW_XMEM_CR_MMAP_SPI (1u << 1) /* the serial NOR reads at its window */
#define HW_XMEM_CR_SDRAM_EN (1u << 2)
#define HW_XMEM_CR_NOR_EN (1u << 3)

#define HW_XMEM_SR_BUSY (1u << 0)
#define HW_XMEM_SR_ERR (1u << 1) /* a bit programmed from 0 to 1, an address out of range, protected */

/* CMD: bits 3:0 the command, bits 7:4 the memory. Writing CMD starts it. */
#define HW_XMEM_CMD_READ 1u
#define HW_XMEM_CMD_PROGRAM 2u
#define HW_XMEM_CMD_ERASE_SECTOR 3u
#define HW_XMEM_CMD_ERASE_CHIP 4u
#define HW_XMEM_CMD_READ_ID 5u
#define HW_XMEM_CMD_DEVICE_SHIFT 4u

/* The memories, by device number. */
#define HW_XMEM_NOR 0u          /* parallel NOR, 16 MB, 128 x 128 KB sectors */
#define HW_XMEM_SERIAL_NOR 1u   /* 64 MB, 4 KB sectors */
#define HW_XMEM_SDRAM 2u        /* 32 MB */
#define HW_XMEM_SERIAL_FLASH 3u /* 16 MB, 4 KB sectors, commands only */
#define HW_XMEM_EEPROM 4u       /* 64 KB, byte-writable, no erase */

#define HW_XMEM_NOR_WINDOW 0x60000000u
#define HW_XMEM_NOR_SIZE 0x01000000u
#define HW_XMEM_NOR_SECTOR 0x20000u
#define HW_XMEM_SERIAL_NOR_WINDOW 0x90000000u
#define HW_XMEM_SERIAL_NOR_SIZE 0x04000000u
#define HW_XMEM_SERIAL_NOR_SECTOR 0x1000u
#define HW_XMEM_SDRAM_WINDOW 0xC0000000u
#define HW_XMEM_SDRAM_SIZE 0x02000000u
#define HW_XMEM_SERIAL_FLASH_SIZE 0x01000000u
#define HW_XMEM_SERIAL_FLASH_SECTOR 0x1000u
#define HW_XMEM_EEPROM_START 0xD0000000u /* where its loader says it lies; no window answers there */
#define HW_XMEM_EEPROM_SIZE 0x10000u

#endif
