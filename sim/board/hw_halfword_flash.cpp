#include "sim/board/hw_halfword_flash.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/start_options.h"

namespace sim {

namespace {

constexpr std::uint32_t kOperations = HW_HALFWORD_CR_PG | HW_HALFWORD_CR_PER | HW_HALFWORD_CR_MER |
                                      HW_HALFWORD_CR_OPTPG | HW_HALFWORD_CR_OPTER;
constexpr std::uint32_t kErrie = 1u << 10, kEopie = 1u << 12;
constexpr std::uint32_t kCrStored = kOperations | kErrie | kEopie;
constexpr std::uint32_t kSrClearable = HW_HALFWORD_SR_EOP | HW_HALFWORD_SR_ERRORS;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint16_t kErasedHalf = 0xFFFF;
constexpr unsigned kOptionHalves = 8;
constexpr std::uint32_t kOptionOperations = HW_HALFWORD_CR_OPTPG | HW_HALFWORD_CR_OPTER;

}  // namespace

HalfWordFlash::HalfWordFlash(const HalfWordDevice &device, BoardMemories &memories, BoardServices &services,
                             const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      device_(device),
      flashPort_(memories.BaseOf("flash"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      optionPort_(memories.BaseOf("options"),
                  [this](std::uint32_t a, unsigned n, std::uint32_t v) { ProgramOption(a, n, v); }),
      optionLock_(HW_FLASH_KEY1, HW_FLASH_KEY2) {
  Reset(ResetCause::kPowerOn);
}

std::map<std::uint32_t, MmioDevice *> HalfWordFlash::OtherRegisters() {
  // Without an enable word there is nothing to map, and Enabled() is true throughout.
  if (device_.enableAddress == 0) return {};
  return {{device_.enableAddress, &enable_}};
}

// Subgroups 0 and 3 load their options only at power-on and by OBL_LAUNCH; the others at every
// reset.
void HalfWordFlash::Reset(ResetCause cause) {
  for (Bank &bank : banks_) {
    bank.lock.Reset();
    bank.sr = bank.cr = bank.ar = 0;
    bank.erasing = false;
  }
  optionLock_.Reset();
  busy_.Clear();
  busyBank_ = 0;
  acr_ = 0;
  enable_.on = false;
  const bool loadsAtEveryReset = device_.obr != HalfWordObr::kSubgroup03;
  if (loadsAtEveryReset || cause == ResetCause::kPowerOn || cause == ResetCause::kOptionReload) LoadOptions();
}

void HalfWordFlash::ReadOptions(std::uint16_t (&options)[8]) const {
  const std::uint8_t *bytes = memories_.Bytes(device_.optionBase, sizeof options);
  for (unsigned i = 0; i < kOptionHalves; ++i) options[i] = bytes ? LoadLe16(bytes + 2 * i) : kErasedHalf;
}

// OBR, WRPR and the protection level from the option half-words as memory holds them.
void HalfWordFlash::LoadOptions() {
  ProtectionChanged();
  std::uint16_t options[kOptionHalves];
  ReadOptions(options);
  loaded_ = LoadHalfWordOptions(device_, options);
}

// ---- Options at start ----

// What the next load makes of the option area stands as the pending value.
std::vector<FlashController::OptionWord> HalfWordFlash::OptionWords() const {
  std::uint16_t options[kOptionHalves];
  ReadOptions(options);
  const HalfWordLoaded next = LoadHalfWordOptions(device_, options);
  return {{"OBR", loaded_.obr, next.obr}, {"WRPR", loaded_.wrpr, next.wrpr}};
}

// The values go into the option half-words as OPTPG programs them, value byte and complement;
// the board's power-on loads them.
bool HalfWordFlash::SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
  if (options.empty()) return true;
  std::uint16_t halves[kOptionHalves];
  ReadOptions(halves);
  std::uint8_t bytes[kOptionHalves];
  for (unsigned i = 0; i < kOptionHalves; ++i) bytes[i] = std::uint8_t(halves[i]);
  StartOptionSetters setters;
  setters.levels = HalfWordLevels(device_);
  setters.rdp = [&](unsigned level) { bytes[0] = HalfWordRdpOfLevel(device_, level); };
  // Unit n is WRPR bit n; 0 protects.
  setters.wrpUnits = HalfWordWrpBit(device_, flashSize_ / device_.pageSize - 1) + 1;
  setters.protect = [&](unsigned n) { bytes[4 + n / 8] &= std::uint8_t(~(1u << (n % 8))); };
  setters.rawNames = {"OBR", "WRPR"};
  std::optional<std::uint32_t> rawObr;
  setters.raw = [&](std::size_t index, std::uint32_t value, std::string &) {
    if (index == 0) {
      HalfWordBytesOfObr(device_, value, bytes);
      rawObr = value;
    } else {
      for (unsigned i = 0; i < 4; ++i) bytes[4 + i] = std::uint8_t(value >> (8 * i));
    }
    return true;
  };
  if (!ApplyStartOptions(options, setters, problem)) return false;
  for (unsigned i = 0; i < kOptionHalves; ++i) {
    if (bytes[i] != std::uint8_t(halves[i])) halves[i] = std::uint16_t(std::uint8_t(~bytes[i]) << 8 | bytes[i]);
  }
  if (rawObr && LoadHalfWordOptions(device_, halves).obr != *rawObr) {
    problem = "option word OBR cannot hold that value on this device";
    return false;
  }
  if (std::uint8_t *cells = memories_.Bytes(device_.optionBase, 2 * kOptionHalves)) {
    for (unsigned i = 0; i < kOptionHalves; ++i) StoreLe16(cells + 2 * i, halves[i]);
  }
  LoadOptions();
  return true;
}

// ---- Protection ----

bool HalfWordFlash::ReadBlocked(std::uint32_t address, unsigned size) const {
  return FlashOffsetOf(address, size) >= 0 && ProtectionRefuses();
}

// A WRPR bit of 0 protects its pages.
bool HalfWordFlash::PageProtected(std::uint32_t page) const {
  return ((loaded_.wrpr >> HalfWordWrpBit(device_, page)) & 1u) == 0;
}

bool HalfWordFlash::AnyProtected(std::uint32_t firstPage, std::uint32_t count) const {
  for (std::uint32_t page = firstPage; page < firstPage + count; ++page) {
    if (PageProtected(page)) return true;
  }
  return false;
}

// ---- Banks ----

int HalfWordFlash::BankOfRegister(std::uint32_t offset, std::uint32_t &bankOffset) const {
  const std::size_t bank = offset >= HW_HALFWORD_BANK2_OFFSET ? 1 : 0;
  if (bank >= Banks()) return -1;
  bankOffset = offset - std::uint32_t(bank) * HW_HALFWORD_BANK2_OFFSET;
  switch (bankOffset) {
    case HW_HALFWORD_KEYR:
    case HW_HALFWORD_SR:
    case HW_HALFWORD_CR:
    case HW_HALFWORD_AR: return int(bank);
    default: return -1;
  }
}

// Does not check the flash range: on a two-bank device an address past the end still counts as the
// second bank, so Start tests the range itself.
std::size_t HalfWordFlash::BankOfAddress(std::uint32_t address) const {
  return device_.bank2Start != 0 && address >= device_.bank2Start ? 1 : 0;
}

// Numbered over the whole flash: a second bank 0x80000 above the base, with 2 KB pages, would
// begin at page 256.
std::uint32_t HalfWordFlash::FirstPage(std::size_t bank) const {
  return bank == 0 ? 0 : (device_.bank2Start - flashBase_) / device_.pageSize;
}

std::uint32_t HalfWordFlash::PageCount(std::size_t bank) const {
  const std::uint32_t pages = flashSize_ / device_.pageSize;
  if (Banks() == 1) return pages;
  return bank == 0 ? FirstPage(1) : pages - FirstPage(1);
}

// ---- Busy state ----

void HalfWordFlash::Complete(std::uint32_t flags) {
  Bank &bank = banks_[busyBank_];
  bank.sr |= flags != 0 ? flags : HW_HALFWORD_SR_EOP;
  bank.erasing = false;
}

// ---- Registers ----

bool HalfWordFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  // Letting the write pass does not make it count: WriteRegister drops it while the controller is
  // disabled.
  if (!Enabled()) return false;
  const std::uint32_t reg = offset & ~3u;
  // A write that begins inside the word, as at KEYR + 2, reaches the lock with size 0, so it
  // cannot pass for a write to the register itself.
  const unsigned keySize = offset == reg ? size : 0;
  std::uint32_t bankOffset = 0;
  const int bank = BankOfRegister(reg, bankOffset);
  if (bank >= 0 && bankOffset == HW_HALFWORD_KEYR) return !banks_[std::size_t(bank)].lock.Write(value, keySize);
  // The option keys (the flash pair again) count only behind bank 1's open lock.
  if (reg == HW_HALFWORD_OPTKEYR && !banks_[0].lock.Locked()) return !optionLock_.Write(value, keySize);
  // An option key written while bank 1 is locked also ends here: it is not refused, but
  // optionLock_ never sees it.
  return false;
}

std::uint32_t HalfWordFlash::ReadRegister(std::uint32_t offset, Initiator) {
  if (!Enabled()) return 0;
  Update();
  std::uint32_t bankOffset = 0;
  if (const int index = BankOfRegister(offset, bankOffset); index >= 0) {
    Bank &bank = banks_[std::size_t(index)];
    const bool mine = busyBank_ == std::size_t(index);
    switch (bankOffset) {
      case HW_HALFWORD_SR: return bank.sr | (mine && busy_.ShowBusy() ? HW_HALFWORD_SR_BSY : 0);
      case HW_HALFWORD_CR:
        return bank.cr | (bank.erasing && busy_.Active() ? HW_HALFWORD_CR_STRT : 0) |
               (bank.lock.Locked() ? HW_HALFWORD_CR_LOCK : 0) |
               (index == 0 && !optionLock_.Locked() ? HW_HALFWORD_CR_OPTWRE : 0);
      case HW_HALFWORD_AR: return bank.ar;
      default: return 0;
    }
  }
  switch (offset) {
    case HW_HALFWORD_ACR: return acr_;
    case HW_HALFWORD_OBR: return loaded_.obr;
    case HW_HALFWORD_WRPR: return loaded_.wrpr;
    default: return 0;
  }
}

void HalfWordFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  if (!Enabled()) return;
  Update();
  if (offset == HW_HALFWORD_ACR) {
    acr_ = Merge(acr_, value, lanes);
    return;
  }
  std::uint32_t bankOffset = 0;
  const int index = BankOfRegister(offset, bankOffset);
  if (index < 0) return;  // OBR and WRPR are read-only
  Bank &bank = banks_[std::size_t(index)];
  switch (bankOffset) {
    // Writing 1 clears a flag, writing 0 keeps it; lanes stops bytes outside the access from
    // clearing anything.
    case HW_HALFWORD_SR: bank.sr &= ~(value & lanes & kSrClearable); return;
    case HW_HALFWORD_CR:
      if (!bank.lock.Locked() && WaitForOperation()) {
        // The current OPTWRE joins the old value, so a narrow write that misses its byte keeps it
        // at 1. Without this WriteControl would read 0 there and close the option lock.
        const std::uint32_t optwre = index == 0 && !optionLock_.Locked() ? HW_HALFWORD_CR_OPTWRE : 0;
        WriteControl(bank, Merge(bank.cr | optwre, value, lanes));
      }
      return;
    case HW_HALFWORD_AR:
      if (!bank.lock.Locked() && WaitForOperation()) bank.ar = Merge(bank.ar, value, lanes);
      return;
    default: return;  // keys are taken by RefusesWrite
  }
}

// OPTPG and OPTER take only while the option lock is open, and only in bank 1's register.
// OBL_LAUNCH asks the board for the option-reload reset on the subgroups that have it.
void HalfWordFlash::WriteControl(Bank &bank, std::uint32_t value) {
  const bool first = &bank == &banks_[0];
  if (first && ((value & HW_HALFWORD_CR_OPTWRE) == 0 || (value & HW_HALFWORD_CR_LOCK))) optionLock_.Lock();
  const bool optionsOpen = first && !optionLock_.Locked();
  bank.cr = value & kCrStored & (optionsOpen ? ~0u : ~kOptionOperations);
  if (value & HW_HALFWORD_CR_LOCK) bank.lock.Lock();
  if ((value & HW_HALFWORD_CR_STRT) && !bank.lock.Locked()) Start(std::size_t(&bank - banks_.data()));
  if (first && (value & HW_HALFWORD_CR_OBL_LAUNCH) && device_.obr == HalfWordObr::kSubgroup03) {
    services_.RequestOptionReload();
  }
}

// ---- Erase ----

// Page erase takes the page at the bank's AR, which must lie in that bank; mass erase the bank.
// A protected page refuses the erase that touches it: nothing is erased.
void HalfWordFlash::Start(std::size_t index) {
  Bank &bank = banks_[index];
  if (bank.sr & HW_HALFWORD_SR_ERRORS) {
    bank.sr |= HW_HALFWORD_SR_PGERR;  // a start with an error pending is refused
    return;
  }
  const std::uint32_t operation = bank.cr & kOperations;
  std::uint32_t flags = 0;
  std::uint64_t durationNs = 0;
  if (operation == HW_HALFWORD_CR_PER) {
    if (bank.ar < flashBase_ || bank.ar - flashBase_ >= flashSize_ || BankOfAddress(bank.ar) != index) {
      bank.sr |= HW_HALFWORD_SR_PGERR;  // the address names no page of this bank
      return;
    }
    const std::uint32_t page = (bank.ar - flashBase_) / device_.pageSize;
    if (ProtectionRefuses() || PageProtected(page)) {
      bank.sr |= HW_HALFWORD_SR_WRPRTERR;
      return;
    }
    ErasePages(page, 1, flags);
    durationNs = durations_.pageEraseNs;
  } else if (operation == HW_HALFWORD_CR_MER) {
    if (ProtectionRefuses() || AnyProtected(FirstPage(index), PageCount(index))) {
      bank.sr |= HW_HALFWORD_SR_WRPRTERR;
      return;
    }
    ErasePages(FirstPage(index), PageCount(index), flags);
    durationNs = durations_.massEraseNs;
  } else if (operation == HW_HALFWORD_CR_OPTER) {
    EraseOptions();
    return;
  } else if (operation == 0) {
    return;
  } else {
    bank.sr |= HW_HALFWORD_SR_PGERR;  // program and erase, or page and mass erase, at once
    return;
  }
  bank.erasing = true;
  busyBank_ = index;
  busy_.Start(services_.NowNs(), durationNs, flags, FlashOperation::kErase);
}

// OPTER: all eight option half-words read erased at once; the new values load at the next load.
void HalfWordFlash::EraseOptions() {
  if (std::uint8_t *cells = memories_.Bytes(device_.optionBase, 2 * kOptionHalves)) {
    std::memset(cells, kErased, 2 * kOptionHalves);
  }
  banks_[0].erasing = true;
  busyBank_ = 0;
  const bool flashPage = device_.obr == HalfWordObr::kFlashPage;
  busy_.Start(services_.NowNs(), flashPage ? durations_.pageOptionEraseNs : durations_.halfwordOptionEraseNs, 0,
              FlashOperation::kOption);
}

// Erases count pages from firstPage (numbered over the whole flash), leaving the pages a fault
// makes fail (they raise PGERR).
void HalfWordFlash::ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags) {
  const std::uint32_t pageSize = device_.pageSize;
  for (std::uint32_t page = firstPage; page < firstPage + count; ++page) {
    if (faults_.EraseFails(page)) {
      flags |= HW_HALFWORD_SR_PGERR;
      continue;
    }
    std::memset(flash_ + page * pageSize, kErased, pageSize);
  }
  // Reports the whole range, including pages a fault left alone.
  Changed(flashBase_ + firstPage * pageSize, flashBase_ + (firstPage + count) * pageSize);
}

