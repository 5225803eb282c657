/* The flash loader of the OPTR group and of 0x460: page flash behind the controller at 0x40022000,
 * programmed by double words, in one bank or two. Pages are found by address through the
 * organisation the device runs right now (its flash size and the loaded OPTR), so one file serves
 * a device in each of its organisations. */
#include <stdint.h>

#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/loader_checks.h"
#include "firmware/flash_loaders/common/loader_entry.h"
#include "firmware/flash_loaders/optr/optr_device.h"

#define REG(address) (*(volatile uint32_t *)(address))

#define FLASH_BASE 0x08000000u
#define ONE_MB 0x100000u
#define UNIT HW_OPTR_PROGRAM_UNIT

/* Results the program tests for. */
#define DONE 1u
#define FAILED 0u

/* Waits for the controller to finish; returns the error flags it raised. */
static uint32_t WaitReady(void) {
  do {
    LoaderKeepWatchdogQuiet();
  } while (REG(HW_OPTR_SR) & kOptrDevice.busy_mask);
  return REG(HW_OPTR_SR) & HW_OPTR_SR_ERRORS;
}

/* Starts the erase that control (PER with PNB and BKER, MER1, MER2) describes and waits for it. */
static uint32_t Erase(uint32_t control) {
  REG(HW_OPTR_CR) = control;
  REG(HW_OPTR_CR) = control | HW_OPTR_CR_STRT;
  const uint32_t errors = WaitReady();
  REG(HW_OPTR_CR) = 0;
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
  const uint32_t kbytes = *(volatile uint16_t *)HW_OPTR_FLASH_SIZE_REGISTER;
  o.size = kbytes == 0 || kbytes == 0xFFFF ? kOptrDevice.default_flash_size : kbytes * 1024u;
  o.bank_size = o.size;
  o.page_size = kOptrDevice.page_size;
  const uint32_t optr = REG(HW_OPTR_OPTR);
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
  if (REG(HW_OPTR_CR) & HW_OPTR_CR_LOCK) {
    REG(HW_OPTR_KEYR) = HW_FLASH_KEY1;
    REG(HW_OPTR_KEYR) = HW_FLASH_KEY2;
    if (REG(HW_OPTR_CR) & HW_OPTR_CR_LOCK) return FAILED;
  }
  REG(HW_OPTR_SR) = HW_OPTR_SR_ERRORS | HW_OPTR_SR_EOP;
  REG(HW_OPTR_CR) = 0;
  return DONE;
}

/* Write(address, length, buffer, unused): programs flash or OTP by double words, two word stores
 * each, and reads every double word back. Bytes of a double word outside [address, address +
 * length) are written as erased (0xFF), so an unaligned start or end still programs. */
static __attribute__((used)) uint32_t OptrWrite(uint32_t address, uint32_t length, const uint8_t *buffer) {
  if (!Writable(address, length)) return FAILED;
  const uint32_t end = address + length;
  uint32_t unit = address & ~(UNIT - 1);
  REG(HW_OPTR_CR) = HW_OPTR_CR_PG;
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
  REG(HW_OPTR_CR) = 0;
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

LOADER_ENTRY(Init, OptrInit)
LOADER_ENTRY(Write, OptrWrite)
LOADER_ENTRY(SectorErase, OptrSectorErase)
LOADER_ENTRY(MassErase, OptrMassErase)
LOADER_ENTRY(Verify, LoaderVerify)
LOADER_ENTRY(CheckSum, LoaderCheckSum)
#if defined(OPTR_BANK_ERASE)
LOADER_ENTRY(EraseBank1, OptrEraseBank1)
LOADER_ENTRY(EraseBank2, OptrEraseBank2)
#endif
