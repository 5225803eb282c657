/* The flash loader of the half-word group (controller at 0x40022000) and of the flash-page group
 * (the same layout at 0x40008000, behind an enable bit): pages erased one at a time by address,
 * programmed by half-word stores. On a device with a second bank, its pages go through the bank's
 * own registers. The option half-words are written with OPTPG, erased first when they must. */
#include <stdint.h>

#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/halfword/halfword_device.h"

#define REG(base, offset) (*(volatile uint32_t *)((base) + (offset)))

#define FLASH_BASE 0x08000000u
#define UNIT HW_HALFWORD_PROGRAM_UNIT
#define ERASED_HALF 0xFFFFu

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* The registers that serve address: bank 2's from its start on, else bank 1's. */
static uint32_t RegistersFor(uint32_t address) {
  const uint32_t bank2 = kHalfWordDevice.bank2_start;
  return kHalfWordDevice.register_base + (bank2 != 0 && address >= bank2 ? HW_HALFWORD_BANK2_OFFSET : 0);
}

static uint32_t BankCount(void) { return kHalfWordDevice.bank2_start != 0 ? 2u : 1u; }

static uint32_t BankRegisters(uint32_t bank) {
  return kHalfWordDevice.register_base + (bank != 0 ? HW_HALFWORD_BANK2_OFFSET : 0);
}

/* Waits for the controller to finish; returns the error flags it raised. */
static uint32_t WaitReady(uint32_t regs) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (REG(regs, HW_HALFWORD_SR) & HW_HALFWORD_SR_BSY);
  return REG(regs, HW_HALFWORD_SR) & HW_HALFWORD_SR_ERRORS;
}

/* Starts the erase that control (PER or MER) describes, at address for PER, and waits for it. */
static uint32_t Erase(uint32_t regs, uint32_t control, uint32_t address) {
  REG(regs, HW_HALFWORD_CR) = control;
  if (control & HW_HALFWORD_CR_PER) REG(regs, HW_HALFWORD_AR) = address;
  REG(regs, HW_HALFWORD_CR) = control | HW_HALFWORD_CR_STRT;
  const uint32_t errors = WaitReady(regs);
  REG(regs, HW_HALFWORD_CR) = 0;
  if (errors) REG(regs, HW_HALFWORD_SR) = errors;
  return errors ? FAILED : DONE;
}

static int InFlash(uint32_t address) {
  return address >= FLASH_BASE && address - FLASH_BASE < kHalfWordDevice.flash_size;
}

/* Init(mode): enables the controller where it needs it, unlocks every bank and clears what an
 * earlier operation left. The mode (1 before programming or erasing, 0 otherwise) makes no
 * difference here. */
static __attribute__((used)) uint32_t HalfWordInit(uint32_t mode) {
  (void)mode;
  if (kHalfWordDevice.enable_address != 0) *(volatile uint32_t *)kHalfWordDevice.enable_address = 1;
  for (uint32_t bank = 0; bank < BankCount(); ++bank) {
    const uint32_t regs = BankRegisters(bank);
    WaitReady(regs);
    if (REG(regs, HW_HALFWORD_CR) & HW_HALFWORD_CR_LOCK) {
      REG(regs, HW_HALFWORD_KEYR) = HW_FLASH_KEY1;
      REG(regs, HW_HALFWORD_KEYR) = HW_FLASH_KEY2;
      if (REG(regs, HW_HALFWORD_CR) & HW_HALFWORD_CR_LOCK) return FAILED;
    }
    REG(regs, HW_HALFWORD_SR) = HW_HALFWORD_SR_ERRORS | HW_HALFWORD_SR_EOP;
    REG(regs, HW_HALFWORD_CR) = 0;
  }
  return DONE;
}

/* Programs one half-word and reads it back. An erased value is left as it is: the read-back
 * still shows whether the flash holds it. */
