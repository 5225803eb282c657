#include "sim/board/hw_halfword_flash.h"

#include <cstring>

#include "common/hw_flash.h"

namespace sim {

namespace {

constexpr std::uint32_t kOperations = HW_HALFWORD_CR_PG | HW_HALFWORD_CR_PER | HW_HALFWORD_CR_MER |
                                      HW_HALFWORD_CR_OPTPG | HW_HALFWORD_CR_OPTER;
constexpr std::uint32_t kErrie = 1u << 10, kEopie = 1u << 12;
constexpr std::uint32_t kCrStored = kOperations | kErrie | kEopie;
constexpr std::uint32_t kSrClearable = HW_HALFWORD_SR_EOP | HW_HALFWORD_SR_ERRORS;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint16_t kErasedHalf = 0xFFFF;

}  // namespace

HalfWordFlash::HalfWordFlash(const HalfWordDevice &device, BoardMemories &memories, BoardServices &services,
                             const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      device_(device),
      flashPort_(memories.BaseOf("flash"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      flashLock_(HW_FLASH_KEY1, HW_FLASH_KEY2),
      optionLock_(HW_FLASH_KEY1, HW_FLASH_KEY2) {
  Reset();
}

std::map<std::uint32_t, MmioDevice *> HalfWordFlash::OtherRegisters() {
  if (device_.enableAddress == 0) return {};
  return {{device_.enableAddress, &enable_}};
}

void HalfWordFlash::Reset() {
  flashLock_.Reset();
  optionLock_.Reset();
  busy_.Clear();
  acr_ = sr_ = cr_ = ar_ = 0;
  erasing_ = false;
  enable_.on = false;
  LoadOptions();
}

// OBR and WRPR from the option half-words as memory holds them.
void HalfWordFlash::LoadOptions() {
  std::uint16_t options[8];
  const std::uint8_t *bytes = memories_.Bytes(device_.optionBase, sizeof options);
  for (int i = 0; i < 8; ++i) options[i] = bytes ? std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8) : kErasedHalf;
  obr_ = HalfWordObrOf(device_, options);
  wrpr_ = HalfWordWrprOf(options);
}

// ---- Busy state ----

void HalfWordFlash::Complete(std::uint32_t flags) {
  sr_ |= flags != 0 ? flags : HW_HALFWORD_SR_EOP;
  erasing_ = false;
}

// ---- Registers ----

bool HalfWordFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  if (!Enabled()) return false;
  if ((offset & ~3u) == HW_HALFWORD_KEYR) return !flashLock_.Write(value, offset == HW_HALFWORD_KEYR ? size : 0);
  // The option keys (the flash pair again) count only behind an open flash lock.
  if ((offset & ~3u) == HW_HALFWORD_OPTKEYR && !flashLock_.Locked()) {
    return !optionLock_.Write(value, offset == HW_HALFWORD_OPTKEYR ? size : 0);
  }
  return false;
}

std::uint32_t HalfWordFlash::ReadRegister(std::uint32_t offset, Initiator) {
  if (!Enabled()) return 0;
  Update();
  switch (offset) {
    case HW_HALFWORD_ACR: return acr_;
    case HW_HALFWORD_SR: return sr_ | (busy_.ShowBusy() ? HW_HALFWORD_SR_BSY : 0);
    case HW_HALFWORD_CR:
      return cr_ | (erasing_ && busy_.Active() ? HW_HALFWORD_CR_STRT : 0) |
             (flashLock_.Locked() ? HW_HALFWORD_CR_LOCK : 0) | (optionLock_.Locked() ? 0 : HW_HALFWORD_CR_OPTWRE);
    case HW_HALFWORD_AR: return ar_;
    case HW_HALFWORD_OBR: return obr_;
    case HW_HALFWORD_WRPR: return wrpr_;
    default: return 0;
  }
}

void HalfWordFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  if (!Enabled()) return;
  Update();
  switch (offset) {
    case HW_HALFWORD_ACR: acr_ = Merge(acr_, value, lanes); return;
    case HW_HALFWORD_SR: sr_ &= ~(value & lanes & kSrClearable); return;
    case HW_HALFWORD_CR:
      if (!flashLock_.Locked() && WaitForOperation()) {
        WriteControl(Merge(cr_ | (optionLock_.Locked() ? 0 : HW_HALFWORD_CR_OPTWRE), value, lanes));
      }
      return;
    case HW_HALFWORD_AR:
      if (!flashLock_.Locked() && WaitForOperation()) ar_ = Merge(ar_, value, lanes);
      return;
    default: return;  // keys are taken by RefusesWrite; OBR and WRPR are read-only
  }
}

void HalfWordFlash::WriteControl(std::uint32_t value) {
  cr_ = value & kCrStored;
  if ((value & HW_HALFWORD_CR_OPTWRE) == 0 || (value & HW_HALFWORD_CR_LOCK)) optionLock_.Lock();
  if (value & HW_HALFWORD_CR_LOCK) flashLock_.Lock();
  if ((value & HW_HALFWORD_CR_STRT) && !flashLock_.Locked()) Start();
  // OBL_LAUNCH, the option reload, is not modelled yet.
}

// ---- Erase ----

void HalfWordFlash::Start() {
  if (sr_ & HW_HALFWORD_SR_ERRORS) {
    sr_ |= HW_HALFWORD_SR_PGERR;  // a start with an error pending is refused
    return;
  }
  const std::uint32_t operation = cr_ & kOperations;
  std::uint32_t flags = 0;
  std::uint64_t durationNs = 0;
  if (operation == HW_HALFWORD_CR_PER) {
    if (ar_ < flashBase_ || ar_ - flashBase_ >= flashSize_) {
      sr_ |= HW_HALFWORD_SR_PGERR;  // the address names no page
      return;
    }
    ErasePages((ar_ - flashBase_) / device_.pageSize, 1, flags);
    durationNs = durations_.pageEraseNs;
  } else if (operation == HW_HALFWORD_CR_MER) {
    ErasePages(0, flashSize_ / device_.pageSize, flags);
    durationNs = durations_.massEraseNs;
  } else if (operation == HW_HALFWORD_CR_OPTER || operation == 0) {
    return;  // the option erase comes with option programming; nothing to start
  } else {
    sr_ |= HW_HALFWORD_SR_PGERR;  // program and erase, or page and mass erase, at once
    return;
  }
  erasing_ = true;
  busy_.Start(services_.NowNs(), durationNs, flags);
}

// Erases count pages from firstPage, leaving the pages a fault makes fail (they raise PGERR).
void HalfWordFlash::ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags) {
  const std::uint32_t pageSize = device_.pageSize;
  for (std::uint32_t page = firstPage; page < firstPage + count; ++page) {
    if (faults_.EraseFails(page)) {
      flags |= HW_HALFWORD_SR_PGERR;
      continue;
    }
    std::memset(flash_ + page * pageSize, kErased, pageSize);
  }
  Changed(flashBase_ + firstPage * pageSize, flashBase_ + (firstPage + count) * pageSize);
}

// ---- Program ----

// One half-word store with PG programs one half-word. It must read erased, unless it is
// programmed to 0x0000; otherwise PGERR and it keeps what it held.
void HalfWordFlash::Program(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!Enabled() || !WaitForOperation()) return;
  const bool programming = !flashLock_.Locked() && (cr_ & kOperations) == HW_HALFWORD_CR_PG;
  if (!programming || (sr_ & HW_HALFWORD_SR_ERRORS) || size != HW_HALFWORD_PROGRAM_UNIT) {
    sr_ |= HW_HALFWORD_SR_PGERR;
    return;
  }
  std::uint8_t *cells = memories_.Bytes(address, HW_HALFWORD_PROGRAM_UNIT);
  if (!cells) return;
  const std::uint16_t asked = std::uint16_t(value);
  const std::uint16_t held = std::uint16_t(cells[0] | cells[1] << 8);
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
  busy_.Start(services_.NowNs(), durations_.programNs, flags);
}

}  // namespace sim
