/*
 * Models a flash controller on board time: register writes and stores through the flash and OTP
 * ports are checked against key locks, pending errors and protection, then change the host bytes
 * of the board memories. Erase and program change the cells at once, while their end flags are
 * handed to busy_ and reach SR through Complete. Option values move from options_ (as written) to
 * programming_ (snapshot at OPTSTRT), then into the image half-words and back as loaded_. Sector
 * layout and protection follow loaded_, so a written option has no effect before CommitOptions or
 * a reset.
 */
#include "sim/board/hw_optcr_flash.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/start_options.h"

namespace sim {

namespace {

// Register offsets from the controller's base, the form in which the register methods below
// receive them.
constexpr std::uint32_t kAcr = HW_OPTCR_ACR - HW_OPTCR_FLASH_BASE;
constexpr std::uint32_t kKeyr = HW_OPTCR_KEYR - HW_OPTCR_FLASH_BASE;
constexpr std::uint32_t kOptkeyr = HW_OPTCR_OPTKEYR - HW_OPTCR_FLASH_BASE;
constexpr std::uint32_t kSr = HW_OPTCR_SR - HW_OPTCR_FLASH_BASE;
constexpr std::uint32_t kCr = HW_OPTCR_CR - HW_OPTCR_FLASH_BASE;
constexpr std::uint32_t kOptcr = HW_OPTCR_OPTCR - HW_OPTCR_FLASH_BASE;

constexpr std::uint32_t kEopie = 1u << 24, kErrie = 1u << 25;
// STRT and LOCK are left out because ReadRegister derives them from erasing_ and flashLock_;
// storing them would leave stale copies in cr_.
constexpr std::uint32_t kCrStored = HW_OPTCR_CR_PG | HW_OPTCR_CR_SER | HW_OPTCR_CR_MER | HW_OPTCR_CR_SNB_MASK |
                                    HW_OPTCR_CR_PSIZE_MASK | HW_OPTCR_CR_MER1 | kEopie | kErrie;
constexpr std::uint32_t kSrClearable = HW_OPTCR_SR_EOP | HW_OPTCR_SR_ERRORS;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint32_t kSprmod = 1u << 31;
// Bits 27:16, the twelve nWRP bits, at the same place in OPTCR and OPTCR1.
constexpr std::uint32_t kNwrp = 0x0FFF0000;
constexpr std::uint32_t kRdpShift = 8;
constexpr std::uint8_t kRdpLevel0 = 0xAA;

// The lowest supply each program width allows: x8 any, x16 above 2.1 V, x32 above 2.7 V; x64
// needs an external programming voltage the boards do not have.
constexpr double kX16Volts = 2.1, kX32Volts = 2.7;

}  // namespace

// Both ports lead to Program, which tells flash from OTP by address. The callbacks capture this,
// so the object must stay where it was built, and device is kept by reference and must outlive it.
OptcrFlash::OptcrFlash(const OptcrDevice &device, BoardMemories &memories, BoardServices &services,
                       const FlashDurations &durations)
    : FlashControllerBase(memories, services, durations),
      device_(device),
      flashPort_(memories.BaseOf("flash"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      otpPort_(memories.BaseOf("otp"), [this](std::uint32_t a, unsigned n, std::uint32_t v) { Program(a, n, v); }),
      flashLock_(HW_FLASH_KEY1, HW_FLASH_KEY2),
      optionLock_(HW_FLASH_OPTKEY1, HW_FLASH_OPTKEY2) {
  Reset(ResetCause::kPowerOn);
}

// The cause makes no difference: options are reloaded from the images each time. Values written
// without OPTSTRT are lost, and so is an option programming still running, since clearing busy_
// and optionBusy_ means programming_ is never committed. A regression's flash erase has already
// happened by then and stays.
void OptcrFlash::Reset(ResetCause) {
  flashLock_.Reset();
  optionLock_.Reset();
  busy_.Clear();
  acr_ = sr_ = cr_ = 0;
  erasing_ = false;
  optionBusy_ = false;
  // Runs over three registers whatever the device has; one without an option field loads as 0.
  for (int reg = 0; reg < 3; ++reg) loaded_[reg] = options_[reg] = ImageValue(reg);
  ProtectionChanged();
}

// The sectors of the organisation in force.
std::vector<FlashSector> OptcrFlash::Sectors() const { return OptcrSectors(device_, flashSize_, loaded_[0]); }

// An option register as its image half-words hold it; bits 1:0 of OPTCR are not kept.
std::uint32_t OptcrFlash::ImageValue(int reg) const {
  std::uint32_t value = 0;
  for (const OptionField &field : device_.optionFields) {
    if (field.reg != reg) continue;
    const std::uint8_t *bytes = memories_.Bytes(field.address, 2);
    // A half-word whose image the board does not hold counts as erased. A field with shift 16 and
    // half 0x0FFF adds 0x0FFF0000 to the value.
    const std::uint32_t half = bytes ? LoadLe16(bytes) : 0xFFFF;
    value |= half << field.shift;
  }
  return reg == 0 ? value & ~(HW_OPTCR_OPTCR_OPTLOCK | HW_OPTCR_OPTCR_OPTSTRT) : value;
}

// ---- Busy state ----

void OptcrFlash::Complete(std::uint32_t flags) {
  // Runs when the busy time is over. EOP is set for an erase or program that collected no error
  // flags; otherwise those flags appear instead of it.
  erasing_ = false;
  if (optionBusy_) {
    CommitOptions();  // option programming ends without EOP: its end is BSY clearing
    sr_ |= flags;
    return;
  }
  sr_ |= flags != 0 ? flags : HW_OPTCR_SR_EOP;
}

// ---- Protection ----

int OptcrFlash::ProtectionLevel() const { return ProtectionLevelOfRdp(std::uint8_t(loaded_[0] >> kRdpShift)); }

// Asks loaded_, so a newly written SPRMOD has no effect until it is committed.
bool OptcrFlash::Proprietary() const { return device_.sprmod && (loaded_[0] & kSprmod); }

// The sector's nWRP bit as loaded.
bool OptcrFlash::SectorBit(const std::vector<FlashSector> &sectors, std::size_t index) const {
  // The index is the place in address order, which differs from sector.number when two banks have
  // fewer than 12 sectors each.
  const WrpBit bit = OptcrWrpBit(device_, sectors[index], index, OptcrDualBank(device_, flashSize_, loaded_[0]));
  return (loaded_[bit.reg] >> bit.bit) & 1u;
}

// A sector that its bit write-protects (0), or makes proprietary (1 under SPRMOD).
bool OptcrFlash::SectorRefused(const std::vector<FlashSector> &sectors, std::size_t index) const {
  return Proprietary() ? SectorBit(sectors, index) : !SectorBit(sectors, index);
}

// With the protection level refusing, a read touching the flash is blocked wherever it falls;
// otherwise just reads that overlap a proprietary sector are. Addresses outside the flash give a
// negative offset and are never blocked here.
bool OptcrFlash::ReadBlocked(std::uint32_t address, unsigned size) const {
  // Every read of the bus asks: the common case, nothing protected, answers at once.
  const bool refuses = ProtectionRefuses();
  if (!refuses && !Proprietary()) return false;
  const std::int64_t offset = FlashOffsetOf(address, size);
  if (offset < 0) return false;
  if (refuses) return true;
  const std::vector<FlashSector> sectors = Sectors();
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    // Half-open ranges: a 4-byte read at offset 0x3FFE touches both a first sector ending at
    // 0x4000 and the one after it. The sums are 64-bit so that they cannot wrap.
    const bool overlaps = std::uint64_t(offset) < sectors[i].offset + std::uint64_t(sectors[i].size) &&
                          std::uint64_t(offset) + size > sectors[i].offset;
    if (overlaps && SectorBit(sectors, i)) return true;
  }
  return false;
}

// ---- Options ----

constexpr const char *kOptionNames[3] = {"OPTCR", "OPTCR1", "OPTCR2"};

std::vector<FlashController::OptionWord> OptcrFlash::OptionWords() const {
  std::vector<OptionWord> words;
  for (int reg = 0; reg < device_.optionRegisters; ++reg) {
    words.push_back({kOptionNames[reg], loaded_[reg], options_[reg]});
  }
  return words;
}

// Builds the values in programming_ and commits them without busy time. Each failure returns
// before CommitOptions, so the images and the options in force stay as they were.
bool OptcrFlash::SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
  if (options.empty()) return true;
  ParsedStartOptions start;
  if (!ParseStartOptions(options, {std::begin(kOptionNames), std::begin(kOptionNames) + device_.optionRegisters}, start,
                         problem)) {
    return false;
  }
  // Starting from the images keeps the fields that no option names.
  for (int reg = 0; reg < 3; ++reg) programming_[reg] = ImageValue(reg);
  if (start.rdp) programming_[0] = (programming_[0] & ~(0xFFu << kRdpShift)) | std::uint32_t{*start.rdp} << kRdpShift;
  if (start.wrp) {
    // Unit n is sector n's bit (a pair of sectors in two banks on some devices); 0 protects.
    const unsigned units = device_.wrp == OptcrWrp::kSecondBank ? 24 : 12;
    // Bits past the last unit are an error: with 12 units, a mask of 0x1000 shifted right by 12
    // leaves 1 and is refused.
    if (units < 32 && (*start.wrp >> units) != 0) {
      problem = "option wrp names a unit the device does not have";
      return false;
    }
    for (unsigned n = 0; n < units; ++n) {
      // Units 0 to 11 clear OPTCR bits 16 to 27, later ones the same bits of OPTCR1: unit 13
      // clears bit 17 of OPTCR1.
      if ((*start.wrp >> n) & 1u) programming_[n < 12 ? 0 : 1] &= ~(1u << (16 + n % 12));
    }
  }
  // Raw register values come last and replace the whole word, including what rdp and wrp put
  // there.
  for (const auto &[reg, value] : start.raw) programming_[reg] = value;
  CommitOptions();
  return true;
}

// OPTSTRT: the values written go to the option images. Raising the level, or any change at level
// 0, takes the option programming time; lowering level 1 to 0 mass-erases the flash first. Outside
// that regression, proprietary sectors and SPRMOD stay as they are.
void OptcrFlash::StartOptions() {
  // A pending error refuses the start and adds PGSERR; software has to clear SR first.
  if (sr_ & HW_OPTCR_SR_ERRORS) {
    sr_ |= HW_OPTCR_SR_PGSERR;
    return;
  }
  // A snapshot, so that the adjustments below change what is stored and not what the registers
  // read meanwhile.
  std::copy(std::begin(options_), std::end(options_), std::begin(programming_));
  // The current level comes from loaded_, the new one from the value about to be programmed.
  const bool regression =
      ProtectionLevel() == 1 && std::uint8_t(programming_[0] >> kRdpShift) == kRdpLevel0;
  std::uint64_t durationNs = durations_.optionProgramNs;
  if (regression) {
    // The flash is wiped here, while level 1 is still in force; level 0 follows at CommitOptions,
    // when the busy time ends.
    if (flash_) std::memset(flash_, kErased, flashSize_);
    Changed(flashBase_, flashBase_ + flashSize_);
    durationNs = durations_.optionRegressionNs;
  } else if (Proprietary()) {
    // Under SPRMOD a set nWRP bit means proprietary, so OR-ing in the loaded bits lets sectors be
    // added but not dropped.
    programming_[0] |= kSprmod | (loaded_[0] & kNwrp);
    programming_[1] |= loaded_[1] & kNwrp;
  }
  optionBusy_ = true;
  busy_.Start(services_.NowNs(), durationNs, 0, FlashOperation::kOption);
}

// The programming ended: the images hold the new values and they are in force.
void OptcrFlash::CommitOptions() {
  // Shared by the end of OPTSTRT and by SetStartOptions; programming_ must be filled beforehand.
  optionBusy_ = false;
  for (const OptionField &field : device_.optionFields) {
    std::uint8_t *bytes = memories_.Bytes(field.address, 2);
    // Each field takes its own 16 bits: an OPTCR of 0x0FFFAAED stores 0xAAEC through shift 0, with
    // bits 1:0 cleared, and 0x0FFF through shift 16.
    std::uint32_t half = programming_[field.reg] >> field.shift;
    if (field.reg == 0 && field.shift == 0) half &= ~(HW_OPTCR_OPTCR_OPTLOCK | HW_OPTCR_OPTCR_OPTSTRT);
    if (bytes) StoreLe16(bytes, std::uint16_t(half));
  }
  // Reading back from the images, instead of copying programming_, drops bits that no image
  // half-word holds.
  for (int reg = 0; reg < 3; ++reg) loaded_[reg] = options_[reg] = ImageValue(reg);
}

// ---- Registers ----

// The option register at offset (0 OPTCR, 1 OPTCR1, 2 OPTCR2), -1 where the device has none.
int OptcrFlash::OptionRegister(std::uint32_t offset) const {
  // Testing for a smaller offset first keeps the unsigned subtraction from wrapping.
  if (offset < kOptcr || (offset - kOptcr) / 4 >= std::uint32_t(device_.optionRegisters)) return -1;
  return int(offset - kOptcr) / 4;
}

// Key writes are consumed here, before WriteRegister. An access inside the word but not at its
// start is passed to the lock with size 0, which marks it as no proper key write.
bool OptcrFlash::RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) {
  if ((offset & ~3u) == kKeyr) return !flashLock_.Write(value, offset == kKeyr ? size : 0);
  if ((offset & ~3u) == kOptkeyr) return !optionLock_.Write(value, offset == kOptkeyr ? size : 0);
  return false;
}