static uint32_t ProgramHalf(uint32_t address, uint32_t value) {
  volatile uint16_t *cell = (volatile uint16_t *)address;
  if (value != ERASED_HALF) {
    const uint32_t regs = RegistersFor(address);
    REG(regs, HW_HALFWORD_CR) = HW_HALFWORD_CR_PG;
    *cell = (uint16_t)value;
    const uint32_t errors = WaitReady(regs);
    REG(regs, HW_HALFWORD_CR) = 0;
    if (errors) {
      REG(regs, HW_HALFWORD_SR) = errors;
      return FAILED;
    }
  }
  return *cell == value ? DONE : FAILED;
}

/* Write(address, length, buffer, unused): programs flash by half-words. Bytes of a half-word
 * outside [address, address + length) are written as erased (0xFF), so an odd start or end
 * still programs. */
static __attribute__((used)) uint32_t HalfWordWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  if (!InFlash(address) || length > kHalfWordDevice.flash_size - (address - FLASH_BASE)) return FAILED;
  const uint32_t end = address + length;
  for (uint32_t unit = address & ~(UNIT - 1); unit < end; unit += UNIT) {
    uint32_t value = ERASED_HALF;
    for (uint32_t i = 0; i < UNIT; ++i) {
      const uint32_t at = unit + i;
      if (at >= address && at < end) value = (value & ~(0xFFu << (8 * i))) | (uint32_t)buffer[at - address] << (8 * i);
    }
    if (ProgramHalf(unit, value) != DONE) return FAILED;
  }
  return DONE;
}

/* SectorErase(start, end, unused, unused): erases every page from the one holding start to the
 * one holding end. Nothing is erased when either address is outside the flash. */
static __attribute__((used)) uint32_t HalfWordSectorErase(uint32_t start, uint32_t end) {
  if (end < start || !InFlash(start) || !InFlash(end)) return FAILED;
  const uint32_t page_size = kHalfWordDevice.page_size;
  const uint32_t last = end - (end - FLASH_BASE) % page_size;
  for (uint32_t page = start - (start - FLASH_BASE) % page_size; page <= last; page += page_size) {
    if (Erase(RegistersFor(page), HW_HALFWORD_CR_PER, page) != DONE) return FAILED;
  }
  return DONE;
}

/* MassErase(unused): the whole flash, every bank. */
static __attribute__((used)) uint32_t HalfWordMassErase(void) {
  for (uint32_t bank = 0; bank < BankCount(); ++bank) {
    if (Erase(BankRegisters(bank), HW_HALFWORD_CR_MER, 0) != DONE) return FAILED;
  }
  return DONE;
}

#define OPTION_HALVES 8u

/* An option half-word as the controller programs a value byte: the complement in the high byte. */
static uint16_t Paired(uint8_t value) { return (uint16_t)((uint32_t)(uint8_t)~value << 8 | value); }

static volatile uint16_t *OptionCell(uint32_t index) {
  return (volatile uint16_t *)(kHalfWordDevice.option_base + 2 * index);
}

/* Opens the flash lock, if Init has not, and the option lock behind it. */
static uint32_t UnlockOptions(uint32_t regs) {
  if (REG(regs, HW_HALFWORD_CR) & HW_HALFWORD_CR_LOCK) {
    REG(regs, HW_HALFWORD_KEYR) = HW_FLASH_KEY1;
    REG(regs, HW_HALFWORD_KEYR) = HW_FLASH_KEY2;
  }
  if (!(REG(regs, HW_HALFWORD_CR) & HW_HALFWORD_CR_OPTWRE)) {
    REG(regs, HW_HALFWORD_OPTKEYR) = HW_FLASH_KEY1;
    REG(regs, HW_HALFWORD_OPTKEYR) = HW_FLASH_KEY2;
  }
  return (REG(regs, HW_HALFWORD_CR) & HW_HALFWORD_CR_OPTWRE) ? DONE : FAILED;
}

