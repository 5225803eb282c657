/* The flash loader of the OPTR group and of 0x460: page flash behind the controller at 0x40022000,
 * programmed by double words, in one bank or two. Pages are found by address through the
 * organisation the device runs right now (its flash size and the loaded OPTR), so one file serves
 * a device in each of its organisations. 0x495 has the same controller at 0x58004000, where a
 * loader running on the second core reaches SR and CR through that core's windows. */
#include <stdint.h>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/optr/optr_device.h"

#define REG(address) (*(volatile uint32_t *)(address))
/* A register of the controller, by its address in the OPTR group's block. */
#define FLASH(reg) REG(kOptrDevice.register_base + ((reg) - HW_OPTR_FLASH_BASE))
#define SR REG(StatusRegister())
#define CR REG(ControlRegister())

#define FLASH_BASE 0x08000000u
#define ONE_MB 0x100000u
#define UNIT HW_OPTR_PROGRAM_UNIT

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Whether this runs on an Armv6-M core of a device whose second core has windows of its own. */
static int OnSecondCore(void) {
  return kOptrDevice.second_core_windows && ((REG(HW_CPUID) >> 16) & 0xFu) == 0xCu;
}

static uint32_t StatusRegister(void) {
  return kOptrDevice.register_base + (OnSecondCore() ? HW_PELAR_C2SR : HW_OPTR_SR - HW_OPTR_FLASH_BASE);
}

static uint32_t ControlRegister(void) {
  return kOptrDevice.register_base + (OnSecondCore() ? HW_PELAR_C2CR : HW_OPTR_CR - HW_OPTR_FLASH_BASE);
}

/* Waits for the controller to finish; returns the error flags it raised. */
static uint32_t WaitReady(void) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (SR & kOptrDevice.busy_mask);
  return SR & HW_OPTR_SR_ERRORS;
}

/* Starts the erase that control (PER with PNB and BKER, MER1, MER2) describes and waits for it. */
static uint32_t Erase(uint32_t control) {
  CR = control;
  CR = control | HW_OPTR_CR_STRT;
  const uint32_t errors = WaitReady();
  CR = 0;
  return errors ? FAILED : DONE;
}

/* The flash as it is organised now. */
struct Organisation {
  uint32_t size;
  uint32_t bank_size; /* the whole size with one bank, half of it with two */
  uint32_t page_size;
};

static struct Organisation CurrentOrganisation(void) {
  struct Organisation o;
  const uint32_t kbytes = kOptrDevice.size_register ? *(volatile uint16_t *)kOptrDevice.size_register : 0;
  o.size = kbytes == 0 || kbytes == 0xFFFF ? kOptrDevice.default_flash_size : kbytes * 1024u;
  o.bank_size = o.size;
  o.page_size = kOptrDevice.page_size;
  const uint32_t optr = FLASH(HW_OPTR_OPTR);
  switch (kOptrDevice.bank_rule) {
    case kOptrBanksDualbank:
      if (o.size >= ONE_MB || (optr & HW_OPTR_OPTR_DUALBANK)) o.bank_size = o.size / 2;
      break;
    case kOptrBanksDbank:
      if (optr & HW_OPTR_OPTR_DBANK) {
        o.bank_size = o.size / 2;
      } else {
        o.page_size *= 2;
      }
      break;
    default:
      break;
  }
  return o;
}

/* The page holding address as the controller names it (PNB, and BKER in bank 2), and its start;
 * 0 when the address is not in the flash. */
static int FindPage(const struct Organisation *o, uint32_t address, uint32_t *control, uint32_t *start) {
  if (address < FLASH_BASE || address - FLASH_BASE >= o->size) return 0;
  const uint32_t offset = address - FLASH_BASE;
  const uint32_t bank = offset / o->bank_size;
  const uint32_t page = (offset - bank * o->bank_size) / o->page_size;
  *control = HW_OPTR_CR_PER | page << HW_OPTR_CR_PNB_SHIFT | (bank ? HW_OPTR_CR_BKER : 0);
  *start = FLASH_BASE + bank * o->bank_size + page * o->page_size;
  return 1;
}