std::uint32_t OptcrFlash::ReadRegister(std::uint32_t offset, Initiator) {
  // Brings the busy state up to board time first, so that an operation already over shows its
  // flags in this read.
  Update();
  switch (offset) {
    case kAcr: return acr_;
    // BSY, like STRT, LOCK, OPTLOCK and OPTSTRT below, is worked out at each read and not stored.
    case kSr: return sr_ | (busy_.ShowBusy() ? HW_OPTCR_SR_BSY : 0);
    case kCr:
      return cr_ | (erasing_ && busy_.Active() ? HW_OPTCR_CR_STRT : 0) |
             (flashLock_.Locked() ? HW_OPTCR_CR_LOCK : 0);
    default: break;
  }
  const int reg = OptionRegister(offset);
  if (reg < 0) return 0;
  if (reg == 0) {
    return options_[0] | (optionLock_.Locked() ? HW_OPTCR_OPTCR_OPTLOCK : 0) |
           (optionBusy_ && busy_.Active() ? HW_OPTCR_OPTCR_OPTSTRT : 0);
  }
  return options_[reg];
}

void OptcrFlash::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  Update();
  switch (offset) {
    case kAcr: acr_ = Merge(acr_, value, lanes); return;
    case kKeyr:
    case kOptkeyr: return;  // taken by RefusesWrite
    // Writing 1 clears a flag; lanes keeps bytes the access did not touch from clearing any.
    case kSr: sr_ &= ~(value & lanes & kSrClearable); return;
    case kCr:
      // Dropped while locked or when the wait fails. The merge comes after the wait, so it starts
      // from the state as it then is.
      if (!flashLock_.Locked() && WaitForOperation()) WriteControl(Merge(cr_, value, lanes));
      return;
    default: break;
  }
  const int reg = OptionRegister(offset);
  if (reg < 0 || optionLock_.Locked() || !WaitForOperation()) return;
  WriteOption(reg, Merge(options_[reg], value, lanes));
}

