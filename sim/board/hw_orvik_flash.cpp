#include "sim/board/hw_orvik_flash.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/little_endian.h"

namespace sim {

namespace {

constexpr std::uint32_t kBankRegisters = HW_ORVIK_BANK2_OFFSET;
constexpr std::uint32_t kOperations = HW_ORVIK_CR_PG | HW_ORVIK_CR_SER | HW_ORVIK_CR_BER;
constexpr std::uint32_t kCrStored = kOperations | HW_ORVIK_CR_PSIZE_MASK | HW_ORVIK_CR_SNB_MASK;
constexpr std::uint32_t kSrClearable = HW_ORVIK_SR_EOP | HW_ORVIK_SR_ERRORS;
constexpr std::uint32_t kWords = HW_ORVIK_FLASH_WORD / 4;
constexpr std::uint8_t kErased = 0xFF;

// The option registers as the factory leaves them: level 0, nothing protected, no areas (start
// above end), boot from the flash of each core.
constexpr std::uint32_t kOptsrFactory = 0x0006AAF0;
constexpr std::uint32_t kNoArea = 0x00000FFF;
constexpr std::uint32_t kNoSectorProtected = 0xFF;

struct OptionRegister {
  std::uint32_t current, pending;  // offsets
  std::uint32_t factory;
};

constexpr std::uint32_t B2 = HW_ORVIK_BANK2_OFFSET;
constexpr OptionRegister kOptionRegisters[] = {
    {HW_ORVIK_OPTSR_CUR, HW_ORVIK_OPTSR_PRG, kOptsrFactory},
    {HW_ORVIK_PRAR_CUR, HW_ORVIK_PRAR_PRG, kNoArea},
    {HW_ORVIK_SCAR_CUR, HW_ORVIK_SCAR_PRG, kNoArea},
    {HW_ORVIK_WPSN_CUR, HW_ORVIK_WPSN_PRG, kNoSectorProtected},
    {HW_ORVIK_BOOT7_CUR, HW_ORVIK_BOOT7_PRG, 0x1FF00800},
    {HW_ORVIK_BOOT4_CUR, HW_ORVIK_BOOT4_PRG, 0x1FF00810},
    {B2 + HW_ORVIK_PRAR_CUR, B2 + HW_ORVIK_PRAR_PRG, kNoArea},
    {B2 + HW_ORVIK_SCAR_CUR, B2 + HW_ORVIK_SCAR_PRG, kNoArea},
    {B2 + HW_ORVIK_WPSN_CUR, B2 + HW_ORVIK_WPSN_PRG, kNoSectorProtected},
};

// The bank whose key, control, status or clear register sits at offset; -1 for any other.
int BankOf(std::uint32_t offset) {
  if (offset >= 2 * kBankRegisters) return -1;
  switch (offset % kBankRegisters) {
    case HW_ORVIK_KEYR:
    case HW_ORVIK_CR:
    case HW_ORVIK_SR:
    case HW_ORVIK_CCR: return int(offset / kBankRegisters);
    default: return -1;
  }
}

}  // namespace

OrvikFlash::OrvikFlash(BoardMemories &memories, BoardServices &services, const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      flashPort_(memories.BaseOf("flash"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      optionLock_(HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2) {
  static_assert(std::size(kOptionRegisters) == std::tuple_size_v<decltype(pending_)>);
  Reset(ResetCause::kPowerOn);
}

std::uint32_t OrvikFlash::RegisterBase() const { return HW_ORVIK_FLASH_BASE; }

void OrvikFlash::Reset(ResetCause) {
  for (Bank &bank : banks_) {
    bank.lock.Reset();
    bank.busy.Clear();
    bank.cr = bank.sr = 0;
    bank.erasing = false;
    bank.filled = 0;
  }
  optionLock_.Reset();
  for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i] = kOptionRegisters[i].factory;
}

// ---- Busy state ----

void OrvikFlash::Update() {
  for (Bank &bank : banks_) {
    bank.busy.Update(services_.NowNs(), faults_, [&](std::uint32_t flags) { Complete(bank, flags); });
  }
}

// A write while the bank's operation runs waits for its end (the bus stalls); one stuck busy
// never ends, and then the write is dropped (false).
bool OrvikFlash::WaitForOperation(Bank &bank) {
  return bank.busy.WaitFor(services_.NowNs(), faults_,
                           [&](std::uint32_t flags) { Complete(bank, flags); });
}

void OrvikFlash::Complete(Bank &bank, std::uint32_t flags) {
  bank.sr |= flags != 0 ? flags : HW_ORVIK_SR_EOP;
  bank.erasing = false;
}

// ---- Registers ----

bool OrvikFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  const std::uint32_t reg = offset & ~3u;
  const bool aligned = offset == reg;
  if (BankOf(reg) >= 0 && reg % kBankRegisters == HW_ORVIK_KEYR) {
    return !banks_[std::size_t(BankOf(reg))].lock.Write(value, aligned ? size : 0);
  }
  // The option lock opens only behind bank 1's open lock; until then its keys are ignored.
  if (reg == HW_ORVIK_OPTKEYR && !banks_[0].lock.Locked()) return !optionLock_.Write(value, aligned ? size : 0);
  return false;
}

std::uint32_t OrvikFlash::ReadRegister(std::uint32_t offset, Initiator) {
  Update();
  if (const int index = BankOf(offset); index >= 0) {
    Bank &bank = banks_[std::size_t(index)];
    switch (offset % kBankRegisters) {
      case HW_ORVIK_CR:
        return bank.cr | (bank.erasing && bank.busy.Active() ? HW_ORVIK_CR_START : 0) |
               (bank.lock.Locked() ? HW_ORVIK_CR_LOCK : 0);
      case HW_ORVIK_SR: {
        const bool busy = bank.busy.ShowBusy();
        const bool queued = bank.filled > 0 || (busy && !bank.erasing);
        return bank.sr | (busy ? HW_ORVIK_SR_BSY : 0) | (queued ? HW_ORVIK_SR_QW : 0);
      }
      default: return 0;
    }
  }
  if (offset == HW_ORVIK_OPTCR) return optionLock_.Locked() ? HW_ORVIK_OPTCR_OPTLOCK : 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (offset == kOptionRegisters[i].current) return kOptionRegisters[i].factory;
    if (offset == kOptionRegisters[i].pending) return pending_[i];
  }
  return 0;
}

void OrvikFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  if (const int index = BankOf(offset); index >= 0) {
    Bank &bank = banks_[std::size_t(index)];
    switch (offset % kBankRegisters) {
      case HW_ORVIK_CCR: bank.sr &= ~(value & lanes & kSrClearable); return;
      case HW_ORVIK_CR:
        if (!bank.lock.Locked() && WaitForOperation(bank)) {
          WriteControl(bank, Merge(bank.cr, value, lanes));
          if (value & lanes & HW_ORVIK_CR_START) Start(bank, std::uint32_t(index) * HW_ORVIK_SECTORS_PER_BANK);
        }
        return;
      default: return;  // the keys are taken by RefusesWrite; SR is read-only
    }
  }
  if (optionLock_.Locked()) return;
  if (offset == HW_ORVIK_OPTCR) {
    // Committing the pending option registers (OPTSTART) is not modelled yet: it does nothing.
    value &= lanes;
    if (value & HW_ORVIK_OPTCR_MER) MassErase();
    if (value & HW_ORVIK_OPTCR_OPTLOCK) optionLock_.Lock();
    return;
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (offset == kOptionRegisters[i].pending) pending_[i] = Merge(pending_[i], value, lanes);
  }
}

