#include "sim/board/hw_pecr_flash.h"

#include <algorithm>
#include <cstring>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/hw_optcr_layout.h"
#include "sim/board/start_options.h"

namespace sim {

namespace {

// What PECR stores: the operation bits and the interrupt enables (EOPIE 16, ERRIE 17); the lock
// bits come from the locks.
constexpr std::uint32_t kPecrStored = HW_PECR_PECR_PROG | HW_PECR_PECR_DATA | HW_PECR_PECR_FIX |
                                      HW_PECR_PECR_ERASE | HW_PECR_PECR_FPRG | 3u << 16;
constexpr std::uint32_t kSrClearable = HW_PECR_SR_EOP | HW_PECR_SR_ERRORS;
constexpr std::uint8_t kErased = 0x00;
constexpr std::uint8_t kRdpLevel0 = 0xAA;

std::uint32_t Paired(std::uint32_t low) { return (~low << 16) | (low & 0xFFFF); }

}  // namespace

PecrFlash::PecrFlash(const PecrDevice &device, BoardMemories &memories, BoardServices &services,
                     const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      device_(device),
      flashPort_(memories.BaseOf("flash"),
                 [this](std::uint32_t a, unsigned n, std::uint32_t v) { WriteProgramMemory(a, n, v); }),
      eepromPort_(memories.BaseOf("eeprom"),
                  [this](std::uint32_t a, unsigned n, std::uint32_t v) { WriteEeprom(a, n, v); }),
      optionPort_(memories.BaseOf("options"),
                  [this](std::uint32_t a, unsigned n, std::uint32_t v) { WriteOptionWord(a, n, v); }),
      optionPort2_(memories.BaseOf("options 2"),
                   [this](std::uint32_t a, unsigned n, std::uint32_t v) { WriteOptionWord(a, n, v); }),
      optionRegisters_(PecrOptionRegisters(device)),
      peLock_(HW_FLASH_PEKEY1, HW_FLASH_PEKEY2),
      programLock_(HW_FLASH_PRGKEY1, HW_FLASH_PRGKEY2),
      optionLock_(HW_FLASH_PE_OPTKEY1, HW_FLASH_PE_OPTKEY2) {
  if (const BoardMemories::Memory *eeprom = memories.Find("eeprom")) {
    eeprom_ = eeprom->data;
    eepromBase_ = eeprom->spec.base;
    eepromSize_ = eeprom->size;
  }
  Reset(ResetCause::kPowerOn);
}

std::map<std::string, MmioDevice *> PecrFlash::Ports() {
  std::map<std::string, MmioDevice *> ports{{"flash", &flashPort_}, {"eeprom", &eepromPort_}, {"options", &optionPort_}};
  if (memories_.Find("options 2")) ports["options 2"] = &optionPort2_;
  return ports;
}

void PecrFlash::Reset(ResetCause cause) {
  peLock_.Reset();
  programLock_.Reset();
  optionLock_.Reset();
  busy_.Clear();
  optionBusy_ = false;
  acr_ = pecr_ = sr_ = 0;
  halfPage_.clear();
  if (cause == ResetCause::kPowerOn || cause == ResetCause::kOptionReload || loaded_.empty()) LoadOptions();
}

// The lower halves of the register's two option words as they stand. A word whose upper half is
// not its complement gives 0 (for the read protection byte: level 1) and clears valid.
std::uint32_t PecrFlash::StoredValue(const PecrOptionRegister &reg, bool &valid) const {
  std::uint32_t value = 0;
  int half = 0;
  for (std::uint32_t address : {reg.lowWord, reg.highWord}) {
    const std::uint8_t *bytes = memories_.FactoryBytes(address, 4);
    const std::uint32_t word = bytes ? LoadLe32(bytes) : 0;
    if (!PecrOptionWordValid(word)) {
      valid = false;
    } else {
      value |= (word & 0xFFFF) << (16 * half);
    }
    ++half;
  }
  return value;
}

// Each option register takes its option words' value; one that is not valid raises OPTVERR. A load
// that takes level 1 back to 0 is the regression.
void PecrFlash::LoadOptions() {
  ProtectionChanged();
  const int before = loaded_.empty() ? 0 : ProtectionLevel();
  loaded_.clear();
  for (const PecrOptionRegister &reg : optionRegisters_) {
    bool valid = true;
    loaded_.push_back(StoredValue(reg, valid));
    if (!valid) sr_ |= HW_PECR_SR_OPTVERR;
  }
  if (before == 1 && ProtectionLevel() == 0) Regress();
}

// What the next load takes is what the option words hold now.
std::vector<FlashController::OptionWord> PecrFlash::OptionWords() const {
  std::vector<OptionWord> words;
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    bool valid = true;
    words.push_back({optionRegisters_[i].name, loaded_[i], StoredValue(optionRegisters_[i], valid)});
  }
  return words;
}

// The values go to the option words with their complements, as a store programs them; the load
// then takes them as usual.
bool PecrFlash::SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
  if (options.empty()) return true;
  const std::vector<std::string> names = WordNames(optionRegisters_);
  std::vector<std::uint32_t> values = loaded_;
  StartOptionSetters setters;
  setters.rdp = [&](unsigned level) { values[0] = (values[0] & ~0xFFu) | kRdpOfLevel[level]; };
  // Unit n is WRPROT1 bit n, a group of pages; 1 protects.
  setters.wrpUnits = flashSize_ / (device_.pageSize * device_.pagesPerWrpBit);
  setters.protect = [&](unsigned unit) { values[1] |= 1u << unit; };
  setters.rawNames = names;
  setters.raw = [&](std::size_t index, std::uint32_t value, std::string &) {
    values[index] = value;
    return true;
  };
  if (!ApplyStartOptions(options, setters, problem)) return false;
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    int half = 0;
    for (std::uint32_t address : {optionRegisters_[i].lowWord, optionRegisters_[i].highWord}) {
      if (std::uint8_t *bytes = address ? memories_.Bytes(address, 4) : nullptr) {
        StoreLe32(bytes, Paired(values[i] >> (16 * half)));
      }
      ++half;
    }
  }
  // The first load of this board: no regression from what was loaded before.
  loaded_.clear();
  LoadOptions();
  return StartOptionsTaken(names, values, loaded_, problem);
}