void OptcrFlash::WriteControl(std::uint32_t value) {
  // cr_ must be stored before Start, which takes the operation and sector number from it.
  cr_ = value & kCrStored;
  if (value & HW_OPTCR_CR_LOCK) flashLock_.Lock();
  if (value & HW_OPTCR_CR_STRT) Start();
}

// OPTCR keeps what is written; OPTLOCK locks the option registers again, and OPTSTRT programs
// them.
void OptcrFlash::WriteOption(int reg, std::uint32_t value) {
  const bool start = reg == 0 && (value & HW_OPTCR_OPTCR_OPTSTRT);
  if (reg == 0) {
    // The lock is applied before the start is considered, so a write carrying both OPTLOCK and
    // OPTSTRT locks the registers and programs nothing.
    if (value & HW_OPTCR_OPTCR_OPTLOCK) optionLock_.Lock();
    value &= ~(HW_OPTCR_OPTCR_OPTLOCK | HW_OPTCR_OPTCR_OPTSTRT);
  }
  options_[reg] = value;
  if (start && !optionLock_.Locked()) StartOptions();
}

// ---- Erase ----

void OptcrFlash::Start() {
  if (sr_ & HW_OPTCR_SR_ERRORS) {
    sr_ |= HW_OPTCR_SR_PGSERR;  // a start with an error pending is refused
    return;
  }
  // On a device without MER1 that bit alone asks for nothing, and the start ends without a flag.
  const std::uint32_t massBits = HW_OPTCR_CR_MER | (device_.hasMer1 ? HW_OPTCR_CR_MER1 : 0);
  const bool sectorErase = cr_ & HW_OPTCR_CR_SER;
  const bool massErase = cr_ & massBits;
  if (!sectorErase && !massErase) return;
  if ((sectorErase && massErase) || (cr_ & HW_OPTCR_CR_PG)) {
    sr_ |= HW_OPTCR_SR_PGSERR;
    return;
  }
  const std::vector<FlashSector> sectors = Sectors();
  // The mass-erase time stands unless a sector erase replaces it below with the time for that
  // sector's size.
  std::uint64_t durationNs = durations_.massEraseNs;
  std::vector<std::size_t> chosen;
  const std::uint32_t snb = (cr_ & HW_OPTCR_CR_SNB_MASK) >> HW_OPTCR_CR_SNB_SHIFT;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    // A sector erase compares SNB codes, not sector numbers, because bank 2 has codes of its own.
    // A mass erase picks the banks whose MER bit is set.
    const bool named = sectorErase ? sectors[i].snb == snb
                                   : (cr_ & (sectors[i].bank == 0 ? HW_OPTCR_CR_MER : HW_OPTCR_CR_MER1)) != 0;
    if (!named) continue;
    chosen.push_back(i);
    if (sectorErase) durationNs = SectorEraseNs(durations_, sectors[i].size);
  }
  if (chosen.empty()) {
    // A sector number that names no sector, or a bank the organisation does not have.
    sr_ |= HW_OPTCR_SR_PGSERR;
    return;
  }
  // One protected sector refuses the whole erase: nothing is erased.
  bool refused = ProtectionRefuses();
  for (std::size_t i : chosen) refused = refused || SectorRefused(sectors, i);
  if (refused) {
    sr_ |= HW_OPTCR_SR_WRPERR;
    return;
  }
  std::uint32_t flags = 0;
  for (std::size_t i : chosen) Erase(sectors[i], flags);
  erasing_ = true;
  // The cells are already erased; busy_ holds back the end and any error flags until the duration
  // has passed.
  busy_.Start(services_.NowNs(), durationNs, flags, FlashOperation::kErase);
}