/* Runs one option operation, OPTER with STRT or an OPTPG store, and waits for it. */
static uint32_t OptionStep(uint32_t regs, uint32_t control, uint32_t index, uint8_t value) {
  REG(regs, HW_HALFWORD_CR) = HW_HALFWORD_CR_OPTWRE | control;
  if (control & HW_HALFWORD_CR_OPTPG) {
    *OptionCell(index) = value;
  } else {
    REG(regs, HW_HALFWORD_CR) = HW_HALFWORD_CR_OPTWRE | control | HW_HALFWORD_CR_STRT;
  }
  const uint32_t errors = WaitReady(regs);
  REG(regs, HW_HALFWORD_CR) = HW_HALFWORD_CR_OPTWRE;
  if (errors) REG(regs, HW_HALFWORD_SR) = errors;
  return errors ? FAILED : DONE;
}

/* WriteOB(address, length, buffer): writes the option half-words in [address, address + length)
 * as the buffer holds them, value byte low; the controller makes the complement, so a high byte
 * is not written. A half-word the buffer gives as 0xFFFF is left erased. The half-words outside
 * the range keep their values, also when a half-word in it is not erased and all eight have to be
 * erased first. */
static __attribute__((used)) uint32_t HalfWordWriteOB(uint32_t address, uint32_t length, const uint8_t *buffer) {
  const uint32_t base = kHalfWordDevice.option_base;
  if (address < base || address - base >= 2 * OPTION_HALVES || length > 2 * OPTION_HALVES - (address - base)) {
    return FAILED;
  }
  const uint32_t end = address + length;
  uint16_t wanted[OPTION_HALVES];
  uint32_t erase = 0;
  for (uint32_t i = 0; i < OPTION_HALVES; ++i) {
    const uint32_t low = base + 2 * i;
    const uint16_t held = *OptionCell(i);
    uint16_t want = held;
    if (low >= address && low < end) {
      const uint8_t value = buffer[low - address];
      const uint8_t high = low + 1 < end ? buffer[low + 1 - address] : (uint8_t)~value;
      want = value == 0xFF && high == 0xFF ? ERASED_HALF : Paired(value);
    } else if (held != ERASED_HALF) {
      want = Paired((uint8_t)held);
    }
    wanted[i] = want;
    if (held != want && held != ERASED_HALF) erase = 1;
  }
  const uint32_t regs = kHalfWordDevice.register_base;
  WaitReady(regs);
  REG(regs, HW_HALFWORD_SR) = HW_HALFWORD_SR_ERRORS | HW_HALFWORD_SR_EOP;
  uint32_t result = UnlockOptions(regs);
  if (result == DONE && erase) result = OptionStep(regs, HW_HALFWORD_CR_OPTER, 0, 0);
  for (uint32_t i = 0; i < OPTION_HALVES && result == DONE; ++i) {
    if (wanted[i] == ERASED_HALF || *OptionCell(i) == wanted[i]) continue;
    result = OptionStep(regs, HW_HALFWORD_CR_OPTPG, i, (uint8_t)wanted[i]);
    if (result == DONE && *OptionCell(i) != wanted[i]) result = FAILED;
  }
  REG(regs, HW_HALFWORD_CR) = 0;  /* closes the option lock */
  return result;
}

#if defined(HALFWORD_BANK_ERASE)
/* EraseBank1/EraseBank2(unused): one bank through its own registers. */
static __attribute__((used)) uint32_t HalfWordEraseBank1(void) {
  return Erase(BankRegisters(0), HW_HALFWORD_CR_MER, 0);
}

static __attribute__((used)) uint32_t HalfWordEraseBank2(void) {
  return Erase(BankRegisters(1), HW_HALFWORD_CR_MER, 0);
}
#endif

LOADER_ENTRY(Init, HalfWordInit)
LOADER_ENTRY(Write, HalfWordWrite)
LOADER_ENTRY(SectorErase, HalfWordSectorErase)
LOADER_ENTRY(MassErase, HalfWordMassErase)
LOADER_ENTRY(WriteOB, HalfWordWriteOB)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#if defined(HALFWORD_BANK_ERASE)
LOADER_ENTRY(EraseBank1, HalfWordEraseBank1)
LOADER_ENTRY(EraseBank2, HalfWordEraseBank2)
#endif