// The regression erases program memory and data EEPROM once the reload's reset is over, with BSY
// set meanwhile: the program reconnects at once and waits for it. Proprietary sectors kept by
// the new options survive; asking for WPRMOD 0 frees and erases them too.
void PecrFlash::Regress() {
  const std::uint32_t group = device_.pageSize * device_.pagesPerWrpBit;
  for (std::uint32_t offset = 0; flash_ && offset < flashSize_; offset += group) {
    if (Proprietary() && !WrpBit(flashBase_ + offset)) continue;
    std::memset(flash_ + offset, kErased, std::min(group, flashSize_ - offset));
  }
  Changed(flashBase_, flashBase_ + flashSize_);
  if (eeprom_) std::memset(eeprom_, kErased, eepromSize_);
  Changed(eepromBase_, eepromBase_ + eepromSize_);
  busy_.Start(services_.NowNs(), durations_.pecrRegressionNs, 0, FlashOperation::kOption);
}

// ---- Busy state ----

void PecrFlash::Complete(std::uint32_t flags) {
  if (optionBusy_) {
    optionBusy_ = false;
    if (std::uint8_t *bytes = memories_.Bytes(optionAddress_, 4)) StoreLe32(bytes, optionWord_);
  }
  sr_ |= flags != 0 ? flags : HW_PECR_SR_EOP;
}

// ---- Protection ----

int PecrFlash::ProtectionLevel() const { return ProtectionLevelOfRdp(std::uint8_t(loaded_[0])); }

bool PecrFlash::Proprietary() const { return device_.wprmod && (loaded_[0] & HW_PECR_OPTR_WPRMOD); }

