/* The external loaders of the simulated boards' memories, one source for all five: the build
 * names the memory (XLOADER_NOR, XLOADER_SERIAL_NOR, XLOADER_SDRAM, XLOADER_SERIAL_FLASH,
 * XLOADER_EEPROM), and this file gives its record and exactly the functions it has. The memory-
 * mapped ones are verified and summed by reading their windows; the others only through the
 * controller's commands. */
#include <stdint.h>

#include "common/hw_xmem.h"
#include "firmware/external_loaders/xmem_access.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/common/storage_info.h"

#define KB 1024u
#define PAGE 256u

#if defined(XLOADER_NOR)
#define MEMORY HW_XMEM_NOR
#define START HW_XMEM_NOR_WINDOW
#define SIZE HW_XMEM_NOR_SIZE
#define SECTOR HW_XMEM_NOR_SECTOR
#define ENABLE HW_XMEM_CR_NOR_EN
#define TYPE 3u /* NOR flash */
#define NAME "NOR flash, simulated board's external bus"
#define HAS_ERASE 1
#define HAS_CHECKS 1
#elif defined(XLOADER_SERIAL_NOR)
#define MEMORY HW_XMEM_SERIAL_NOR
#define START HW_XMEM_SERIAL_NOR_WINDOW
#define SIZE HW_XMEM_SERIAL_NOR_SIZE
#define SECTOR HW_XMEM_SERIAL_NOR_SECTOR
#define ENABLE HW_XMEM_CR_MMAP_SPI
#define TYPE 7u /* SPI flash */
#if defined(XLOADER_SECOND)
#define NAME "Serial NOR flash, simulated board, second loader"
#else
#define NAME "Serial NOR flash, simulated board's external bus"
#endif
#define HAS_ERASE 1
#define HAS_CHECKS 1
#define HAS_BREAKPOINT 1
#elif defined(XLOADER_SDRAM)
#define MEMORY HW_XMEM_SDRAM
#define START HW_XMEM_SDRAM_WINDOW
#define SIZE HW_XMEM_SDRAM_SIZE
#define SECTOR HW_XMEM_SDRAM_SIZE
#define ENABLE HW_XMEM_CR_SDRAM_EN
#define TYPE 9u /* SDRAM */
#define NAME "SDRAM, simulated board's external bus"
#define INIT_ONLY 1
#elif defined(XLOADER_SERIAL_FLASH)
#define MEMORY HW_XMEM_SERIAL_FLASH
#define START 0u
#define SIZE HW_XMEM_SERIAL_FLASH_SIZE
#define SECTOR HW_XMEM_SERIAL_FLASH_SECTOR
#define ENABLE 0u
#define TYPE 7u /* SPI flash */
#define NAME "Serial flash, simulated board's external bus"
#define HAS_ERASE 1
#define HAS_READ 1
#elif defined(XLOADER_EEPROM)
#define MEMORY HW_XMEM_EEPROM
#define START HW_XMEM_EEPROM_START
#define SIZE HW_XMEM_EEPROM_SIZE
#define SECTOR HW_XMEM_EEPROM_SIZE
#define ENABLE 0u
#define TYPE 10u /* I2C EEPROM */
#define NAME "Serial EEPROM, simulated board's external bus"
#define HAS_READ 1
#else
#error "the build names no external memory"
#endif

STORAGE_INFO = {NAME, TYPE, 0, START, SIZE, PAGE, 0xFF, {0}, {{SIZE / SECTOR, SECTOR}}};

/* A loader that fails every call, for the program's failure paths. */
#if defined(XLOADER_FAILS)
#define RESULT(ok) ((void)(ok), FAILED)
#else
#define RESULT(ok) ((ok) ? DONE : FAILED)
#endif

/* Whether [address, address + length) lies in the memory. */
static __attribute__((unused)) int Inside(uint32_t address, uint32_t length) {
  const uint32_t offset = address - START; /* wraps below the start, and is then too large */
  return offset <= SIZE && length <= SIZE - offset;
}

/* Init(mode): switches the controller and the memory's window on. */
static __attribute__((used)) uint32_t XInit(uint32_t mode) {
  (void)mode;
  XmemEnable(ENABLE);
  return RESULT(1);
}
LOADER_ENTRY(Init, XInit)

#if !defined(INIT_ONLY)
/* Write(address, length, buffer): programs the bytes through the controller. */
static __attribute__((used)) uint32_t XWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  return RESULT(Inside(address, length) && XmemProgram(MEMORY, address - START, buffer, length));
}
LOADER_ENTRY(Write, XWrite)
#endif

#if defined(HAS_ERASE)
/* SectorErase(start, end): every sector from the one holding start to the one holding end. */
static __attribute__((used)) uint32_t XSectorErase(uint32_t start, uint32_t end) {
  return RESULT(end >= start && Inside(start, 1) && Inside(end, 1) &&
                XmemEraseSectors(MEMORY, start - START, end - START, SECTOR));
}
LOADER_ENTRY(SectorErase, XSectorErase)

#if !defined(XLOADER_NO_MASS_ERASE)
/* MassErase(): the whole memory. */
static __attribute__((used)) uint32_t XMassErase(void) {
  return RESULT(XmemCommand(MEMORY, HW_XMEM_CMD_ERASE_CHIP, 0, 0));
}
LOADER_ENTRY(MassErase, XMassErase)
#endif
#endif

#if defined(HAS_READ)
/* Read(address, length, buffer): copies the memory into the buffer through the controller. */
static __attribute__((used)) uint32_t XRead(uint32_t address, uint32_t length, uint8_t *buffer) {
  return RESULT(Inside(address, length) && XmemRead(MEMORY, address - START, buffer, length));
}
LOADER_ENTRY(Read, XRead)
#endif

#if defined(HAS_CHECKS)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#endif

#if defined(HAS_BREAKPOINT)
/* The loader's own return point: the program puts this in LR rather than planting one. */
__attribute__((naked, used, section(".loader_entry"))) void BreakPoint(void) { __asm volatile("bkpt #0"); }
#endif