// ---- Program ----

// One half-word store with the bank's PG programs one half-word. It must read erased, unless it is
// programmed to 0x0000; otherwise PGERR and it keeps what it held.
void HalfWordFlash::Program(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!Enabled() || !WaitForOperation()) return;
  const std::size_t index = BankOfAddress(address);
  Bank &bank = banks_[index];
  const bool programming = !bank.lock.Locked() && (bank.cr & kOperations) == HW_HALFWORD_CR_PG;
  if (!programming || (bank.sr & HW_HALFWORD_SR_ERRORS) || size != HW_HALFWORD_PROGRAM_UNIT) {
    bank.sr |= HW_HALFWORD_SR_PGERR;
    return;
  }
  const std::uint32_t page = (address - flashBase_) / device_.pageSize;
  if (ProtectionRefuses() || PageProtected(page)) {
    bank.sr |= HW_HALFWORD_SR_WRPRTERR;
    return;
  }
  std::uint8_t *cells = memories_.Bytes(address, HW_HALFWORD_PROGRAM_UNIT);
  if (!cells) return;
  const std::uint16_t asked = std::uint16_t(value);
  const std::uint16_t held = LoadLe16(cells);
  std::uint32_t flags = 0;
  if (faults_.ProgramFails(address, HW_HALFWORD_PROGRAM_UNIT) || (held != kErasedHalf && asked != 0)) {
    flags = HW_HALFWORD_SR_PGERR;
  } else {
    for (unsigned i = 0; i < HW_HALFWORD_PROGRAM_UNIT; ++i) {
      const std::uint8_t byte = std::uint8_t(asked >> (8 * i));
      // A weak cell takes bit 0 the other way round.
      cells[i] = faults_.WeakCell(address + i) ? std::uint8_t(byte ^ 0x01) : byte;
    }
    Changed(address, address + HW_HALFWORD_PROGRAM_UNIT);
  }
  busyBank_ = index;
  busy_.Start(services_.NowNs(), durations_.programNs, flags, FlashOperation::kProgram);
}

