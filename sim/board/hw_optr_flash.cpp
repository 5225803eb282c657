#include "sim/board/hw_optr_flash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/hw_optcr_layout.h"
#include "sim/board/start_options.h"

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
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint8_t kRdpLevel0 = 0xAA;

// The start and end registers of the two protected areas.
constexpr std::size_t kAreaRegisters[2][2] = {{kPcrop1StartIndex, kPcrop1EndIndex},
                                              {kPcrop2StartIndex, kPcrop2EndIndex}};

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

void OptrFlash::Reset(ResetCause cause) {
  flashLock_.Reset();
  optionLock_.Reset();
  busy_.Clear();
  // A load that found corrupt options says so until the flag is cleared.
  const std::uint32_t optverr = sr_ & HW_OPTR_SR_OPTVERR;
  acr_ = sr_ = cr_ = 0;
  erasing_ = halfWritten_ = optionBusy_ = reloading_ = secondCoreControl_ = false;
  if (cause == ResetCause::kPowerOn || cause == ResetCause::kOptionReload || loaded_.empty()) {
    LoadOptions();
  } else {
    sr_ = optverr;
  }
  options_ = loaded_;
}

// A value with no programmed image slot: a factory word at the register's address (how a board
// configures these options), else the device's factory value. The factory page reads erased
// where no word was placed.
std::uint32_t OptrFlash::FactoryValue(const OptrOptionRegister &reg) const {
  const std::uint8_t *bytes = memories_.FactoryBytes(RegisterBase() + reg.offset, 4);
  const std::uint32_t word = bytes ? LoadLe32(bytes) : kErasedWord;
  return word != kErasedWord ? word : reg.factoryValue;
}

// Each image slot holds the value and its complement; a slot never programmed (both erased)
// stands for the factory value. A complement that does not match sets OPTVERR, and the stored
// word is taken as it is.
void OptrFlash::LoadOptions() {
  ProtectionChanged();
  loaded_.clear();
  for (const OptrOptionRegister &reg : optionRegisters_) {
    std::uint32_t value = FactoryValue(reg);
    const std::uint8_t *slot = reg.imageAddress ? memories_.Bytes(reg.imageAddress, 8) : nullptr;
    if (slot) {
      const std::uint32_t word = LoadLe32(slot), complement = LoadLe32(slot + 4);
      if (word != kErasedWord || complement != kErasedWord) {
        value = word;
        if (complement != ~word) sr_ |= HW_OPTR_SR_OPTVERR;
      }
    }
    loaded_.push_back(value);
  }
}

int OptrFlash::OptionIndex(std::uint32_t offset) const {
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    if (optionRegisters_[i].offset == offset) return int(i);
  }
  return -1;
}

// ---- Busy state ----

void OptrFlash::Complete(std::uint32_t flags) {
  erasing_ = false;
  if (optionBusy_) {
    CommitOptions();  // option programming ends without EOP: its end is BSY clearing
    sr_ |= flags;
    return;
  }
  sr_ |= flags != 0 ? flags : HW_OPTR_SR_EOP;
}

// ---- Protection ----

int OptrFlash::ProtectionLevel() const { return ProtectionLevelOfRdp(std::uint8_t(loaded_[kOptrIndex])); }

// The protected areas the option values give, present where start <= end: area 1 from the flash
// base, area 2 from the second bank's base on the two-bank devices.
std::vector<OptrFlash::Span> OptrFlash::ProtectedAreas(const std::vector<std::uint32_t> &options) const {
  const std::uint32_t mask = OptrAreaMask(device_, flashSize_);
  std::vector<Span> areas;
  for (int area = 0; area < 2; ++area) {
    const std::uint32_t start = options[kAreaRegisters[area][0]] & mask;
    const std::uint32_t end = options[kAreaRegisters[area][1]] & mask;
    if (start > end) continue;
    const std::uint64_t base = area == 1 && device_.registerSet == OptrRegisterSet::kTwoBanks ? flashSize_ / 2 : 0;
    const std::uint64_t begin = base + std::uint64_t(start) * device_.areaUnit;
    const std::uint64_t stop = base + (std::uint64_t(end) + 1) * device_.areaUnit;
    if (begin < flashSize_) areas.push_back({std::uint32_t(begin), std::uint32_t(std::min<std::uint64_t>(stop, flashSize_))});
  }
  return areas;
}

