#include "sim/board/hw_orvik_flash.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "sim/board/hw_optcr_layout.h"
#include "sim/board/start_options.h"

namespace sim {

namespace {

constexpr std::uint32_t kBankRegisters = HW_ORVIK_BANK2_OFFSET;
constexpr std::uint32_t kOperations = HW_ORVIK_CR_PG | HW_ORVIK_CR_SER | HW_ORVIK_CR_BER;
constexpr std::uint32_t kCrStored = kOperations | HW_ORVIK_CR_PSIZE_MASK | HW_ORVIK_CR_SNB_MASK;
constexpr std::uint32_t kSrClearable = HW_ORVIK_SR_EOP | HW_ORVIK_SR_ERRORS;
constexpr std::uint32_t kWords = HW_ORVIK_FLASH_WORD / 4;
constexpr std::uint8_t kErased = 0xFF;

constexpr std::uint32_t kAreaMask =
    HW_ORVIK_AREA_ERASE | HW_ORVIK_AREA_END_MASK | HW_ORVIK_AREA_START_MASK;

// Each option register pair: its name, the current and pending offsets, the option word they
// show, and the bits the word keeps.
struct OptionRegister {
  const char *name;
  std::uint32_t current, pending;
  std::uint32_t word, mask;
};

constexpr std::uint32_t B2 = HW_ORVIK_BANK2_OFFSET;
constexpr OptionRegister kOptionRegisters[] = {
    {"OPTSR", HW_ORVIK_OPTSR_CUR, HW_ORVIK_OPTSR_PRG, kOrvikOptsr, ~HW_ORVIK_OPTSR_OPT_BUSY},
    {"BOOT7", HW_ORVIK_BOOT7_CUR, HW_ORVIK_BOOT7_PRG, kOrvikBoot7, 0xFFFFFFFF},
    {"BOOT4", HW_ORVIK_BOOT4_CUR, HW_ORVIK_BOOT4_PRG, kOrvikBoot4, 0xFFFFFFFF},
    {"PRAR1", HW_ORVIK_PRAR_CUR, HW_ORVIK_PRAR_PRG, kOrvikPrar1, kAreaMask},
    {"SCAR1", HW_ORVIK_SCAR_CUR, HW_ORVIK_SCAR_PRG, kOrvikScar1, kAreaMask},
    {"WPSN1", HW_ORVIK_WPSN_CUR, HW_ORVIK_WPSN_PRG, kOrvikWpsn1, 0xFF},
    {"PRAR2", B2 + HW_ORVIK_PRAR_CUR, B2 + HW_ORVIK_PRAR_PRG, kOrvikPrar1 + kOrvikBankWords, kAreaMask},
    {"SCAR2", B2 + HW_ORVIK_SCAR_CUR, B2 + HW_ORVIK_SCAR_PRG, kOrvikScar1 + kOrvikBankWords, kAreaMask},
    {"WPSN2", B2 + HW_ORVIK_WPSN_CUR, B2 + HW_ORVIK_WPSN_PRG, kOrvikWpsn1 + kOrvikBankWords, 0xFF},
};

// BOOT7 holds CM7's BOOT_ADD0 in its low half, in 64 Kbyte units.
constexpr std::uint32_t kBootAdd0Mask = 0xFFFF;
constexpr unsigned kBootAddressShift = 16;

std::uint8_t RdpOf(std::uint32_t optsr) { return std::uint8_t(optsr >> HW_ORVIK_OPTSR_RDP_SHIFT); }
bool AreaEmpty(std::uint32_t area) {
  return (area & HW_ORVIK_AREA_START_MASK) > ((area & HW_ORVIK_AREA_END_MASK) >> HW_ORVIK_AREA_END_SHIFT);
}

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
  static_assert(std::size(kOptionRegisters) == std::tuple_size_v<OptionValues>);
  Reset(ResetCause::kPowerOn);
}

std::uint32_t OrvikFlash::RegisterBase() const { return HW_ORVIK_FLASH_BASE; }

// Every reset locks and drops what the PRG registers held; only a power-on and the option reload
// load the options.
void OrvikFlash::Reset(ResetCause cause) {
  for (Bank &bank : banks_) {
    bank.lock.Reset();
    bank.busy.Clear();
    bank.cr = bank.sr = 0;
    bank.erasing = false;
    bank.filled = 0;
  }
  optionLock_.Reset();
  busy_.Clear();
  committing_ = false;
  if (cause == ResetCause::kPowerOn || cause == ResetCause::kOptionReload) LoadOptions();
  for (std::uint32_t word = 0; word < pending_.size(); ++word) pending_[word] = current_[PhysicalWord(word)];
}

// ---- Busy state ----

void OrvikFlash::Update() {
  FlashControllerBase::Update();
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
  const bool committing = committing_ && busy_.ShowBusy();
  if (offset == HW_ORVIK_OPTCR) {
    return (optionLock_.Locked() ? HW_ORVIK_OPTCR_OPTLOCK : 0) | (committing ? HW_ORVIK_OPTCR_OPTSTART : 0);
  }
  for (const OptionRegister &reg : kOptionRegisters) {
    if (offset == reg.current) {
      const std::uint32_t value = current_[PhysicalWord(reg.word)];
      return reg.word == kOrvikOptsr && committing ? value | HW_ORVIK_OPTSR_OPT_BUSY : value;
    }
    if (offset == reg.pending) return pending_[reg.word];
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
  if (offset == HW_ORVIK_SERVICE_RECORDS) {
    serviceRecords_ = Merge(serviceRecords_, value, lanes);
    return;
  }
  if (offset == HW_ORVIK_SERVICE_COUNT) {
    ApplyService(value & lanes);
    return;
  }
  if (optionLock_.Locked()) return;
  if (offset == HW_ORVIK_OPTCR) {
    value &= lanes;
    if (value & HW_ORVIK_OPTCR_MER) MassErase();
    if ((value & HW_ORVIK_OPTCR_OPTSTART) && !committing_) StartCommit();
    if (value & HW_ORVIK_OPTCR_OPTLOCK) optionLock_.Lock();
    return;
  }
  for (const OptionRegister &reg : kOptionRegisters) {
    if (offset == reg.pending) pending_[reg.word] = Merge(pending_[reg.word], value, lanes) & reg.mask;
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
  std::uint32_t first = firstSector, count = HW_ORVIK_SECTORS_PER_BANK;
  std::uint64_t durationNs = durations_.massEraseNs;
  if (operation == HW_ORVIK_CR_SER) {
    first += (bank.cr & HW_ORVIK_CR_SNB_MASK) >> HW_ORVIK_CR_SNB_SHIFT;
    count = 1;
    durationNs = SectorEraseNs(durations_, HW_ORVIK_SECTOR_SIZE);
  }
  // One protected sector refuses the whole erase: nothing is erased.
  if (Refused({first * HW_ORVIK_SECTOR_SIZE, (first + count) * HW_ORVIK_SECTOR_SIZE})) {
    bank.sr |= HW_ORVIK_SR_WRPERR;
    return;
  }
  std::uint32_t flags = 0;
  EraseSectors(first, count, flags);
  bank.erasing = true;
  bank.busy.Start(services_.NowNs(), durationNs, flags, FlashOperation::kErase);
}

// OPTCR.MER: both banks at once, each busy as for its bank erase. Refused, with PGSERR in the
// bank's status, while either bank has an error pending or a flash word part filled, and with
// WRPERR when a bank holds a protected part.
void OrvikFlash::MassErase() {
  bool refused = false;
  for (Bank &bank : banks_) {
    if (!WaitForOperation(bank)) return;
    if ((bank.sr & HW_ORVIK_SR_ERRORS) || bank.filled > 0) {
      bank.sr |= HW_ORVIK_SR_PGSERR;
      refused = true;
    }
  }
  for (std::uint32_t index = 0; index < banks_.size() && !refused; ++index) {
    if (Refused({index * HW_ORVIK_BANK_SIZE, (index + 1) * HW_ORVIK_BANK_SIZE})) {
      banks_[index].sr |= HW_ORVIK_SR_WRPERR;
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
// makes the program fail, OPERR, and the unit keeps what it held. A protected unit is refused
// with WRPERR.
void OrvikFlash::ProgramWord(Bank &bank) {
  bank.filled = 0;
  std::uint8_t *cells = memories_.Bytes(bank.unit, HW_ORVIK_FLASH_WORD);
  if (!cells) return;
  const std::uint32_t offset = bank.unit - flashBase_;
  if (Refused({offset, offset + HW_ORVIK_FLASH_WORD})) {
    bank.sr |= HW_ORVIK_SR_WRPERR;
    return;
  }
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

// ---- Options ----

// The word in image order that a register of logical bank words shows: under a bank swap in
// force, bank 1's registers show physical bank 2 and the other way round.
std::uint32_t OrvikFlash::PhysicalWord(std::uint32_t word) const {
  if (!swapped_ || word < kOrvikPrar1) return word;
  return word < kOrvikPrar1 + kOrvikBankWords ? word + kOrvikBankWords : word - kOrvikBankWords;
}

// Where the area of an option word in force (PRAR or SCAR of a physical bank) lies in the flash
// memory; empty when the word holds none.
OrvikFlash::Range OrvikFlash::AreaOf(std::uint32_t word) const {
  const std::uint32_t area = current_[word];
  if (AreaEmpty(area)) return {};
  const std::uint32_t physical = (word - kOrvikPrar1) / kOrvikBankWords;
  const std::uint32_t bankBase = (physical ^ std::uint32_t(swapped_)) * HW_ORVIK_BANK_SIZE;
  const std::uint32_t start = area & HW_ORVIK_AREA_START_MASK;
  const std::uint32_t end = (area & HW_ORVIK_AREA_END_MASK) >> HW_ORVIK_AREA_END_SHIFT;
  return {std::min(flashSize_, bankBase + start * HW_ORVIK_AREA_UNIT),
          std::min(flashSize_, bankBase + (end + 1) * HW_ORVIK_AREA_UNIT)};
}

int OrvikFlash::ProtectionLevel() const { return ProtectionLevelOfRdp(loadedRdp_); }

// Whether program or erase of the range is refused: read-out protection, a write-protected
// sector (its WPSN bit 0), a proprietary area, or a secure one while SECURITY is set.
bool OrvikFlash::Refused(const Range &range) const {
  if (ProtectionRefuses()) return true;
  const std::uint32_t end = std::min({range.end, flashSize_, 2 * HW_ORVIK_BANK_SIZE});
  for (std::uint32_t sector = range.begin / HW_ORVIK_SECTOR_SIZE; sector * HW_ORVIK_SECTOR_SIZE < end; ++sector) {
    const std::uint32_t bank = sector / HW_ORVIK_SECTORS_PER_BANK;
    const std::uint32_t wpsn = current_[PhysicalWord(kOrvikWpsn1 + bank * kOrvikBankWords)];
    if (((wpsn >> (sector % HW_ORVIK_SECTORS_PER_BANK)) & 1u) == 0) return true;
  }
  return InArea(range);
}

// Whether the range meets a proprietary area, or a secure one while SECURITY is set.
bool OrvikFlash::InArea(const Range &range) const {
  const bool security = current_[kOrvikOptsr] & HW_ORVIK_OPTSR_SECURITY;
  for (std::uint32_t bank = 0; bank < 2; ++bank) {
    if (AreaOf(kOrvikPrar1 + bank * kOrvikBankWords).Overlaps(range)) return true;
    if (security && AreaOf(kOrvikScar1 + bank * kOrvikBankWords).Overlaps(range)) return true;
  }
  return false;
}

// Proprietary areas refuse data reads always, secure ones while SECURITY is set, and the whole
// flash after an intrusion at level 1.
bool OrvikFlash::ReadBlocked(std::uint32_t address, unsigned size) const {
  const std::int64_t offset = FlashOffsetOf(address, size);
  if (offset < 0) return false;
  if (ProtectionRefuses()) return true;
  return InArea({std::uint32_t(offset), std::uint32_t(offset) + size});
}

// The CUR registers as loaded, the PRG registers as pending.
std::vector<FlashController::OptionWord> OrvikFlash::OptionWords() const {
  std::vector<OptionWord> words;
  for (const OptionRegister &reg : kOptionRegisters) {
    words.push_back({reg.name, current_[PhysicalWord(reg.word)], pending_[reg.word]});
  }
  return words;
}

// The values, by logical bank as the registers show them, go into the images of the physical
// banks the swap they set maps there; the flash memory stays as it stands, its content taken as
// already where that swap puts it. The power-on that follows loads them.
bool OrvikFlash::SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
  if (options.empty()) return true;
  OptionValues values{};
  for (std::uint32_t word = 0; word < values.size(); ++word) values[word] = current_[PhysicalWord(word)];
  StartOptionSetters setters;
  setters.rdp = [&](unsigned level) {
    values[kOrvikOptsr] = (values[kOrvikOptsr] & ~HW_ORVIK_OPTSR_RDP_MASK) |
                          std::uint32_t{kRdpOfLevel[level]} << HW_ORVIK_OPTSR_RDP_SHIFT;
  };
  // Unit n is sector n of bank 1, then of bank 2; a WPSN bit of 0 protects.
  setters.wrpUnits = 2 * HW_ORVIK_SECTORS_PER_BANK;
  setters.protect = [&](unsigned n) {
    values[kOrvikWpsn1 + n / HW_ORVIK_SECTORS_PER_BANK * kOrvikBankWords] &= ~(1u << (n % HW_ORVIK_SECTORS_PER_BANK));
  };
  for (const OptionRegister &reg : kOptionRegisters) setters.rawNames.push_back(reg.name);
  setters.raw = [&](std::size_t index, std::uint32_t value, std::string &why) {
    const OptionRegister &reg = kOptionRegisters[index];
    if ((value & ~reg.mask) != 0) {
      why = "option word " + std::string(reg.name) + " has no such bits";
      return false;
    }
    values[reg.word] = value;
    return true;
  };
  if (!ApplyStartOptions(options, setters, problem)) return false;
  swapped_ = (values[kOrvikOptsr] & HW_ORVIK_OPTSR_SWAP_BANK) != 0;
  for (std::uint32_t word = 0; word < values.size(); ++word) StoreImage(PhysicalWord(word), values[word]);
  StoreImage(kOrvikFlashExchanged, swapped_ ? 1 : 0);
  Reset(ResetCause::kPowerOn);
  return true;
}

// The option load: the images in force, and the flash memory's banks put where the swap says.
std::optional<std::uint32_t> OrvikFlash::BootAddress() const {
  return (current_[kOrvikBoot7] & kBootAdd0Mask) << kBootAddressShift;
}

void OrvikFlash::LoadOptions() {
  ProtectionChanged();
  for (std::uint32_t word = 0; word < current_.size(); ++word) {
    const std::uint8_t *bytes = memories_.Bytes(OrvikImageAddress(word), 4);
    current_[word] = bytes ? LoadLe32(bytes) : 0;
  }
  loadedRdp_ = RdpOf(current_[kOrvikOptsr]);
  swapped_ = (current_[kOrvikOptsr] & HW_ORVIK_OPTSR_SWAP_BANK) != 0;
  const std::uint8_t *exchanged = memories_.Bytes(OrvikImageAddress(kOrvikFlashExchanged), 4);
  if (exchanged && (LoadLe32(exchanged) != 0) != swapped_) ExchangeBanks();
}

// The flash memory shows the banks at their logical addresses, so a change of the swap exchanges
// its halves.
void OrvikFlash::ExchangeBanks() {
  StoreImage(kOrvikFlashExchanged, swapped_ ? 1 : 0);
  if (!flash_ || flashSize_ < 2 * HW_ORVIK_BANK_SIZE) return;
  std::swap_ranges(flash_, flash_ + HW_ORVIK_BANK_SIZE, flash_ + HW_ORVIK_BANK_SIZE);
  Changed(flashBase_, flashBase_ + 2 * HW_ORVIK_BANK_SIZE);
}

void OrvikFlash::StoreImage(std::uint32_t word, std::uint32_t value) {
  if (std::uint8_t *bytes = memories_.Bytes(OrvikImageAddress(word), 4)) StoreLe32(bytes, value);
}

// OPTSTART: the PRG registers go to their physical banks under the swap in force now; the commit
// takes the option time, and a regression also the time of a mass erase.
void OrvikFlash::StartCommit() {
  for (std::uint32_t word = 0; word < pending_.size(); ++word) programming_[PhysicalWord(word)] = pending_[word];
  committing_ = true;
  busy_.Start(services_.NowNs(), durations_.optionCommitNs + (Regression() ? durations_.massEraseNs : 0), 0,
              FlashOperation::kOption);
}

// The commit in progress takes level 1 back to 0.
bool OrvikFlash::Regression() const {
  return ProtectionLevel() == 1 && RdpOf(programming_[kOrvikOptsr]) == HW_ORVIK_RDP_LEVEL0;
}

void OrvikFlash::Complete(std::uint32_t flags) {
  if (!committing_) return;
  committing_ = false;
  CommitOptions();
  banks_[0].sr |= flags != 0 ? flags : HW_ORVIK_SR_EOP;
  services_.RequestOptionReload();
}

// The commit ends: the images and the CUR registers take the new values; the protection level
// and the bank swap follow at the reload. An area in force keeps its bounds until a regression,
// and its erase bit once set; secure bounds change only through the service. Level 2 stays.
void OrvikFlash::CommitOptions() {
  const bool regression = Regression();
  if (regression) EraseForRegression();
  OptionValues next = programming_;
  if (ProtectionLevel() == 2) {
    next[kOrvikOptsr] = (next[kOrvikOptsr] & ~HW_ORVIK_OPTSR_RDP_MASK) |
                        std::uint32_t{HW_ORVIK_RDP_LEVEL2} << HW_ORVIK_OPTSR_RDP_SHIFT;
  }
  for (std::uint32_t bank = 0; bank < 2; ++bank) {
    for (const bool secure : {false, true}) {
      const std::uint32_t word = (secure ? kOrvikScar1 : kOrvikPrar1) + bank * kOrvikBankWords;
      const std::uint32_t now = current_[word];
      if (regression) {
        next[word] = (now & HW_ORVIK_AREA_ERASE) ? HW_ORVIK_NO_AREA : now;
      } else if (secure || !AreaEmpty(now)) {
        next[word] = now | (next[word] & HW_ORVIK_AREA_ERASE);
      }
    }
  }
  for (std::uint32_t word = 0; word < next.size(); ++word) StoreImage(word, next[word]);
  current_ = next;
}

// Back to level 0: both banks erased, except the areas whose erase bit is clear.
void OrvikFlash::EraseForRegression() {
  if (!flash_) return;
  std::vector<Range> kept;
  for (std::uint32_t bank = 0; bank < 2; ++bank) {
    for (std::uint32_t word : {kOrvikPrar1 + bank * kOrvikBankWords, kOrvikScar1 + bank * kOrvikBankWords}) {
      if (!(current_[word] & HW_ORVIK_AREA_ERASE)) kept.push_back(AreaOf(word));
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Range &a, const Range &b) { return a.begin < b.begin; });
  std::uint32_t at = 0;
  for (const Range &area : kept) {
    if (area.begin > at) std::memset(flash_ + at, kErased, area.begin - at);
    at = std::max(at, area.end);
  }
  if (at < flashSize_) std::memset(flash_ + at, kErased, flashSize_ - at);
  Changed(flashBase_, flashBase_ + flashSize_);
}

// The secure-area service: each record (size in bytes, start address, DMES) becomes the secure
// area of the bank holding its start, in force and pending at once. Only with SECURITY set.
void OrvikFlash::ApplyService(std::uint32_t count) {
  if (!(current_[kOrvikOptsr] & HW_ORVIK_OPTSR_SECURITY)) return;
  constexpr std::uint32_t kRecord = 12;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 2); ++i) {
    const std::uint8_t *record = memories_.Bytes(serviceRecords_ + i * kRecord, kRecord);
    if (!record) return;
    const std::uint32_t size = LoadLe32(record), start = LoadLe32(record + 4), dmes = LoadLe32(record + 8);
    if (start < flashBase_ || start - flashBase_ >= flashSize_) continue;  // not in the flash
    const std::uint32_t bank = (start - flashBase_) / HW_ORVIK_BANK_SIZE;
    if (bank >= banks_.size()) continue;
    const std::uint32_t first = (start - flashBase_) % HW_ORVIK_BANK_SIZE / HW_ORVIK_AREA_UNIT;
    const std::uint32_t units = size / HW_ORVIK_AREA_UNIT;
    std::uint32_t area = HW_ORVIK_NO_AREA;
    if (units > 0) {
      const std::uint32_t last = std::min(first + units - 1, HW_ORVIK_AREA_START_MASK);
      area = last << HW_ORVIK_AREA_END_SHIFT | first | (dmes != 0 ? HW_ORVIK_AREA_ERASE : 0);
    }
    const std::uint32_t word = kOrvikScar1 + bank * kOrvikBankWords;
    current_[PhysicalWord(word)] = area;
    pending_[word] = area;
    StoreImage(PhysicalWord(word), area);
  }
}

}  // namespace sim