/* Whether [address, address + length) lies in the flash or in the one-time programmable area. */
static int Writable(uint32_t address, uint32_t length) {
  const struct Organisation o = CurrentOrganisation();
  if (address >= FLASH_BASE && address - FLASH_BASE <= o.size) return length <= o.size - (address - FLASH_BASE);
  const uint32_t otp_end = HW_OPTR_OTP_BASE + HW_OPTR_OTP_SIZE;
  if (address >= HW_OPTR_OTP_BASE && address <= otp_end) return length <= otp_end - address;
  return 0;
}

/* Init(mode): unlocks the control register and clears what an earlier operation left. The mode
 * (1 before programming or erasing, 0 otherwise) makes no difference here. */
static __attribute__((used)) uint32_t OptrInit(uint32_t mode) {
  (void)mode;
  WaitReady();
  if (CR & HW_OPTR_CR_LOCK) {
    FLASH(HW_OPTR_KEYR) = HW_FLASH_KEY1;
    FLASH(HW_OPTR_KEYR) = HW_FLASH_KEY2;
    if (CR & HW_OPTR_CR_LOCK) return FAILED;
  }
  SR = HW_OPTR_SR_ERRORS | HW_OPTR_SR_EOP;
  CR = 0;
  return DONE;
}

/* Write(address, length, buffer, unused): programs flash or OTP by double words, two word stores
 * each, and reads every double word back. Bytes of a double word outside [address, address +
 * length) are written as erased (0xFF), so an unaligned start or end still programs. */
static __attribute__((used)) uint32_t OptrWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  if (!Writable(address, length)) return FAILED;
  const uint32_t end = address + length;
  uint32_t unit = address & ~(UNIT - 1);
  CR = HW_OPTR_CR_PG;
  for (; unit < end; unit += UNIT) {
    uint32_t word[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < UNIT; ++i) {
      const uint32_t at = unit + i;
      if (at < address || at >= end) continue;
      const uint32_t shift = 8 * (i & 3);
      word[i >> 2] = (word[i >> 2] & ~(0xFFu << shift)) | (uint32_t)buffer[at - address] << shift;
    }
    *(volatile uint32_t *)unit = word[0];
    *(volatile uint32_t *)(unit + 4) = word[1];
    if (WaitReady()) break;
    if (*(volatile uint32_t *)unit != word[0] || *(volatile uint32_t *)(unit + 4) != word[1]) break;
  }
  CR = 0;
  return unit >= end ? DONE : FAILED;
}

/* SectorErase(start, end, size code, dual bank): erases every page from the one holding start to
 * the one holding end. The size code and bank flag the program passes on 0x415 say what the
 * device's own registers say, which are read instead. Nothing is erased when either address is
 * outside the flash. */
static __attribute__((used)) uint32_t OptrSectorErase(uint32_t start, uint32_t end) {
  const struct Organisation o = CurrentOrganisation();
  uint32_t control;
  uint32_t page;
  uint32_t last_control;
  uint32_t last;
  if (end < start || !FindPage(&o, start, &control, &page) || !FindPage(&o, end, &last_control, &last))
    return FAILED;
  for (;;) {
    if (Erase(control) != DONE) return FAILED;
    if (page == last) return DONE;
    FindPage(&o, page + o.page_size, &control, &page);
  }
}

/* MassErase(unused): the whole flash, both banks when there are two. */
static __attribute__((used)) uint32_t OptrMassErase(void) {
  const struct Organisation o = CurrentOrganisation();
  return Erase(o.bank_size < o.size ? HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2 : HW_OPTR_CR_MER1);
}

#if defined(OPTR_BANK_ERASE)
/* EraseBank1/EraseBank2(unused). Bank 2 exists only in a two-bank organisation. */
static __attribute__((used)) uint32_t OptrEraseBank1(void) { return Erase(HW_OPTR_CR_MER1); }