// The loaded WRPROT bit of the pages holding address (program memory).
bool PecrFlash::WrpBit(std::uint32_t address) const {
  const std::uint32_t bit = (address - flashBase_) / device_.pageSize / device_.pagesPerWrpBit;
  const std::size_t index = 1 + bit / 32;  // WRPROT1 follows OPTR
  return index < loaded_.size() && (loaded_[index] >> (bit % 32) & 1u);
}

// Pages a set bit write-protects, or, under WPRMOD, a cleared bit makes proprietary.
bool PecrFlash::Protected(std::uint32_t address) const { return Proprietary() ? !WrpBit(address) : WrpBit(address); }

bool PecrFlash::InEeprom(std::uint32_t address, unsigned size) const {
  return eepromSize_ != 0 && address >= eepromBase_ && std::uint64_t(address - eepromBase_) + size <= eepromSize_;
}

bool PecrFlash::ReadBlocked(std::uint32_t address, unsigned size) const {
  const std::int64_t offset = FlashOffsetOf(address, size);
  if (offset < 0) return InEeprom(address, size) && ProtectionRefuses();
  if (ProtectionRefuses()) return true;
  if (!Proprietary()) return false;
  const std::uint32_t first = flashBase_ + std::uint32_t(offset);
  return !WrpBit(first) || !WrpBit(first + size - 1);
}

// ---- Option words ----

// Which half of which option register the word at address fills.
int PecrFlash::OptionHalf(std::uint32_t address) const {
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    if (optionRegisters_[i].lowWord == address) return int(2 * i);
    if (optionRegisters_[i].highWord == address) return int(2 * i + 1);
  }
  return -1;
}

// A 32-bit store programs the word, which reads the new value once BSY clears; a store while BSY
// is dropped. At level 1 only the read protection word takes a store. Under WPRMOD proprietary
// sectors only grow, and WPRMOD stays, unless the store is the regression's.
void PecrFlash::WriteOptionWord(std::uint32_t address, unsigned size, std::uint32_t value) {
  Update();
  if (busy_.Active()) return;
  if (peLock_.Locked() || optionLock_.Locked()) {
    sr_ |= HW_PECR_SR_WRPERR;
    return;
  }
  if (size != 4 || address % 4 != 0) {
    sr_ |= HW_PECR_SR_SIZERR;
    return;
  }
  const int level = ProtectionLevel();
  if (level == 2 || (level == 1 && address != HW_PECR_OPTION_RDP)) {
    sr_ |= HW_PECR_SR_WRPERR;
    return;
  }
  const int half = OptionHalf(address);
  if (Proprietary() && half >= 0) {
    const bool regression = level == 1 && std::uint8_t(value) == kRdpLevel0;
    const std::uint32_t loadedHalf = (loaded_[std::size_t(half / 2)] >> (16 * (half % 2))) & 0xFFFF;
    std::uint32_t low = value & 0xFFFF;
    if (half == 0 && !regression) low |= HW_PECR_OPTR_WPRMOD;
    if (half >= 2) low &= loadedHalf;
    if (low != (value & 0xFFFF)) value = Paired(low);
  }
  optionAddress_ = address;
  optionWord_ = value;
  optionBusy_ = true;
  busy_.Start(services_.NowNs(), durations_.pecrOptionWordNs, 0, FlashOperation::kOption);
}

// ---- Registers ----

// The PECR lock opens first; the program-memory and option locks only behind it, and their keys
// are ignored until then.
bool PecrFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  const std::uint32_t reg = offset & ~3u;
  const unsigned keySize = offset == reg ? size : 0;
  if (reg == HW_PECR_PEKEYR) return !peLock_.Write(value, keySize);
  if (peLock_.Locked()) return false;
  if (reg == HW_PECR_PRGKEYR) return !programLock_.Write(value, keySize);
  if (reg == HW_PECR_OPTKEYR) return !optionLock_.Write(value, keySize);
  return false;
}

