/* The flash loader of the PECR group: program memory that reads 0 erased, programmed by words
 * and erased by pages, and data EEPROM that erases itself on every write, behind the controller
 * at register set A (0x40023C00) or B (0x40022000), and the option words at 0x1FF80000. Program
 * memory has no mass-erase bit, so mass and bank erase go page by page. */
#include <stdint.h>

#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/pecr/pecr_device.h"

#define REG(offset) (*(volatile uint32_t *)(kPecrDevice.register_base + (offset)))
#define WORD(address) (*(volatile uint32_t *)(address))

#define FLASH_BASE 0x08000000u
#define UNIT HW_PECR_PROGRAM_UNIT
/* The error flags of an operation; OPTVERR tells of the option words, not of the operation. */
#define OPERATION_ERRORS (HW_PECR_SR_ERRORS & ~HW_PECR_SR_OPTVERR)

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Waits for the controller to finish; returns the error flags the operation raised, and clears
 * them and EOP for the next one. */
static uint32_t WaitReady(void) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (REG(HW_PECR_SR) & HW_PECR_SR_BSY);
  const uint32_t errors = REG(HW_PECR_SR) & OPERATION_ERRORS;
  REG(HW_PECR_SR) = errors | HW_PECR_SR_EOP;
  return errors;
}

static uint32_t EepromSize(void) { return kPecrDevice.eeprom_bank1_size + kPecrDevice.eeprom_bank2_size; }

/* Whether [address, address + length) lies in program memory (1), in data EEPROM (2), or
 * neither (0). */
static int Area(uint32_t address, uint32_t length) {
  if (address >= FLASH_BASE && address - FLASH_BASE <= kPecrDevice.flash_size)
    return length <= kPecrDevice.flash_size - (address - FLASH_BASE) ? 1 : 0;
  const uint32_t base = kPecrDevice.eeprom_base;
  if (address >= base && address - base <= EepromSize()) return length <= EepromSize() - (address - base) ? 2 : 0;
  return 0;
}

/* Erases the program-memory pages in [begin, end), both page starts: ERASE and PROG, then a zero
 * word into each page. Pages are stepped through by address, as the Armv6-M builds have no
 * divide instruction to spare the room of its library routine for. */
static uint32_t ErasePages(uint32_t begin, uint32_t end) {
  uint32_t errors = 0;
  REG(HW_PECR_PECR) = HW_PECR_PECR_ERASE | HW_PECR_PECR_PROG;
  for (uint32_t page = begin; page < end && errors == 0; page += kPecrDevice.page_size) {
    WORD(page) = 0;
    errors = WaitReady();
  }
  REG(HW_PECR_PECR) = 0;
  return errors ? FAILED : DONE;
}

/* Writes one word of program memory or data EEPROM and reads it back. */
static int WriteWord(uint32_t address, uint32_t value) {
  WORD(address) = value;
  return WaitReady() == 0 && WORD(address) == value;
}

/* Erases the data EEPROM bank that starts at base by writing zeros to it. */
static uint32_t EraseEepromBank(uint32_t base, uint32_t size) {
  REG(HW_PECR_PECR) = HW_PECR_PECR_DATA;
  uint32_t at = base;
  while (at < base + size && WriteWord(at, 0)) at += UNIT;
  REG(HW_PECR_PECR) = 0;
  return at >= base + size ? DONE : FAILED;
}

/* The data EEPROM bank holding address: 0 for the first, 1 for the second. */
static uint32_t EepromBank(uint32_t address) {
  return address - kPecrDevice.eeprom_base >= kPecrDevice.eeprom_bank1_size ? 1u : 0u;
}

/* Init(mode): unlocks PECR and then program memory, and clears what an earlier operation left.
 * The mode (1 before programming or erasing, 0 otherwise) makes no difference here. */
static __attribute__((used)) uint32_t PecrInit(uint32_t mode) {
  (void)mode;
  WaitReady();
  if (REG(HW_PECR_PECR) & HW_PECR_PECR_PELOCK) {
    REG(HW_PECR_PEKEYR) = HW_FLASH_PEKEY1;
    REG(HW_PECR_PEKEYR) = HW_FLASH_PEKEY2;
  }
  if (REG(HW_PECR_PECR) & HW_PECR_PECR_PRGLOCK) {
    REG(HW_PECR_PRGKEYR) = HW_FLASH_PRGKEY1;
    REG(HW_PECR_PRGKEYR) = HW_FLASH_PRGKEY2;
  }
  if (REG(HW_PECR_PECR) & (HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK)) return FAILED;
  REG(HW_PECR_SR) = OPERATION_ERRORS | HW_PECR_SR_EOP;
  REG(HW_PECR_PECR) = 0;
  return DONE;
}

/* Write(address, length, buffer, unused): programs program memory by words, or writes data
 * EEPROM with DATA set, reading every word back. Bytes of a word outside [address, address +
 * length) are written as erased (0), so an unaligned start or end still programs. */
