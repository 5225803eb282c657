/* The flash loader of 0x450: two banks of 128-Kbyte sectors, each driven through its own control
 * and status registers, programmed by 32-byte flash words of eight word stores. */
#include <stdint.h>

#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/orvik/orvik_device.h"

/* A register of bank 0 or 1. */
#define BANK_REG(bank, offset) \
  (*(volatile uint32_t *)(HW_ORVIK_FLASH_BASE + (bank) * HW_ORVIK_BANK2_OFFSET + (offset)))

#define FLASH_BASE 0x08000000u
#define WORD HW_ORVIK_FLASH_WORD
#define BANKS 2u
#define PSIZE HW_ORVIK_CR_PSIZE_X64

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Waits until the bank has no flash word queued and no operation running; returns the error
 * flags it raised. */
static uint32_t WaitReady(uint32_t bank) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (BANK_REG(bank, HW_ORVIK_SR) & (HW_ORVIK_SR_BSY | HW_ORVIK_SR_QW));
  return BANK_REG(bank, HW_ORVIK_SR) & HW_ORVIK_SR_ERRORS;
}

/* Starts the erase that control (SER with SNB, or BER) describes in the bank. */
static void StartErase(uint32_t bank, uint32_t control) {
  BANK_REG(bank, HW_ORVIK_CR) = control | PSIZE;
  BANK_REG(bank, HW_ORVIK_CR) = control | PSIZE | HW_ORVIK_CR_START;
}

/* Waits for the bank's erase to end; its error flags. */
static uint32_t FinishErase(uint32_t bank) {
  const uint32_t errors = WaitReady(bank);
  BANK_REG(bank, HW_ORVIK_CR) = PSIZE;
  return errors;
}

/* Whether address lies in the flash; and [address, address + length) as a whole. */
static int InFlash(uint32_t address) {
  return address >= FLASH_BASE && address - FLASH_BASE < kOrvikDevice.flash_size;
}

static int Writable(uint32_t address, uint32_t length) {
  if (address < FLASH_BASE || address - FLASH_BASE > kOrvikDevice.flash_size) return 0;
  return length <= kOrvikDevice.flash_size - (address - FLASH_BASE);
}

static uint32_t BankOf(uint32_t address) { return (address - FLASH_BASE) / HW_ORVIK_BANK_SIZE; }

/* Init(mode): unlocks both banks, clears what an earlier operation left and sets the program
 * width. The mode (1 before programming or erasing, 0 otherwise) makes no difference here. */
static __attribute__((used)) uint32_t OrvikInit(uint32_t mode) {
  (void)mode;
  for (uint32_t bank = 0; bank < BANKS; ++bank) {
    WaitReady(bank);
    if (BANK_REG(bank, HW_ORVIK_CR) & HW_ORVIK_CR_LOCK) {
      BANK_REG(bank, HW_ORVIK_KEYR) = HW_FLASH_KEY1;
      BANK_REG(bank, HW_ORVIK_KEYR) = HW_FLASH_KEY2;
      if (BANK_REG(bank, HW_ORVIK_CR) & HW_ORVIK_CR_LOCK) return FAILED;
    }
    BANK_REG(bank, HW_ORVIK_CCR) = HW_ORVIK_SR_ERRORS | HW_ORVIK_SR_EOP;
    BANK_REG(bank, HW_ORVIK_CR) = PSIZE;
  }
  return DONE;
}

/* Write(address, length, buffer, unused): programs the flash by 32-byte flash words, eight word
 * stores each through the control register of the word's bank, and reads every word back. Bytes
 * of a flash word outside [address, address + length) are written as erased (0xFF). */
static __attribute__((used)) uint32_t OrvikWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  if (!Writable(address, length)) return FAILED;
  const uint32_t end = address + length;
  uint32_t unit = address & ~(WORD - 1);
  for (uint32_t bank = 0; bank < BANKS; ++bank) BANK_REG(bank, HW_ORVIK_CR) = HW_ORVIK_CR_PG | PSIZE;
  for (; unit < end; unit += WORD) {
    uint32_t word[WORD / 4];
    for (uint32_t i = 0; i < WORD / 4; ++i) word[i] = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < WORD; ++i) {
      const uint32_t at = unit + i;
      if (at < address || at >= end) continue;
      const uint32_t shift = 8 * (i & 3);
      word[i >> 2] = (word[i >> 2] & ~(0xFFu << shift)) | (uint32_t)buffer[at - address] << shift;
    }
    volatile uint32_t *cells = (volatile uint32_t *)unit;
    for (uint32_t i = 0; i < WORD / 4; ++i) cells[i] = word[i];
    if (WaitReady(BankOf(unit))) break;
    uint32_t same = 1;
    for (uint32_t i = 0; i < WORD / 4; ++i) same &= cells[i] == word[i];
    if (!same) break;
  }
  for (uint32_t bank = 0; bank < BANKS; ++bank) BANK_REG(bank, HW_ORVIK_CR) = PSIZE;
  return unit >= end ? DONE : FAILED;
}

/* SectorErase(start, end, unused, unused): erases every sector from the one holding start to the
 * one holding end, each in its bank. Nothing is erased when either address is outside the flash. */
static __attribute__((used)) uint32_t OrvikSectorErase(uint32_t start, uint32_t end) {
  if (end < start || !InFlash(start) || !InFlash(end)) return FAILED;
  const uint32_t last = (end - FLASH_BASE) / HW_ORVIK_SECTOR_SIZE;
  for (uint32_t sector = (start - FLASH_BASE) / HW_ORVIK_SECTOR_SIZE; sector <= last; ++sector) {
    const uint32_t bank = sector / HW_ORVIK_SECTORS_PER_BANK;
    const uint32_t snb = sector % HW_ORVIK_SECTORS_PER_BANK;
    StartErase(bank, HW_ORVIK_CR_SER | snb << HW_ORVIK_CR_SNB_SHIFT);
    if (FinishErase(bank)) return FAILED;
  }
  return DONE;
}

/* MassErase(unused): a bank erase of both banks, which run at the same time. */
static __attribute__((used)) uint32_t OrvikMassErase(void) {
  for (uint32_t bank = 0; bank < BANKS; ++bank) StartErase(bank, HW_ORVIK_CR_BER);
  uint32_t errors = 0;
  for (uint32_t bank = 0; bank < BANKS; ++bank) errors |= FinishErase(bank);
  return errors ? FAILED : DONE;
}

#if defined(ORVIK_BANK_ERASE)
/* EraseBank1/EraseBank2(unused: 0 on this device). */
static uint32_t EraseBank(uint32_t bank) {
  StartErase(bank, HW_ORVIK_CR_BER);
  return FinishErase(bank) ? FAILED : DONE;
}

static __attribute__((used)) uint32_t OrvikEraseBank1(void) { return EraseBank(0); }
static __attribute__((used)) uint32_t OrvikEraseBank2(void) { return EraseBank(1); }
#endif

LOADER_ENTRY(Init, OrvikInit)
LOADER_ENTRY(Write, OrvikWrite)
LOADER_ENTRY(SectorErase, OrvikSectorErase)
LOADER_ENTRY(MassErase, OrvikMassErase)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#if defined(ORVIK_BANK_ERASE)
LOADER_ENTRY(EraseBank1, OrvikEraseBank1)
LOADER_ENTRY(EraseBank2, OrvikEraseBank2)
#endif