// A page (numbered over the whole flash, bank 2 after bank 1) inside a write-protected area of
// its bank: start page 7:0 and end page 23:16, present where start <= end.
bool OptrFlash::WriteProtected(std::uint32_t page) const {
  const OptrOrganisation o = Organisation();
  const std::uint32_t perBank = o.PagesPerBank();
  const bool bank2 = o.dualBank && page >= perBank;
  const std::uint32_t inBank = bank2 ? page - perBank : page;
  if (bank2 && device_.registerSet != OptrRegisterSet::kTwoBanks) return false;
  const std::uint32_t field = (1u << device_.wrpPageBits) - 1;
  for (std::size_t reg : {bank2 ? kWrp2aIndex : kWrp1aIndex, bank2 ? kWrp2bIndex : kWrp1bIndex}) {
    const std::uint32_t start = loaded_[reg] & field, end = (loaded_[reg] >> 16) & field;
    if (start <= end && inBank >= start && inBank <= end) return true;
  }
  return false;
}

// 0x495 with the security extension on and the secure area enabled (FSD clear): the pages from
// SFSA up belong to the second core.
std::uint32_t OptrFlash::SecureStart() const {
  if (device_.registerSet != OptrRegisterSet::k495 || !(loaded_[kOptrIndex] & HW_PELAR_OPTR_ESE)) return flashSize_;
  const std::uint32_t sfr = loaded_[kSfrIndex];
  if (sfr & HW_PELAR_SFR_FSD) return flashSize_;
  return std::min(flashSize_, (sfr & HW_PELAR_SFR_SFSA_MASK) * device_.pageSize);
}

// Whether a program or page erase of span is refused: the level after an intrusion, a protected
// area, a write-protected page, or secure pages the first core's side set it up for.
bool OptrFlash::Refused(Span span) const {
  if (ProtectionRefuses()) return true;
  for (const Span &area : ProtectedAreas(loaded_)) {
    if (span.begin < area.end && area.begin < span.end) return true;
  }
  if (!secondCoreControl_ && span.end > SecureStart()) return true;
  const std::uint32_t pageSize = Organisation().pageSize;
  for (std::uint32_t page = span.begin / pageSize; page <= (span.end - 1) / pageSize; ++page) {
    if (WriteProtected(page)) return true;
  }
  return false;
}

bool OptrFlash::ReadBlockedFrom(int core, std::uint32_t address, unsigned size) const {
  const std::int64_t offset = FlashOffsetOf(address, size);
  if (offset < 0) return false;
  if (ProtectionRefuses()) return true;
  const Span span{std::uint32_t(offset), std::uint32_t(offset) + size};
  for (const Span &area : ProtectedAreas(loaded_)) {
    if (span.begin < area.end && area.begin < span.end) return true;
  }
  return core != 1 && span.end > SecureStart();
}

MmioDevice *OptrFlash::CoreRegisters(int core) {
  return device_.registerSet == OptrRegisterSet::k495 && core == 1 ? &secondCoreView_ : nullptr;
}

void OptrFlash::SecondCoreView::Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) {
  flash_.secondSide_ = true;
  flash_.Write(offset, size, value, who);
  flash_.secondSide_ = false;
}

// Erases span but for the parts of it that lie in kept.
void OptrFlash::EraseKeeping(Span span, const std::vector<Span> &kept) {
  std::vector<std::vector<std::uint8_t>> saved;
  for (const Span &k : kept) saved.emplace_back(flash_ + k.begin, flash_ + k.end);
  std::memset(flash_ + span.begin, kErased, span.end - span.begin);
  for (std::size_t i = 0; i < kept.size(); ++i) std::copy(saved[i].begin(), saved[i].end(), flash_ + kept[i].begin);
  Changed(flashBase_ + span.begin, flashBase_ + span.end);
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
    case kSr: {
      std::uint32_t sr = sr_ | (busy_.ShowBusy() ? HW_OPTR_SR_BSY : 0);
      // 0x460's second busy flag shows option programming and the reload that follows it.
      if (device_.registerSet == OptrRegisterSet::k460 && ((optionBusy_ && (sr & HW_OPTR_SR_BSY)) || reloading_)) {
        sr |= HW_OPTR_SR_BSY | HW_OPTR460_SR_CFGBSY;
      }
      return sr;
    }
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
      if (!flashLock_.Locked() && WaitForOperation()) {
        WriteControl(Merge(cr_, value, lanes));
      }
      return;
    default: break;
  }
  // Option registers hold what is written while the option lock is open; what is in force changes
  // only at the next load.
  const int index = OptionIndex(offset);
  if (index < 0 || optionLock_.Locked() || !WaitForOperation()) return;
  // With the security extension on, only the second core's side may change the secure area's
  // settings.
  const bool secureSetting = std::size_t(index) == kSfrIndex || std::size_t(index) == kSrrvrIndex;
  if (device_.registerSet == OptrRegisterSet::k495 && secureSetting && !secondSide_ &&
      (loaded_[kOptrIndex] & HW_PELAR_OPTR_ESE)) {
    return;
  }
  options_[std::size_t(index)] = Merge(options_[std::size_t(index)], value, lanes);
}

