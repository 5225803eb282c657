#include "sim/board/hw_optr_flash.h"

#include <cstring>

#include "common/hw_flash.h"
#include "common/little_endian.h"

namespace sim {

namespace {

constexpr std::uint32_t kAcr = HW_OPTR_ACR - HW_OPTR_FLASH_BASE;
constexpr std::uint32_t kKeyr = HW_OPTR_KEYR - HW_OPTR_FLASH_BASE;
constexpr std::uint32_t kOptkeyr = HW_OPTR_OPTKEYR - HW_OPTR_FLASH_BASE;
constexpr std::uint32_t kSr = HW_OPTR_SR - HW_OPTR_FLASH_BASE;
constexpr std::uint32_t kCr = HW_OPTR_CR - HW_OPTR_FLASH_BASE;

constexpr std::uint32_t kOperations = HW_OPTR_CR_PG | HW_OPTR_CR_PER | HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2;
constexpr std::uint32_t kCrCommon = HW_OPTR_CR_PG | HW_OPTR_CR_PER | HW_OPTR_CR_MER1 | HW_OPTR_CR_PNB_MASK |
                                    HW_OPTR_CR_FSTPG | HW_OPTR_CR_EOPIE | HW_OPTR_CR_ERRIE;
constexpr std::uint32_t kCrBanks = HW_OPTR_CR_BKER | HW_OPTR_CR_MER2;
constexpr std::uint32_t kSrClearable = HW_OPTR_SR_EOP | HW_OPTR_SR_ERRORS;
constexpr std::uint8_t kErased = 0xFF;

// 0x495's second core reaches SR and CR through windows of its own.
std::uint32_t OwnOffset(const OptrDevice &device, std::uint32_t offset) {
  if (device.registerSet != OptrRegisterSet::k495) return offset;
  if (offset == HW_PELAR_C2SR) return kSr;
  if (offset == HW_PELAR_C2CR) return kCr;
  return offset;
}

}  // namespace

OptrFlash::OptrFlash(const OptrDevice &device, BoardMemories &memories, BoardServices &services,
                     const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      device_(device),
      flashPort_(memories.BaseOf("flash"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      otpPort_(memories.BaseOf("otp"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      optionRegisters_(OptrOptionRegisters(device)),
      crStored_(kCrCommon | (device.banks == OptrBanks::kSingle ? 0 : kCrBanks)),
      flashLock_(HW_FLASH_KEY1, HW_FLASH_KEY2),
      optionLock_(HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2) {
  Reset(ResetCause::kPowerOn);
}

std::uint32_t OptrFlash::RegisterBase() const { return device_.registerBase; }

void OptrFlash::Reset(ResetCause) {
  flashLock_.Reset();
  optionLock_.Reset();
  busy_.Clear();
  acr_ = sr_ = cr_ = 0;
  erasing_ = halfWritten_ = false;
  options_.clear();
  for (const OptrOptionRegister &reg : optionRegisters_) options_.push_back(FactoryValue(reg));
  loadedOptr_ = options_[0];
}

// An option register's non-volatile value: its image word, else a factory word at the register's
// address (how a board configures a device without images), else the device's factory value.
std::uint32_t OptrFlash::FactoryValue(const OptrOptionRegister &reg) const {
  const std::uint8_t *bytes = reg.imageAddress ? memories_.Bytes(reg.imageAddress, 4)
                                               : memories_.FactoryBytes(RegisterBase() + reg.offset, 4);
  return bytes ? LoadLe32(bytes) : reg.factoryValue;
}

int OptrFlash::OptionIndex(std::uint32_t offset) const {
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    if (optionRegisters_[i].offset == offset) return int(i);
  }
  return -1;
}

// ---- Busy state ----

void OptrFlash::Complete(std::uint32_t flags) {
  sr_ |= flags != 0 ? flags : HW_OPTR_SR_EOP;
  erasing_ = false;
}

// ---- Registers ----

bool OptrFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  if ((offset & ~3u) == kKeyr) return !flashLock_.Write(value, offset == kKeyr ? size : 0);
  // The option lock opens only behind an open flash lock; until then its keys are ignored.
  if ((offset & ~3u) == kOptkeyr && !flashLock_.Locked()) {
    return !optionLock_.Write(value, offset == kOptkeyr ? size : 0);
  }
  return false;
}

std::uint32_t OptrFlash::ReadRegister(std::uint32_t offset, Initiator) {
  Update();
  switch (OwnOffset(device_, offset)) {
    case kAcr: return acr_;
    case kSr: return sr_ | (busy_.ShowBusy() ? HW_OPTR_SR_BSY : 0);
    case kCr:
      return cr_ | (erasing_ && busy_.Active() ? HW_OPTR_CR_STRT : 0) |
             (optionLock_.Locked() ? HW_OPTR_CR_OPTLOCK : 0) | (flashLock_.Locked() ? HW_OPTR_CR_LOCK : 0);
    default: break;
  }
  const int index = OptionIndex(offset);
  return index < 0 ? 0 : options_[std::size_t(index)];
}

void OptrFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  switch (OwnOffset(device_, offset)) {
    case kAcr: acr_ = Merge(acr_, value, lanes); return;
    case kKeyr:
    case kOptkeyr: return;  // taken by RefusesWrite
    case kSr: sr_ &= ~(value & lanes & kSrClearable); return;
    case kCr:
      if (!flashLock_.Locked() && WaitForOperation()) WriteControl(Merge(cr_, value, lanes));
      return;
    default: break;
  }
  // Option registers hold what is written while the option lock is open; the organisation keeps
  // following the loaded OPTR.
  const int index = OptionIndex(offset);
  if (index < 0 || optionLock_.Locked() || !WaitForOperation()) return;
  options_[std::size_t(index)] = Merge(options_[std::size_t(index)], value, lanes);
}

void OptrFlash::WriteControl(std::uint32_t value) {
  if (halfWritten_ && (value & kOperations) != HW_OPTR_CR_PG) {
    // The control changed with a double word half written.
    halfWritten_ = false;
    sr_ |= HW_OPTR_SR_PGSERR;
  }
  cr_ = value & crStored_;
  if (value & (HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK)) optionLock_.Lock();
  if (value & HW_OPTR_CR_LOCK) flashLock_.Lock();
  if ((value & HW_OPTR_CR_OPTSTRT) && !optionLock_.Locked()) StartOptionProgramming();
  if (value & HW_OPTR_CR_STRT) Start();
}

// Committing the option registers to the images, and the reload by OBL_LAUNCH, are not modelled
// yet: OPTSTRT reads 0 and changes nothing.
void OptrFlash::StartOptionProgramming() {}

// ---- Erase ----

void OptrFlash::Start() {
  if (sr_ & HW_OPTR_SR_PROG_ERRORS) {
    sr_ |= HW_OPTR_SR_PGSERR;  // a start with an error pending is refused
    return;
  }
  const std::uint32_t operation = cr_ & kOperations;
  if (operation == 0) return;
  const bool pageErase = operation == HW_OPTR_CR_PER;
  const bool bankErase = (operation & ~(HW_OPTR_CR_MER1 | HW_OPTR_CR_MER2)) == 0;
  if (!pageErase && !bankErase) {
    sr_ |= HW_OPTR_SR_PGSERR;  // program and erase, or page and bank erase, at once
    return;
  }
  const OptrOrganisation o = Organisation();
  const std::uint32_t pages = o.PagesPerBank();
  std::uint32_t flags = 0;
  bool started = false;
  std::uint64_t durationNs = durations_.massEraseNs;
  if (pageErase) {
    const bool bank2 = cr_ & HW_OPTR_CR_BKER;
    const std::uint32_t pnb = (cr_ & HW_OPTR_CR_PNB_MASK) >> HW_OPTR_CR_PNB_SHIFT;
    // A page number past the bank, or a second bank the organisation does not have, names nothing.
    if (pnb < pages && (!bank2 || o.dualBank)) {
      ErasePages((bank2 ? pages : 0) + pnb, 1, flags);
      started = true;
    }
    durationNs = durations_.pageEraseNs;
  } else {
    if (cr_ & HW_OPTR_CR_MER1) {
      ErasePages(0, pages, flags);
      started = true;
    }
    if ((cr_ & HW_OPTR_CR_MER2) && o.dualBank) {
      ErasePages(pages, pages, flags);
      started = true;
    }
  }
  if (!started) {
    sr_ |= HW_OPTR_SR_PGSERR;
    return;
  }
  erasing_ = true;
  busy_.Start(services_.NowNs(), durationNs, flags, FlashOperation::kErase);
}

// Erases count pages from firstPage (numbered over the whole flash, bank 2 after bank 1), leaving
// the pages a fault makes fail.
void OptrFlash::ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags) {
  const std::uint32_t pageSize = Organisation().pageSize;
  for (std::uint32_t page = firstPage; page < firstPage + count; ++page) {
    if (faults_.EraseFails(page)) {
      flags |= HW_OPTR_SR_OPERR;
      continue;
    }
    std::memset(flash_ + page * pageSize, kErased, pageSize);
  }
  Changed(flashBase_ + firstPage * pageSize, flashBase_ + (firstPage + count) * pageSize);
}

// ---- Program ----

// Double words take two word stores, the lower address first; the second one programs the unit.
void OptrFlash::Program(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!WaitForOperation()) return;
  const bool programming = !flashLock_.Locked() && (cr_ & kOperations) == HW_OPTR_CR_PG;
  if (!programming || (sr_ & HW_OPTR_SR_PROG_ERRORS)) {
    halfWritten_ = false;
    sr_ |= HW_OPTR_SR_PGSERR;
    return;
  }
  if (size != 4) {
    halfWritten_ = false;
    sr_ |= HW_OPTR_SR_SIZERR;
    return;
  }
  if (!halfWritten_) {
    if (address % HW_OPTR_PROGRAM_UNIT != 0) {
      sr_ |= HW_OPTR_SR_PGAERR;
      return;
    }
    halfWritten_ = true;
    pendingAddress_ = address;
    pendingLow_ = value;
    return;
  }
  halfWritten_ = false;
  if (address != pendingAddress_ + 4) {
    sr_ |= HW_OPTR_SR_PGAERR;
    return;
  }
  ProgramDoubleWord(pendingAddress_, std::uint64_t(value) << 32 | pendingLow_);
}

void OptrFlash::ProgramDoubleWord(std::uint32_t address, std::uint64_t value) {
  std::uint8_t *cells = memories_.Bytes(address, HW_OPTR_PROGRAM_UNIT);
  if (!cells) return;
  std::uint32_t flags = 0;
  bool erased = true;
  for (unsigned i = 0; i < HW_OPTR_PROGRAM_UNIT; ++i) erased = erased && cells[i] == kErased;
  if (faults_.ProgramFails(address, HW_OPTR_PROGRAM_UNIT) || !erased) {
    flags = HW_OPTR_SR_PROGERR;  // the unit keeps what it held
  } else {
    for (unsigned i = 0; i < HW_OPTR_PROGRAM_UNIT; ++i) {
      const std::uint8_t asked = std::uint8_t(value >> (8 * i));
      // A weak cell takes bit 0 the other way round.
      cells[i] = faults_.WeakCell(address + i) ? std::uint8_t(asked ^ 0x01) : asked;
    }
    Changed(address, address + HW_OPTR_PROGRAM_UNIT);
  }
  busy_.Start(services_.NowNs(), durations_.doubleWordProgramNs, flags, FlashOperation::kProgram);
}

}  // namespace sim