static __attribute__((used)) uint32_t PecrWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  const int area = Area(address, length);
  if (area == 0) return FAILED;
  const uint32_t end = address + length;
  uint32_t unit = address & ~(UNIT - 1);
  REG(HW_PECR_PECR) = area == 2 ? HW_PECR_PECR_DATA : 0;
  for (; unit < end; unit += UNIT) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < UNIT; ++i) {
      const uint32_t at = unit + i;
      if (at >= address && at < end) word |= (uint32_t)buffer[at - address] << (8 * i);
    }
    if (!WriteWord(unit, word)) break;
  }
  REG(HW_PECR_PECR) = 0;
  return unit >= end ? DONE : FAILED;
}

/* SectorErase(start, end, unused, unused): in program memory every page from the one holding
 * start to the one holding end; in data EEPROM every bank from the one holding start to the one
 * holding end. Nothing is erased when the two addresses are not in the same memory. */
static __attribute__((used)) uint32_t PecrSectorErase(uint32_t start, uint32_t end) {
  if (end < start) return FAILED;
  const int area = Area(start, 1);
  if (area == 0 || Area(end, 1) != area) return FAILED;
  if (area == 1) {
    const uint32_t page_mask = kPecrDevice.page_size - 1; /* page sizes are powers of two */
    return ErasePages(start & ~page_mask, (end | page_mask) + 1);
  }
  const uint32_t bank2 = kPecrDevice.eeprom_base + kPecrDevice.eeprom_bank1_size;
  if (EepromBank(start) == 0 && EraseEepromBank(kPecrDevice.eeprom_base, kPecrDevice.eeprom_bank1_size) != DONE)
    return FAILED;
  if (EepromBank(end) == 1) return EraseEepromBank(bank2, kPecrDevice.eeprom_bank2_size);
  return DONE;
}

/* MassErase(unused): every page of program memory; data EEPROM keeps its contents. */
static __attribute__((used)) uint32_t PecrMassErase(void) {
  return ErasePages(FLASH_BASE, FLASH_BASE + kPecrDevice.flash_size);
}

#if defined(PECR_BANK_ERASE)
/* EraseBank1/EraseBank2(unused): every page of one program-memory bank. */
static __attribute__((used)) uint32_t PecrEraseBank1(void) {
  return ErasePages(FLASH_BASE, FLASH_BASE + kPecrDevice.flash_bank_size);
}

static __attribute__((used)) uint32_t PecrEraseBank2(void) {
  return ErasePages(FLASH_BASE + kPecrDevice.flash_bank_size, FLASH_BASE + kPecrDevice.flash_size);
}
#endif

#if defined(PECR_WRITE_OB)
/* WriteOB(address, length, buffer): programs each option word in [address, address + length)
 * from the lower half-word of the buffer's word, with its complement in the upper half, waiting
 * for BSY and reading it back. Only the first eight words, and on register set A the two at
 * 0x1FF80080, are written; the words between hold factory values and are passed over. The option
 * lock closes again at the end. */
static __attribute__((used)) uint32_t PecrWriteOB(uint32_t address, uint32_t length, const uint8_t *buffer) {
  REG(HW_PECR_OPTKEYR) = HW_FLASH_PE_OPTKEY1;
  REG(HW_PECR_OPTKEYR) = HW_FLASH_PE_OPTKEY2;
  uint32_t result = DONE;
  for (uint32_t at = address; at != address + length && result == DONE; at += 4, buffer += 4) {
    const uint32_t offset = at - HW_PECR_OPTION_BASE;
    if ((offset & 3u) != 0 || offset >= HW_PECR_OPTION_END - HW_PECR_OPTION_BASE) {
      result = FAILED;
    } else if (offset < HW_PECR_OPTION_LOW_END - HW_PECR_OPTION_BASE ||
               (offset >= HW_PECR_OPTION_WRP4 - HW_PECR_OPTION_BASE &&
                kPecrDevice.register_base == HW_PECR_SET_A_BASE)) {
      const uint32_t value = (uint32_t)buffer[0] | (uint32_t)buffer[1] << 8;
      if (!WriteWord(at, value | (~value << 16))) result = FAILED;
    }
  }
  REG(HW_PECR_PECR) = HW_PECR_PECR_OPTLOCK;
  return result;
}
#endif

LOADER_ENTRY(Init, PecrInit)
LOADER_ENTRY(Write, PecrWrite)
LOADER_ENTRY(SectorErase, PecrSectorErase)
LOADER_ENTRY(MassErase, PecrMassErase)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#if defined(PECR_WRITE_OB)
LOADER_ENTRY(WriteOB, PecrWriteOB)
#endif
#if defined(PECR_BANK_ERASE)
LOADER_ENTRY(EraseBank1, PecrEraseBank1)
LOADER_ENTRY(EraseBank2, PecrEraseBank2)
#endif