static __attribute__((used)) uint32_t OptrEraseBank2(void) {
  const struct Organisation o = CurrentOrganisation();
  if (o.bank_size == o.size) return FAILED;
  return Erase(HW_OPTR_CR_MER2);
}
#endif

#if defined(OPTR_DEVICE_0x415) || defined(OPTR_DEVICE_0x461)
#define OPTR_WRITE_OB 1

/* The option register a byte of option bytes lands in: the registers 0x40022020-0x40022053 as
 * they are, or the option images, whose slot k of a bank holds that bank's register k as a word
 * followed by its complement (the complement is the controller's, not the file's). 0 elsewhere. */
static uint32_t OptionRegisterOf(uint32_t address) {
  static const uint32_t bank1[] = {HW_OPTR_OPTR, HW_OPTR_PCROP1SR, HW_OPTR_PCROP1ER, HW_OPTR_WRP1AR, HW_OPTR_WRP1BR};
  static const uint32_t bank2[] = {0, HW_OPTR_PCROP2SR, HW_OPTR_PCROP2ER, HW_OPTR_WRP2AR, HW_OPTR_WRP2BR};
  if (address >= HW_OPTR_OPTR && address <= HW_OPTR_WRP2BR + 3) return address;
  const uint32_t *bank = 0;
  uint32_t offset = 0;
  if (address >= HW_OPTR_IMAGE_BANK1 && address < HW_OPTR_IMAGE_BANK1 + 40) {
    bank = bank1;
    offset = address - HW_OPTR_IMAGE_BANK1;
  } else if (address >= HW_OPTR_IMAGE_BANK2 && address < HW_OPTR_IMAGE_BANK2 + 40) {
    bank = bank2;
    offset = address - HW_OPTR_IMAGE_BANK2;
  }
  if (!bank || (offset & 4u) || !bank[offset / 8]) return 0;
  return bank[offset / 8] + (offset & 3u);
}

/* WriteOB(address, length, buffer): writes the option bytes into their registers, each register
 * as one word merged with what it holds, then OPTSTRT and waits. The program reloads the options
 * itself. */
static __attribute__((used)) uint32_t OptrWriteOB(uint32_t address, uint32_t length, const uint8_t *buffer) {
  if (WaitReady()) return FAILED;
  if (CR & HW_OPTR_CR_OPTLOCK) {
    FLASH(HW_OPTR_OPTKEYR) = HW_FLASH_OPTKEY1;
    FLASH(HW_OPTR_OPTKEYR) = HW_FLASH_OPTKEY2;
    if (CR & HW_OPTR_CR_OPTLOCK) return FAILED;
  }
  for (uint32_t i = 0; i < length;) {
    const uint32_t reg = OptionRegisterOf(address + i);
    if (!reg) {
      ++i;
      continue;
    }
    /* The bytes of this register that the range holds. */
    const uint32_t word = reg & ~3u;
    uint32_t value = REG(word);
    for (uint32_t at = reg; i < length && at && (at & ~3u) == word; at = OptionRegisterOf(address + ++i)) {
      const uint32_t shift = 8 * (at & 3u);
      value = (value & ~(0xFFu << shift)) | (uint32_t)buffer[i] << shift;
    }
    REG(word) = value;
  }
  CR = HW_OPTR_CR_OPTSTRT;
  const uint32_t errors = WaitReady();
  return errors ? FAILED : DONE;
}
#endif

LOADER_ENTRY(Init, OptrInit)
LOADER_ENTRY(Write, OptrWrite)
LOADER_ENTRY(SectorErase, OptrSectorErase)
LOADER_ENTRY(MassErase, OptrMassErase)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#if defined(OPTR_WRITE_OB)
LOADER_ENTRY(WriteOB, OptrWriteOB)
#endif
#if defined(OPTR_BANK_ERASE)
LOADER_ENTRY(EraseBank1, OptrEraseBank1)
LOADER_ENTRY(EraseBank2, OptrEraseBank2)
#endif