std::uint32_t PecrFlash::ReadRegister(std::uint32_t offset, Initiator) {
  Update();
  switch (offset) {
    case HW_PECR_ACR: return acr_;
    case HW_PECR_PECR:
      return pecr_ | (peLock_.Locked() ? HW_PECR_PECR_PELOCK : 0) |
             (programLock_.Locked() ? HW_PECR_PECR_PRGLOCK : 0) | (optionLock_.Locked() ? HW_PECR_PECR_OPTLOCK : 0);
    case HW_PECR_SR: return sr_ | (busy_.ShowBusy() ? HW_PECR_SR_BSY : 0);
    default: break;
  }
  for (std::size_t i = 0; i < optionRegisters_.size(); ++i) {
    if (optionRegisters_[i].offset == offset) return loaded_[i];
  }
  return 0;
}

void PecrFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  switch (offset) {
    case HW_PECR_ACR: acr_ = Merge(acr_, value, lanes); return;
    case HW_PECR_SR: sr_ &= ~(value & lanes & kSrClearable); return;
    case HW_PECR_PECR:
      if (!peLock_.Locked() && WaitForOperation()) WriteControl(Merge(pecr_, value, lanes));
      return;
    default: return;  // keys are taken by RefusesWrite; the option registers are read-only
  }
}

// Setting PELOCK closes all three locks; PRGLOCK and OPTLOCK close their own. OBL_LAUNCH, with
// the option lock open, has the board reset to load the options; it reads 0.
void PecrFlash::WriteControl(std::uint32_t value) {
  const std::uint32_t stored = value & kPecrStored;
  if (stored != pecr_) halfPage_.clear();  // the mode changed under a half page
  pecr_ = stored;
  if (value & (HW_PECR_PECR_PELOCK | HW_PECR_PECR_PRGLOCK)) programLock_.Lock();
  if (value & (HW_PECR_PECR_PELOCK | HW_PECR_PECR_OPTLOCK)) optionLock_.Lock();
  if (value & HW_PECR_PECR_PELOCK) peLock_.Lock();
  if (peLock_.Locked()) pecr_ = 0;
  if ((value & HW_PECR_PECR_OBL_LAUNCH) && !optionLock_.Locked()) services_.RequestOptionReload();
}

// A store into locked memory is refused with WRPERR, one with an error flag pending is dropped
// (the group has no sequence error), and program memory takes words only (SIZERR).
bool PecrFlash::Accepts(bool locked, unsigned size, bool wordsOnly) {
  if (!WaitForOperation()) return false;
  if (locked) {
    sr_ |= HW_PECR_SR_WRPERR;
    return false;
  }
  if (sr_ & HW_PECR_SR_ERRORS & ~HW_PECR_SR_OPTVERR) return false;
  if (wordsOnly && size != 4) {
    halfPage_.clear();
    sr_ |= HW_PECR_SR_SIZERR;
    return false;
  }
  return true;
}

// ---- Program memory ----

void PecrFlash::WriteProgramMemory(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!Accepts(peLock_.Locked() || programLock_.Locked(), size, true)) return;
  const std::uint32_t mode = pecr_ & (HW_PECR_PECR_PROG | HW_PECR_PECR_ERASE | HW_PECR_PECR_FPRG);
  if (mode == (HW_PECR_PECR_PROG | HW_PECR_PECR_ERASE)) {
    ErasePage(address);
  } else if (mode == (HW_PECR_PECR_PROG | HW_PECR_PECR_FPRG)) {
    LatchHalfPage(address, value);
  } else if ((mode & (HW_PECR_PECR_ERASE | HW_PECR_PECR_FPRG)) == 0) {
    const std::uint32_t flags = ProgramWords(address, &value, 1);
    busy_.Start(services_.NowNs(), durations_.programNs, flags, FlashOperation::kProgram);
  } else {
    sr_ |= HW_PECR_SR_PGAERR;  // ERASE or FPRG without PROG: no operation of program memory
  }
}

