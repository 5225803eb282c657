/* The flash loader of the OPTCR group: sector flash behind the controller at 0x40023C00, in one
 * bank or two. Sectors are found by address through the organisation the device runs right now
 * (its flash size and the option control register), never by device ID, so one file serves a
 * device in each of its organisations. */
#include <stdint.h>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/optcr/optcr_device.h"

#define REG(address) (*(volatile uint32_t *)(address))

#define FLASH_BASE 0x08000000u
#define ONE_MB 0x100000u

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Waits for the controller to finish; returns the error flags it raised. Every wait refreshes the
 * watchdog, so a long write or erase does not end in a watchdog reset. */
static uint32_t WaitReady(void) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (REG(HW_OPTCR_SR) & HW_OPTCR_SR_BSY);
  return REG(HW_OPTCR_SR) & HW_OPTCR_SR_ERRORS;
}

/* Programming width by supply voltage range: x8 below 2.1 V, x16 up to 2.7 V, x32 above. The x64
 * width needs an external programming voltage and is never chosen. */
static uint32_t WidthForVoltageRange(uint32_t voltage_range) {
  return voltage_range == 0 ? 1u : voltage_range == 1 ? 2u : 4u;
}

static uint32_t PsizeOfWidth(uint32_t width) { return (width >> 1) << HW_OPTCR_CR_PSIZE_SHIFT; }

/* Starts the erase that control (SER with SNB, MER, MER1) describes and waits for it. */
static uint32_t Erase(uint32_t control, uint32_t voltage_range) {
  REG(HW_OPTCR_CR) = control | PsizeOfWidth(WidthForVoltageRange(voltage_range));
  REG(HW_OPTCR_CR) |= HW_OPTCR_CR_STRT;
  const uint32_t errors = WaitReady();
  REG(HW_OPTCR_CR) = 0;
  return errors ? FAILED : DONE;
}

/* The flash as it is organised now. */
struct Organisation {
  uint32_t size;
  uint32_t bank_size;    /* the whole size with one bank, half of it with two */
  uint32_t small_sector; /* the first four sectors of a bank have this size */
};

static struct Organisation CurrentOrganisation(void) {
  struct Organisation o;
  const uint32_t kbytes = *(volatile uint16_t *)kOptcrDevice.flash_size_register;
  o.size = kbytes == 0 || kbytes == 0xFFFF ? kOptcrDevice.default_flash_size : kbytes * 1024u;
  o.bank_size = o.size;
  o.small_sector = kOptcrDevice.small_sector;
  const uint32_t optcr = REG(HW_OPTCR_OPTCR);
  switch (kOptcrDevice.bank_rule) {
    case kOptcrBanksDb1m:
      if (o.size > ONE_MB || (o.size == ONE_MB && (optcr & HW_OPTCR_OPTCR_DB1M))) o.bank_size = o.size / 2;
      break;
    case kOptcrBanksNdbank:
      if (optcr & HW_OPTCR_OPTCR_NDBANK) {
        o.small_sector = 2 * kOptcrDevice.small_sector;
      } else {
        o.bank_size = o.size / 2;
      }
      break;
    default:
      break;
  }
  return o;
}

struct Sector {
  uint32_t start;
  uint32_t size;
  uint32_t snb; /* the controller's sector number */
};

/* The sector holding address; 0 when the address is not in the flash. */
static int FindSector(const struct Organisation *o, uint32_t address, struct Sector *sector) {
  if (address < FLASH_BASE || address - FLASH_BASE >= o->size) return 0;
  const uint32_t offset = address - FLASH_BASE;
  const uint32_t bank = offset / o->bank_size;
  const uint32_t in_bank = offset - bank * o->bank_size;
  const uint32_t small = o->small_sector;
  uint32_t index;
  uint32_t start;
  if (in_bank < 4 * small) {
    index = in_bank / small;
    start = index * small;
    sector->size = small;
  } else if (in_bank < 8 * small) {
    index = 4;
    start = 4 * small;
    sector->size = 4 * small;
  } else {
    index = 5 + (in_bank - 8 * small) / (8 * small);
    start = 8 * small + (index - 5) * 8 * small;
    sector->size = 8 * small;
  }
  sector->start = FLASH_BASE + bank * o->bank_size + start;
  sector->snb = (bank ? HW_OPTCR_SNB_BANK2 : 0) | index;
  return 1;
}