void OptcrFlash::Erase(const FlashSector &sector, std::uint32_t &flags) {
  // A failing sector keeps its content and adds OPERR, while the other chosen sectors are still
  // erased.
  if (faults_.EraseFails(sector.number)) {
    flags |= HW_OPTCR_SR_OPERR;
    return;
  }
  std::memset(flash_ + sector.offset, kErased, sector.size);
  Changed(flashBase_ + sector.offset, flashBase_ + sector.offset + sector.size);
}

// ---- Program ----

bool OptcrFlash::ParallelismAllowed(unsigned width) const {
  // Width is in bytes. The limits are exclusive: at exactly 2.7 V a 4-byte program is refused.
  const double volts = services_.SupplyVolts();
  switch (width) {
    case 1: return true;
    case 2: return volts > kX16Volts;
    case 4: return volts > kX32Volts;
    default: return false;
  }
}

bool OptcrFlash::OtpBlockLocked(std::uint32_t address) const {
  if (address < device_.otpBase || address - device_.otpBase >= device_.otpSize) return false;
  // The area divides evenly into the blocks: if it had 512 bytes, each block would have 32 and
  // offset 0x45 would lie in block 2. A lock byte of 0x00 locks its block; other values leave it
  // open.
  const std::uint32_t block = (address - device_.otpBase) / (device_.otpSize / kOtpBlocks);
  const std::uint8_t *lock = memories_.Bytes(device_.otpLockBase + block, 1);
  return lock && *lock == 0x00;
}