void PecrFlash::ErasePage(std::uint32_t address) {
  const std::uint32_t offset = (address - flashBase_) / device_.pageSize * device_.pageSize;
  std::uint32_t flags = 0;
  if (ProtectionRefuses() || Protected(address)) {
    flags = HW_PECR_SR_WRPERR;
  } else if (faults_.EraseFails(offset / device_.pageSize)) {
    flags = HW_PECR_SR_PGAERR;
  } else {
    std::memset(flash_ + offset, kErased, device_.pageSize);
    Changed(flashBase_ + offset, flashBase_ + offset + device_.pageSize);
  }
  busy_.Start(services_.NowNs(), durations_.pageEraseNs, flags, FlashOperation::kErase);
}

// A half page is written word by word from its start, in order; its last word programs it.
void PecrFlash::LatchHalfPage(std::uint32_t address, std::uint32_t value) {
  const std::uint32_t halfPage = device_.pageSize / 2;
  const std::uint32_t expected = halfPage_.empty() ? address : halfPageAddress_ + 4 * std::uint32_t(halfPage_.size());
  if ((halfPage_.empty() && (address - flashBase_) % halfPage != 0) || address != expected) {
    halfPage_.clear();
    sr_ |= HW_PECR_SR_PGAERR;
    return;
  }
  if (halfPage_.empty()) halfPageAddress_ = address;
  halfPage_.push_back(value);
  if (4 * halfPage_.size() < halfPage) return;
  const std::uint32_t flags = ProgramWords(halfPageAddress_, halfPage_.data(), std::uint32_t(halfPage_.size()));
  halfPage_.clear();
  busy_.Start(services_.NowNs(), durations_.programNs, flags, FlashOperation::kProgram);
}

// Programs erased words. The result is the error flag when the words are protected, not all
// erased (NOTZEROERR) or fail by a fault, and then nothing changes; 0 when they programmed.
std::uint32_t PecrFlash::ProgramWords(std::uint32_t address, const std::uint32_t *words, std::uint32_t count) {
  std::uint8_t *cells = memories_.Bytes(address, 4 * count);
  if (!cells) return 0;
  if (ProtectionRefuses() || Protected(address)) return HW_PECR_SR_WRPERR;
  for (std::uint32_t i = 0; i < 4 * count; ++i) {
    if (cells[i] != kErased) return HW_PECR_SR_NOTZEROERR;
  }
  if (faults_.ProgramFails(address, 4 * count)) return HW_PECR_SR_PGAERR;
  for (std::uint32_t i = 0; i < 4 * count; ++i) {
    const std::uint8_t asked = std::uint8_t(words[i / 4] >> (8 * (i % 4)));
    // A weak cell takes bit 0 the other way round.
    cells[i] = faults_.WeakCell(address + i) ? std::uint8_t(asked ^ 0x01) : asked;
  }
  Changed(address, address + 4 * count);
  return 0;
}

// ---- Data EEPROM ----

// Bytes, half-words and words, each erased on its own before it is written (FIX or not); with
// ERASE and DATA the store erases them.
void PecrFlash::WriteEeprom(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!Accepts(peLock_.Locked(), size, false)) return;
  std::uint8_t *cells = memories_.Bytes(address, size);
  if (!cells) return;
  if ((pecr_ & HW_PECR_PECR_ERASE) && (pecr_ & HW_PECR_PECR_DATA)) value = 0;
  std::uint32_t flags = 0;
  if (ProtectionRefuses()) {
    flags = HW_PECR_SR_WRPERR;
  } else if (faults_.ProgramFails(address, size)) {
    flags = HW_PECR_SR_PGAERR;
  } else {
    for (unsigned i = 0; i < size; ++i) {
      const std::uint8_t asked = std::uint8_t(value >> (8 * i));
      cells[i] = faults_.WeakCell(address + i) ? std::uint8_t(asked ^ 0x01) : asked;
    }
    Changed(address, address + size);
  }
  busy_.Start(services_.NowNs(), durations_.programNs, flags, FlashOperation::kProgram);
}

}  // namespace sim