/* Whether [address, address + length) lies in the flash or in the one-time programmable area. */
static int Writable(uint32_t address, uint32_t length) {
  const struct Organisation o = CurrentOrganisation();
  if (address >= FLASH_BASE && address - FLASH_BASE <= o.size) return length <= o.size - (address - FLASH_BASE);
  if (address >= kOptcrDevice.otp_start && address <= kOptcrDevice.otp_end)
    return length <= kOptcrDevice.otp_end - address;
  return 0;
}

static uint32_t LoadLittleEndian(const uint8_t *bytes, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

/* Init(mode): unlocks the control register and clears what an earlier operation left. The mode
 * (1 before programming or erasing, 0 otherwise) makes no difference here. */
static __attribute__((used)) uint32_t OptcrInit(uint32_t mode) {
  (void)mode;
  WaitReady();
  if (REG(HW_OPTCR_CR) & HW_OPTCR_CR_LOCK) {
    REG(HW_OPTCR_KEYR) = HW_FLASH_KEY1;
    REG(HW_OPTCR_KEYR) = HW_FLASH_KEY2;
    if (REG(HW_OPTCR_CR) & HW_OPTCR_CR_LOCK) return FAILED;
  }
  REG(HW_OPTCR_SR) = HW_OPTCR_SR_ERRORS | HW_OPTCR_SR_EOP;
  REG(HW_OPTCR_CR) = 0;
  return DONE;
}

/* Write(address, length, buffer, voltage range): programs flash or OTP with stores of the width
 * the voltage allows (narrower ones at an unaligned start or end) and reads every unit back. */
static __attribute__((used)) uint32_t OptcrWrite(uint32_t address, uint32_t length, const uint8_t *buffer,
                                                 uint32_t voltage_range) {
  if (!Writable(address, length)) return FAILED;
  const uint32_t widest = WidthForVoltageRange(voltage_range);
  uint32_t control = 0;
  while (length > 0) {
    uint32_t width = widest;
    while (width > 1 && (address % width != 0 || length < width)) width >>= 1;
    if (control != (HW_OPTCR_CR_PG | PsizeOfWidth(width))) {
      control = HW_OPTCR_CR_PG | PsizeOfWidth(width);
      REG(HW_OPTCR_CR) = control;
    }
    const uint32_t value = LoadLittleEndian(buffer, width);
    uint32_t stored;
    if (width == 4) {
      *(volatile uint32_t *)address = value;
      if (WaitReady()) break;
      stored = *(volatile uint32_t *)address;
    } else if (width == 2) {
      *(volatile uint16_t *)address = (uint16_t)value;
      if (WaitReady()) break;
      stored = *(volatile uint16_t *)address;
    } else {
      *(volatile uint8_t *)address = (uint8_t)value;
      if (WaitReady()) break;
      stored = *(volatile uint8_t *)address;
    }
    if (stored != value) break;
    address += width;
    buffer += width;
    length -= width;
  }
  REG(HW_OPTCR_CR) = 0;
  return length == 0 ? DONE : FAILED;
}

/* SectorErase(start, end, voltage range, unused): erases every sector from the one holding start
 * to the one holding end. Nothing is erased when either address is outside the flash. */
static __attribute__((used)) uint32_t OptcrSectorErase(uint32_t start, uint32_t end, uint32_t voltage_range) {
  const struct Organisation o = CurrentOrganisation();
  struct Sector sector;
  struct Sector last;
  if (end < start || !FindSector(&o, start, &sector) || !FindSector(&o, end, &last)) return FAILED;
  for (;;) {
    if (Erase(HW_OPTCR_CR_SER | (sector.snb << HW_OPTCR_CR_SNB_SHIFT), voltage_range) != DONE) return FAILED;
    if (sector.start == last.start) return DONE;
    FindSector(&o, sector.start + sector.size, &sector);
  }
}

/* MassErase(voltage range): the whole flash, both banks when there are two. */
static __attribute__((used)) uint32_t OptcrMassErase(uint32_t voltage_range) {
  const struct Organisation o = CurrentOrganisation();
  const uint32_t banks = o.bank_size < o.size ? HW_OPTCR_CR_MER | HW_OPTCR_CR_MER1 : HW_OPTCR_CR_MER;
  return Erase(banks, voltage_range);
}

/* The option registers' bytes as the program addresses them. */
#define OPTION_REGISTERS HW_OPTCR_OPTCR
#define OPTION_MASK_OF_IMAGE_BYTE0 0xFCu /* OPTLOCK and OPTSTRT are not kept in an image */

/* Where the byte at address goes: its register and bit position; 0 when it is no option byte. */
static int OptionByte(uint32_t address, uint32_t *reg, uint32_t *shift) {
  if (address >= OPTION_REGISTERS && address - OPTION_REGISTERS < 4u * kOptcrDevice.option_registers) {
    *reg = (address - OPTION_REGISTERS) / 4u;
    *shift = 8u * ((address - OPTION_REGISTERS) % 4u);
    return 1;
  }
  for (uint32_t i = 0; i < 4 && kOptcrDevice.images[i].address != 0; ++i) {
    const struct OptcrImage *image = &kOptcrDevice.images[i];
    if (address >= image->address && address - image->address < 2u) {
      *reg = image->reg;
      *shift = image->shift + 8u * (address - image->address);
      return 1;
    }
  }
  return 0;
}

/* WriteOB(address, length, buffer): option bytes, given as the option registers' bytes or as
 * their image half-words, merged into the registers in force and programmed with OPTSTRT. The
 * option lock is closed afterwards only when the register's bit 0 asks for it. */
static __attribute__((used)) uint32_t OptcrWriteOB(uint32_t address, uint32_t length, const uint8_t *buffer) {
  uint32_t value[2];
  value[0] = REG(HW_OPTCR_OPTCR);
  value[1] = kOptcrDevice.option_registers > 1 ? REG(HW_OPTCR_OPTCR1) : 0;
  uint32_t lock = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t reg;
    uint32_t shift;
    if (!OptionByte(address + i, &reg, &shift)) return FAILED;
    uint32_t byte = buffer[i];
    const int image = address + i < OPTION_REGISTERS || address + i >= OPTION_REGISTERS + 8u;
    if (reg == 0 && shift == 0) {
      if (!image) lock = byte & HW_OPTCR_OPTCR_OPTLOCK;
      byte = (byte & OPTION_MASK_OF_IMAGE_BYTE0) | (value[0] & ~OPTION_MASK_OF_IMAGE_BYTE0 & 0xFFu);
    }
    value[reg] = (value[reg] & ~(0xFFu << shift)) | byte << shift;
  }
  WaitReady();
  if (REG(HW_OPTCR_OPTCR) & HW_OPTCR_OPTCR_OPTLOCK) {
    REG(HW_OPTCR_OPTKEYR) = HW_FLASH_OPTKEY1;
    REG(HW_OPTCR_OPTKEYR) = HW_FLASH_OPTKEY2;
    if (REG(HW_OPTCR_OPTCR) & HW_OPTCR_OPTCR_OPTLOCK) return FAILED;
  }
  if (kOptcrDevice.option_registers > 1) REG(HW_OPTCR_OPTCR1) = value[1];
  const uint32_t optcr = value[0] & ~(HW_OPTCR_OPTCR_OPTLOCK | HW_OPTCR_OPTCR_OPTSTRT);
  REG(HW_OPTCR_OPTCR) = optcr;
  REG(HW_OPTCR_OPTCR) = optcr | HW_OPTCR_OPTCR_OPTSTRT;
  const uint32_t errors = WaitReady();
  if (lock) REG(HW_OPTCR_OPTCR) = optcr | HW_OPTCR_OPTCR_OPTLOCK;
  return errors ? FAILED : DONE;
}

#if defined(OPTCR_BANK_ERASE)
/* EraseBank1/EraseBank2(voltage range). Bank 2 exists only in a two-bank organisation. */
static __attribute__((used)) uint32_t OptcrEraseBank1(uint32_t voltage_range) {
  return Erase(HW_OPTCR_CR_MER, voltage_range);
}

static __attribute__((used)) uint32_t OptcrEraseBank2(uint32_t voltage_range) {
  const struct Organisation o = CurrentOrganisation();
  if (o.bank_size == o.size) return FAILED;
  return Erase(HW_OPTCR_CR_MER1, voltage_range);
}
#endif

LOADER_ENTRY(Init, OptcrInit)
LOADER_ENTRY(Write, OptcrWrite)
LOADER_ENTRY(SectorErase, OptcrSectorErase)
LOADER_ENTRY(MassErase, OptcrMassErase)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
LOADER_ENTRY(WriteOB, OptcrWriteOB)
#if defined(OPTCR_BANK_ERASE)
LOADER_ENTRY(EraseBank1, OptcrEraseBank1)
LOADER_ENTRY(EraseBank2, OptcrEraseBank2)
#endif