// Takes a store from either port. The checks run in a fixed order and the first that fails sets
// its flag and returns, so one store reports one cause and leaves the cells alone.
void OptcrFlash::Program(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!WaitForOperation()) return;
  // PG must be the one operation bit set; PG together with an erase bit counts as a sequence
  // error.
  const bool programming = !flashLock_.Locked() && (cr_ & (HW_OPTCR_CR_PG | HW_OPTCR_CR_SER | HW_OPTCR_CR_MER |
                                                          HW_OPTCR_CR_MER1)) == HW_OPTCR_CR_PG;
  if (!programming || (sr_ & HW_OPTCR_SR_ERRORS)) {
    sr_ |= HW_OPTCR_SR_PGSERR;
    return;
  }
  // PSIZE 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes; the store must have exactly that size.
  const unsigned width = 1u << ((cr_ & HW_OPTCR_CR_PSIZE_MASK) >> HW_OPTCR_CR_PSIZE_SHIFT);
  if (!ParallelismAllowed(width) || size != width) {
    sr_ |= HW_OPTCR_SR_PGPERR;
    return;
  }
  if (address % size != 0) {
    sr_ |= HW_OPTCR_SR_PGAERR;
    return;
  }
  if (OtpBlockLocked(address)) {
    sr_ |= HW_OPTCR_SR_WRPERR;
    return;
  }
  if (address >= flashBase_ && address - flashBase_ < flashSize_) {
    const std::vector<FlashSector> sectors = Sectors();
    bool refused = ProtectionRefuses();
    for (std::size_t i = 0; i < sectors.size() && !refused; ++i) {
      const std::uint32_t offset = address - flashBase_;
      // Testing the first address is enough: the store is aligned to its size, so it cannot cross
      // a sector boundary.
      if (offset >= sectors[i].offset && offset - sectors[i].offset < sectors[i].size) {
        refused = SectorRefused(sectors, i);
      }
    }
    if (refused) {
      sr_ |= HW_OPTCR_SR_WRPERR;
      return;
    }
  }
  std::uint8_t *cells = memories_.Bytes(address, size);
  if (!cells) return;
  std::uint32_t flags = 0;
  if (faults_.ProgramFails(address, size)) {
    flags = HW_OPTCR_SR_PGPERR;
  } else {
    bool raisesBit = false;
    for (unsigned i = 0; i < size; ++i) {
      const std::uint8_t asked = std::uint8_t(value >> (8 * i));
      // Must look at the cell before the next statement overwrites it, and judges the value asked
      // for, not the weak cell's altered one.
      raisesBit = raisesBit || RaisesBit(cells[i], asked);
      // A weak cell takes bit 0 the other way round.
      cells[i] = AndProgram(cells[i], faults_.WeakCell(address + i) ? std::uint8_t(asked ^ 0x01) : asked);
    }
    // The cells have changed even so: 0x0F over 0xF0 leaves 0x00, since programming ANDs. The flag
    // appears when the busy time ends.
    if (raisesBit) flags = HW_OPTCR_SR_PGPERR;
    Changed(address, address + size);
  }
  busy_.Start(services_.NowNs(), durations_.programNs, flags, FlashOperation::kProgram);
}

std::uint32_t OptcrFlash::RegisterBase() const { return HW_OPTCR_FLASH_BASE; }

}  // namespace sim