void OrvikFlash::WriteControl(Bank &bank, std::uint32_t value) {
  if (bank.filled > 0) {
    if (value & HW_ORVIK_CR_FW) {
      ProgramWord(bank);  // the stores so far, the rest of the word erased
    } else if ((value & kOperations) != HW_ORVIK_CR_PG) {
      bank.filled = 0;  // the control changed with a flash word part filled: it is dropped
      bank.sr |= HW_ORVIK_SR_PGSERR;
    }
  }
  bank.cr = value & kCrStored;
  if (value & HW_ORVIK_CR_LOCK) {
    bank.lock.Lock();
    if (&bank == &banks_[0]) optionLock_.Lock();
  }
}

// ---- Erase ----

void OrvikFlash::Start(Bank &bank, std::uint32_t firstSector) {
  if (bank.sr & HW_ORVIK_SR_ERRORS) {
    bank.sr |= HW_ORVIK_SR_PGSERR;  // a start with an error pending is refused
    return;
  }
  const std::uint32_t operation = bank.cr & kOperations;
  if (operation == 0) return;
  if (operation != HW_ORVIK_CR_SER && operation != HW_ORVIK_CR_BER) {
    bank.sr |= HW_ORVIK_SR_PGSERR;  // program and erase, or sector and bank erase, at once
    return;
  }
  std::uint32_t flags = 0;
  std::uint64_t durationNs = durations_.massEraseNs;
  if (operation == HW_ORVIK_CR_SER) {
    const std::uint32_t snb = (bank.cr & HW_ORVIK_CR_SNB_MASK) >> HW_ORVIK_CR_SNB_SHIFT;
    EraseSectors(firstSector + snb, 1, flags);
    durationNs = SectorEraseNs(durations_, HW_ORVIK_SECTOR_SIZE);
  } else {
    EraseSectors(firstSector, HW_ORVIK_SECTORS_PER_BANK, flags);
  }
  bank.erasing = true;
  bank.busy.Start(services_.NowNs(), durationNs, flags, FlashOperation::kErase);
}