// One half-word store with OPTPG programs the low byte of one option half-word, the controller
// adding its complement; the half-word must read erased, else PGERR and it keeps what it held.
// The level-0 value into the read-protection half-word while the loaded level is 1 or more
// mass-erases the main flash first.
void HalfWordFlash::ProgramOption(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!Enabled() || !WaitForOperation()) return;
  Bank &bank = banks_[0];
  const bool programming =
      !bank.lock.Locked() && !optionLock_.Locked() && (bank.cr & kOperations) == HW_HALFWORD_CR_OPTPG;
  if (!programming || (bank.sr & HW_HALFWORD_SR_ERRORS) || size != HW_HALFWORD_PROGRAM_UNIT || address % 2 != 0) {
    bank.sr |= HW_HALFWORD_SR_PGERR;
    return;
  }
  std::uint8_t *cells = memories_.Bytes(address, HW_HALFWORD_PROGRAM_UNIT);
  if (!cells) return;
  const std::uint8_t byte = std::uint8_t(value);
  std::uint32_t flags = 0;
  std::uint64_t durationNs = durations_.halfwordOptionProgramNs;
  if (LoadLe16(cells) != kErasedHalf) {
    flags = HW_HALFWORD_SR_PGERR;
  } else {
    StoreLe16(cells, std::uint16_t(std::uint8_t(~byte) << 8 | byte));
    if (address == device_.optionBase && byte == HalfWordLevel0(device_) && loaded_.level >= 1) {
      if (flash_) std::memset(flash_, kErased, flashSize_);
      Changed(flashBase_, flashBase_ + flashSize_);
      durationNs = durations_.halfwordRegressionNs;
    }
  }
  busyBank_ = 0;
  busy_.Start(services_.NowNs(), durationNs, flags, FlashOperation::kOption);
}

}  // namespace sim