void OptrFlash::WriteControl(std::uint32_t value) {
  secondCoreControl_ = secondSide_;  // the side whose program or erase follows
  if (halfWritten_ && (value & kOperations) != HW_OPTR_CR_PG) {
    // The control changed with a double word half written.
    halfWritten_ = false;
    sr_ |= HW_OPTR_SR_PGSERR;
  }
  cr_ = value & crStored_;
  if (value & (HW_OPTR_CR_LOCK | HW_OPTR_CR_OPTLOCK)) optionLock_.Lock();
  if (value & HW_OPTR_CR_LOCK) flashLock_.Lock();
  if ((value & HW_OPTR_CR_OPTSTRT) && !optionLock_.Locked()) StartOptionProgramming();
  // OBL_LAUNCH with OPTSTRT waits for the programming to end, as the bus does; one that stays
  // busy never loads.
  if ((value & HW_OPTR_CR_OBL_LAUNCH) && !optionLock_.Locked() && WaitForOperation()) {
    reloading_ = true;
    services_.RequestOptionReload();
  }
  if (value & HW_OPTR_CR_STRT) Start();
}

// ---- Options ----

// OPTSTRT: the option registers go to the images, in force from the next load. Programming level
// 0 at level 1 mass-erases the flash first, the protected areas too when PCROP_RDP is set (they
// become "no area" with PCROP_RDP clear); the secure pages stay.
void OptrFlash::StartOptionProgramming() {
  if (sr_ & HW_OPTR_SR_ERRORS) {
    sr_ |= HW_OPTR_SR_PGSERR;  // OPTVERR or another error pending: refused
    return;
  }
  programming_ = options_;
  std::uint64_t durationNs =
      device_.registerSet == OptrRegisterSet::k495 ? durations_.optionCommitNs : durations_.optrOptionProgramNs;
  const bool regression =
      ProtectionLevel() == 1 && std::uint8_t(programming_[kOptrIndex] & HW_OPTR_RDP_MASK) == kRdpLevel0;
  if (regression) {
    const bool areasGo = loaded_[kPcrop1EndIndex] & HW_OPTR_PCROP_RDP;
    std::vector<Span> kept = areasGo ? std::vector<Span>{} : ProtectedAreas(loaded_);
    if (SecureStart() < flashSize_) kept.push_back({SecureStart(), flashSize_});
    if (flash_) EraseKeeping({0, flashSize_}, kept);
    if (areasGo) {
      const std::uint32_t mask = OptrAreaMask(device_, flashSize_);
      for (const auto &area : kAreaRegisters) {
        programming_[area[0]] |= mask;
        programming_[area[1]] &= ~mask;
      }
      programming_[kPcrop1EndIndex] &= ~HW_OPTR_PCROP_RDP;
    }
    durationNs = durations_.optrRegressionNs;
  } else {
    KeepProtectedAreas();
  }
  optionBusy_ = true;
  busy_.Start(services_.NowNs(), durationNs, 0, FlashOperation::kOption);
}

// Outside the regression PCROP_RDP stays set once set, and a protected area only grows: a value
// that would shrink or remove one keeps the loaded area.
void OptrFlash::KeepProtectedAreas() {
  programming_[kPcrop1EndIndex] |= loaded_[kPcrop1EndIndex] & HW_OPTR_PCROP_RDP;
  const std::uint32_t mask = OptrAreaMask(device_, flashSize_);
  for (const auto &area : kAreaRegisters) {
    const std::uint32_t oldStart = loaded_[area[0]] & mask, oldEnd = loaded_[area[1]] & mask;
    const std::uint32_t newStart = programming_[area[0]] & mask, newEnd = programming_[area[1]] & mask;
    if (oldStart > oldEnd || (newStart <= newEnd && newStart <= oldStart && newEnd >= oldEnd)) continue;
    programming_[area[0]] = (programming_[area[0]] & ~mask) | oldStart;
    programming_[area[1]] = (programming_[area[1]] & ~mask) | oldEnd;
  }
}