// OPTCR.MER: both banks at once, each busy as for its bank erase. Refused, with PGSERR in the
// bank's status, while either bank has an error pending or a flash word part filled.
void OrvikFlash::MassErase() {
  bool refused = false;
  for (Bank &bank : banks_) {
    if (!WaitForOperation(bank)) return;
    if ((bank.sr & HW_ORVIK_SR_ERRORS) || bank.filled > 0) {
      bank.sr |= HW_ORVIK_SR_PGSERR;
      refused = true;
    }
  }
  if (refused) return;
  for (std::uint32_t index = 0; index < banks_.size(); ++index) {
    std::uint32_t flags = 0;
    EraseSectors(index * HW_ORVIK_SECTORS_PER_BANK, HW_ORVIK_SECTORS_PER_BANK, flags);
    banks_[index].erasing = true;
    banks_[index].busy.Start(services_.NowNs(), durations_.massEraseNs, flags, FlashOperation::kErase);
  }
}

// Erases count sectors from first (numbered over both banks, bank 2 from 8), leaving the sectors
// a fault makes fail.
void OrvikFlash::EraseSectors(std::uint32_t first, std::uint32_t count, std::uint32_t &flags) {
  const std::uint32_t begin = first * HW_ORVIK_SECTOR_SIZE;
  const std::uint32_t end = std::min(flashSize_, (first + count) * HW_ORVIK_SECTOR_SIZE);
  for (std::uint32_t at = begin; at < end; at += HW_ORVIK_SECTOR_SIZE) {
    if (faults_.EraseFails(at / HW_ORVIK_SECTOR_SIZE)) {
      flags |= HW_ORVIK_SR_OPERR;
      continue;
    }
    std::memset(flash_ + at, kErased, HW_ORVIK_SECTOR_SIZE);
  }
  if (begin < end) Changed(flashBase_ + begin, flashBase_ + end);
}

// ---- Program ----

// A flash word takes eight word stores into one 32-byte unit, in ascending order; the eighth
// programs it. A store into another unit while one is being filled is an inconsistency (INCERR),
// any other store out of order a sequence error (PGSERR); either drops the word, so nothing of it
// is written.
void OrvikFlash::Program(std::uint32_t address, unsigned size, std::uint32_t value) {
  Bank &bank = banks_[std::min<std::size_t>((address - flashBase_) / HW_ORVIK_BANK_SIZE, banks_.size() - 1)];
  if (!WaitForOperation(bank)) return;
  const std::uint32_t unit = address & ~(HW_ORVIK_FLASH_WORD - 1);
  std::uint32_t error = 0;
  if (bank.lock.Locked() || (bank.cr & kOperations) != HW_ORVIK_CR_PG || (bank.sr & HW_ORVIK_SR_ERRORS) ||
      size != 4) {
    error = HW_ORVIK_SR_PGSERR;
  } else if (bank.filled > 0 && unit != bank.unit) {
    error = HW_ORVIK_SR_INCERR;
  } else if (address != unit + 4 * bank.filled) {
    error = HW_ORVIK_SR_PGSERR;
  }
  if (error != 0) {
    bank.filled = 0;
    bank.sr |= error;
    return;
  }
  if (bank.filled == 0) {
    bank.unit = unit;
    bank.word.fill(kErased);
  }
  StoreLe32(bank.word.data() + 4 * bank.filled, value);
  if (++bank.filled == kWords) ProgramWord(bank);
}

// Programs the filled flash word into its unit, which must be erased: otherwise, as when a fault
// makes the program fail, OPERR, and the unit keeps what it held.
void OrvikFlash::ProgramWord(Bank &bank) {
  bank.filled = 0;
  std::uint8_t *cells = memories_.Bytes(bank.unit, HW_ORVIK_FLASH_WORD);
  if (!cells) return;
  const bool erased = std::all_of(cells, cells + HW_ORVIK_FLASH_WORD, [](std::uint8_t b) { return b == kErased; });
  std::uint32_t flags = 0;
  if (!erased || faults_.ProgramFails(bank.unit, HW_ORVIK_FLASH_WORD)) {
    flags = HW_ORVIK_SR_OPERR;
  } else {
    for (unsigned i = 0; i < HW_ORVIK_FLASH_WORD; ++i) {
      // A weak cell takes bit 0 the other way round.
      cells[i] = faults_.WeakCell(bank.unit + i) ? std::uint8_t(bank.word[i] ^ 0x01) : bank.word[i];
    }
    Changed(bank.unit, bank.unit + HW_ORVIK_FLASH_WORD);
  }
  bank.erasing = false;
  bank.busy.Start(services_.NowNs(), durations_.flashWordProgramNs, flags, FlashOperation::kProgram);
}

}  // namespace sim