std::vector<FlashController::OptionWord> OptrFlash::OptionWords() const {
  std::vector<OptionWord> words;
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    words.push_back({optionRegisters_[i].name, loaded_[i], options_[i]});
  }
  return words;
}

// The values go to the image slots as OPTSTRT programs them; the load then takes them as usual.
bool OptrFlash::SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
  if (options.empty()) return true;
  const std::vector<std::string> names = WordNames(optionRegisters_);
  programming_ = loaded_;
  StartOptionSetters setters;
  setters.rdp = [&](unsigned level) {
    programming_[kOptrIndex] = (programming_[kOptrIndex] & ~HW_OPTR_RDP_MASK) | kRdpOfLevel[level];
  };
  // Bank 1's first write-protected area: one run of pages from page 0.
  setters.protectAll = [&](std::uint32_t mask, std::string &why) {
    if (mask == 0) return true;
    const unsigned pages = unsigned(std::countr_one(mask));
    if (pages < 32 && (mask >> pages) != 0) {
      why = "option wrp must name the pages from page 0 on without a gap";
      return false;
    }
    const std::uint32_t field = (1u << device_.wrpPageBits) - 1;
    if (pages > Organisation().PagesPerBank() || pages - 1 > field) {
      why = "option wrp names a unit the device does not have";
      return false;
    }
    programming_[kWrp1aIndex] = (programming_[kWrp1aIndex] & ~(field | field << 16)) | (pages - 1) << 16;
    return true;
  };
  setters.rawNames = names;
  setters.raw = [&](std::size_t index, std::uint32_t value, std::string &) {
    programming_[index] = value;
    return true;
  };
  if (!ApplyStartOptions(options, setters, problem)) return false;
  const std::vector<std::uint32_t> asked = programming_;
  CommitOptions();
  LoadOptions();
  options_ = loaded_;
  return StartOptionsTaken(names, asked, loaded_, problem);
}

// The programming ended: each image slot holds its value and the complement.
void OptrFlash::CommitOptions() {
  optionBusy_ = false;
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    std::uint8_t *slot =
        optionRegisters_[i].imageAddress ? memories_.Bytes(optionRegisters_[i].imageAddress, 8) : nullptr;
    if (!slot) continue;
    StoreLe32(slot, programming_[i]);
    StoreLe32(slot + 4, ~programming_[i]);
  }
  options_ = programming_;
}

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
  std::uint64_t durationNs = durations_.massEraseNs;
  // The runs of pages to erase: first page and count.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  if (pageErase) {
    const bool bank2 = cr_ & HW_OPTR_CR_BKER;
    const std::uint32_t pnb = (cr_ & HW_OPTR_CR_PNB_MASK) >> HW_OPTR_CR_PNB_SHIFT;
    // A page number past the bank, or a second bank the organisation does not have, names nothing.
    if (pnb < pages && (!bank2 || o.dualBank)) runs.push_back({(bank2 ? pages : 0) + pnb, 1});
    durationNs = durations_.pageEraseNs;
  } else {
    if (cr_ & HW_OPTR_CR_MER1) runs.push_back({0, pages});
    if ((cr_ & HW_OPTR_CR_MER2) && o.dualBank) runs.push_back({pages, pages});
  }
  if (runs.empty()) {
    sr_ |= HW_OPTR_SR_PGSERR;
    return;
  }
  // One refused page refuses the whole erase. A bank or mass erase leaves the protected areas as
  // they are; a page erase may not touch them.
  bool refused = false;
  for (const auto &[first, count] : runs) {
    const Span span{first * o.pageSize, (first + count) * o.pageSize};
    if (pageErase) {
      refused = refused || Refused(span);
      continue;
    }
    refused = refused || ProtectionRefuses() || (!secondCoreControl_ && span.end > SecureStart());
    for (std::uint32_t page = first; page < first + count && !refused; ++page) refused = WriteProtected(page);
  }
  if (refused) {
    sr_ |= HW_OPTR_SR_WRPERR;
    return;
  }
  std::uint32_t flags = 0;
  for (const auto &[first, count] : runs) ErasePages(first, count, flags);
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
    EraseKeeping({page * pageSize, (page + 1) * pageSize}, ProtectedAreas(loaded_));
  }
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
  const std::int64_t offset = FlashOffsetOf(address, HW_OPTR_PROGRAM_UNIT);
  if (offset >= 0 && Refused({std::uint32_t(offset), std::uint32_t(offset) + HW_OPTR_PROGRAM_UNIT})) {
    sr_ |= HW_OPTR_SR_WRPERR;
    return;
  }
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
