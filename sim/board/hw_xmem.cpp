/*
 * Simulates the controller and its memories as a register block plus one bus window for each
 * fitted memory that has an address. Firmware or the probe sets address, length and data, then
 * writes the command register, which runs the command on the spot; programs and erases afterwards
 * only keep the controller busy for their duration. Commands and windows work on the same Memory
 * objects, so a programmed byte shows in the window at once. Content of the non-RAM memories is
 * loaded in the constructor and written back only by Save.
 */
#include "sim/board/hw_xmem.h"

#include <algorithm>
#include <cstdio>

#include "common/hw_xmem.h"
#include "common/text_case.h"
#include "sim/board/hw_memories.h"

namespace sim {

namespace {

constexpr std::uint32_t kRegisterBlockSize = 0x200;
constexpr std::uint32_t kCommandMask = 0xF;
// The CR bits that firmware can change.
constexpr std::uint32_t kCrMask = HW_XMEM_CR_EN | HW_XMEM_CR_MMAP_SPI | HW_XMEM_CR_SDRAM_EN | HW_XMEM_CR_NOR_EN;

// The device number of each entry indexes memories_, so it must stay below kXmemMemories. A window
// of 0 leaves a memory reachable by commands only, and a sector of 0 makes both erase commands
// fail with ERR.
const std::array<XmemMemorySpec, kXmemMemories> kSpecs = {{
    {HW_XMEM_NOR, "NOR", XmemKind::kNor, HW_XMEM_NOR_SIZE, HW_XMEM_NOR_SECTOR, HW_XMEM_NOR_WINDOW, HW_XMEM_CR_NOR_EN,
     0x00017E01},
    {HW_XMEM_SERIAL_NOR, "SNOR", XmemKind::kNor, HW_XMEM_SERIAL_NOR_SIZE, HW_XMEM_SERIAL_NOR_SECTOR,
     HW_XMEM_SERIAL_NOR_WINDOW, HW_XMEM_CR_MMAP_SPI, 0x001A20EF},
    {HW_XMEM_SDRAM, "SDRAM", XmemKind::kRam, HW_XMEM_SDRAM_SIZE, 0, HW_XMEM_SDRAM_WINDOW, HW_XMEM_CR_SDRAM_EN,
     0x5D2A0000},
    {HW_XMEM_SERIAL_FLASH, "SFLASH", XmemKind::kNor, HW_XMEM_SERIAL_FLASH_SIZE, HW_XMEM_SERIAL_FLASH_SECTOR, 0, 0,
     0x001840C2},
    {HW_XMEM_EEPROM, "EEPROM", XmemKind::kEeprom, HW_XMEM_EEPROM_SIZE, 0, 0, 0, 0x00000250},
}};

}  // namespace

const std::array<XmemMemorySpec, kXmemMemories> &XmemMemorySpecs() { return kSpecs; }

const XmemMemorySpec *FindXmemMemory(std::string_view name) {
  for (const XmemMemorySpec &spec : kSpecs) {
    if (EqualsNoCase(name, spec.name)) return &spec;
  }
  return nullptr;
}

// Content and test faults of one fitted memory. The spec is held by reference, which works because
// the entries live in the static kSpecs table. Memories other than RAM start out as 0xFF, the
// erased state.
struct XmemController::Memory {
  explicit Memory(const XmemMemorySpec &spec_)
      : spec(spec_), content(spec_.size, spec_.kind == XmemKind::kRam ? BoardMemories::kPowerOnFill : 0xFF) {}
  const XmemMemorySpec &spec;
  SparseMemory content;
  bool programError = false, eraseError = false, stuck = false, absent = false;
};

// One memory's external window: reads while the controller enables it; writes only where the
// memory is RAM (the NOR windows ignore them: programming goes through commands).
class XmemController::Window : public MmioDevice {
 public:
  Window(XmemController &controller, Memory &memory) : controller_(controller), memory_(memory) {}
  bool Faults(std::uint32_t, unsigned, bool, Initiator) override {
    // Both bits must be set: EN alone leaves the window faulting. A write to an open NOR window
    // does not fault, it is dropped in Write.
    const std::uint32_t open = HW_XMEM_CR_EN | memory_.spec.enable;
    return (controller_.cr_ & open) != open || memory_.absent;
  }
  std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator) override {
    std::uint32_t value = 0;
    // The byte at the lowest offset lands in the low bits: bytes 0x34, 0x12 read as a half-word
    // give 0x1234.
    for (unsigned i = 0; i < size; ++i) value |= std::uint32_t(memory_.content.Get(offset + i)) << (8 * i);
    return value;
  }
  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) override {
    if (memory_.spec.kind != XmemKind::kRam) return;
    for (unsigned i = 0; i < size; ++i) memory_.content.Set(offset + i, std::uint8_t(value >> (8 * i)));
  }

 private:
  XmemController &controller_;
  Memory &memory_;
};

XmemController::XmemController(const XmemSetup &setup, const FlashDurations &durations, BoardServices &services)
    : setup_(setup), durations_(durations), services_(services) {
  for (const XmemMemorySpec &spec : kSpecs) {
    // With memories at 0x5, devices 0 and 2 are fitted; the pointers of the others stay null,
    // which the rest of the class tests for.
    if ((setup_.memories >> spec.device & 1) == 0) continue;
    auto memory = std::make_unique<Memory>(spec);
    if (spec.kind != XmemKind::kRam && !setup_.stateFolder.empty()) {
      std::string why;
      const auto path = StatePath(spec);
      // A missing file is no cause for a message: it is the normal case before the first Save.
      if (memory->content.Load(path, why) == StateLoad::kDamaged) {
        std::fprintf(stderr, "Simulated board \"%s\": the state file \"%s\" of its %s %s; the memory starts fresh.\n",
                     setup_.boardName.c_str(), path.string().c_str(), spec.name, why.c_str());
      }
    }
    memories_[spec.device] = std::move(memory);
  }
}

// Defined here because the unique_ptr members need the complete Memory and Window types to destroy
// them.
XmemController::~XmemController() = default;

// For board "Rig", ID 0x413 and the NOR this ends in "Rig.413.external-NOR.bin". Constructor and
// Save both use it, so they agree on the file.
std::filesystem::path XmemController::StatePath(const XmemMemorySpec &spec) const {
  return StateFilePath(setup_.stateFolder, setup_.boardName, setup_.deviceId, std::string("external-") + spec.name);
}

void XmemController::AddTo(Bus &bus) {
  bus.AddMmio("external memory controller", HW_XMEM_BASE, kRegisterBlockSize, this);
  for (auto &memory : memories_) {
    if (!memory || memory->spec.window == 0) continue;
    // The bus gets a plain pointer while windows_ owns the object. Holding each by unique_ptr
    // keeps its address fixed when the vector grows.
    windows_.push_back(std::make_unique<Window>(*this, *memory));
    bus.AddMmio(std::string("external ") + memory->spec.name, memory->spec.window, memory->spec.size,
                windows_.back().get());
  }
}

void XmemController::PowerOn() {
  for (auto &memory : memories_) {
    if (memory && memory->spec.kind == XmemKind::kRam) memory->content.Clear();
  }
  SystemReset();
}

// Ends a running command's busy time, but what the command did to the content stays, since that
// happened when it started. Test faults stay set too.
void XmemController::SystemReset() {
  cr_ = sr_ = addr_ = len_ = 0;
  data_.fill(0);
  busy_.Clear();
}

void XmemController::Save() const {
  if (setup_.stateFolder.empty()) return;
  for (const auto &memory : memories_) {
    if (!memory || memory->spec.kind == XmemKind::kRam) continue;
    std::string why;
    const auto path = StatePath(memory->spec);
    if (!memory->content.Save(path, why)) {
      // A failure is reported and the loop goes on, so one bad file does not keep the other
      // memories from being saved.
      std::fprintf(stderr, "Simulated board \"%s\": the state file \"%s\" of its %s %s.\n", setup_.boardName.c_str(),
                   path.string().c_str(), memory->spec.name, why.c_str());
    }
  }
}

void XmemController::SetFault(XmemFault fault, bool on, int device) {
  for (auto &memory : memories_) {
    // The sign is tested before the cast, so -1 matches every fitted memory and is never compared
    // as a huge unsigned number.
    if (!memory || (device >= 0 && unsigned(device) != memory->spec.device)) continue;
    switch (fault) {
      case XmemFault::kProgramError: memory->programError = on; break;
      case XmemFault::kEraseError: memory->eraseError = on; break;
      case XmemFault::kBusyStuck: memory->stuck = on; break;
      case XmemFault::kNoAnswer: memory->absent = on; break;
    }
  }
}

// Brings the busy state up to the current board time and tells whether a command is still running.
// The callback is empty because Command has already changed the content. The stuck fault is looked
// up on the memory that took the last accepted command, so it holds up the whole controller.
bool XmemController::Busy() {
  FlashFaults faults;
  if (memories_[busyDevice_] && memories_[busyDevice_]->stuck) faults.stuck = {FlashOperation::kProgram, FlashOperation::kErase};
  busy_.Update(services_.NowNs(), faults, [](std::uint32_t) {});
  return busy_.Active();
}

std::uint32_t XmemController::ReadRegister(std::uint32_t offset, Initiator) {
  if (offset >= HW_XMEM_DATA - HW_XMEM_BASE) {
    const std::uint32_t at = offset - (HW_XMEM_DATA - HW_XMEM_BASE);
    return std::uint32_t(data_[at]) | std::uint32_t(data_[at + 1]) << 8 | std::uint32_t(data_[at + 2]) << 16 |
           std::uint32_t(data_[at + 3]) << 24;
  }
  switch (offset + HW_XMEM_BASE) {
    case HW_XMEM_CR: return cr_;
    case HW_XMEM_SR: {
      // Called for its update; without it BUSY would reflect the time of an earlier call.
      Busy();
      return sr_ | (busy_.ShowBusy() ? HW_XMEM_SR_BUSY : 0);
    }
    case HW_XMEM_ADDR: return addr_;
    case HW_XMEM_LEN: return len_;
    default: return 0;
  }
}

void XmemController::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  if (offset >= HW_XMEM_DATA - HW_XMEM_BASE) {
    const std::uint32_t at = offset - (HW_XMEM_DATA - HW_XMEM_BASE);
    for (unsigned i = 0; i < 4; ++i) {
      // Only written lanes change the buffer: lanes of 0x0000FF00 touch data_[at + 1] alone.
      if (lanes >> (8 * i) & 0xFF) data_[at + i] = std::uint8_t(value >> (8 * i));
    }
    return;
  }
  switch (offset + HW_XMEM_BASE) {
    case HW_XMEM_CR: cr_ = Merge(cr_, value, lanes & kCrMask); break;
    // ERR is cleared by writing a one to it; writing zero leaves it set.
    case HW_XMEM_SR: sr_ &= ~(value & lanes & HW_XMEM_SR_ERR); break;
    // The command runs inside this write, so ADDR, LEN and the data for a program must be in place
    // before. Lanes not written count as zero.
    case HW_XMEM_CMD: Start(value & lanes); break;
    case HW_XMEM_ADDR: addr_ = Merge(addr_, value, lanes); break;
    case HW_XMEM_LEN: len_ = Merge(len_, value, lanes); break;
    default: break;
  }
}

void XmemController::Start(std::uint32_t command) {
  // A command given while the controller is disabled or busy is dropped without setting ERR, as is
  // one for a memory that is unfitted or absent.
  if ((cr_ & HW_XMEM_CR_EN) == 0 || Busy()) return;
  const unsigned device = (command >> HW_XMEM_CMD_DEVICE_SHIFT) & kCommandMask;
  // The device field can hold 0 to 15, so the range test must come before the array is indexed.
  if (device >= kXmemMemories || !memories_[device] || memories_[device]->absent) return;
  Command(*memories_[device], command & kCommandMask);
}

void XmemController::Command(Memory &memory, unsigned command) {
  const XmemMemorySpec &spec = memory.spec;
  const bool moves = command == HW_XMEM_CMD_READ || command == HW_XMEM_CMD_PROGRAM;
  const bool erases = command == HW_XMEM_CMD_ERASE_SECTOR || command == HW_XMEM_CMD_ERASE_CHIP;
  // The address is checked first, so the subtraction cannot wrap, as addr_ + len_ could. With a
  // size of 0x1000, address 0xFF0 and length 0x20, only 0x10 bytes remain and the command is
  // outside.
  const bool outside = addr_ >= spec.size || (moves && (len_ > HW_XMEM_DATA_SIZE || len_ > spec.size - addr_));
  // Chip erase and READ_ID do not use the address, so a stale one must not make them fail. A
  // rejected command sets ERR and never becomes busy.
  if ((erases && spec.sector == 0) || (outside && command != HW_XMEM_CMD_ERASE_CHIP && command != HW_XMEM_CMD_READ_ID)) {
    sr_ |= HW_XMEM_SR_ERR;
    return;
  }
  // Start has made sure that nothing is running, so this cannot take the busy state from another
  // memory.
  busyDevice_ = spec.device;
  switch (command) {
    case HW_XMEM_CMD_READ:
      for (std::uint32_t i = 0; i < len_; ++i) data_[i] = memory.content.Get(addr_ + i);
      break;
    case HW_XMEM_CMD_PROGRAM:
      if (memory.programError) {
        sr_ |= HW_XMEM_SR_ERR;
      } else {
        for (std::uint32_t i = 0; i < len_; ++i) {
          const std::uint8_t old = memory.content.Get(addr_ + i);
          std::uint8_t value = data_[i];
          if (spec.kind == XmemKind::kNor) {
            // Asking for a 0 bit to become 1 sets ERR, yet the AND is still stored: 0x3C over 0xF0
            // leaves 0x30. RAM and EEPROM take the byte as it is.
            if (RaisesBit(old, value)) sr_ |= HW_XMEM_SR_ERR;
            value = AndProgram(old, value);
          }
          memory.content.Set(addr_ + i, value);
        }
      }
      // Also reached after an injected program error, so the failed command takes as long as a
      // good one.
      busy_.Start(services_.NowNs(), durations_.extPageProgramNs, 0, FlashOperation::kProgram);
      break;
    case HW_XMEM_CMD_ERASE_SECTOR:
    case HW_XMEM_CMD_ERASE_CHIP: {
      const bool chip = command == HW_XMEM_CMD_ERASE_CHIP;
      if (memory.eraseError) {
        sr_ |= HW_XMEM_SR_ERR;
      } else if (chip) {
        memory.content.Clear();
      } else {
        // Any address inside a sector selects all of it: with 0x1000 sectors, 0x12345 erases
        // 0x12000 up to but not including 0x13000.
        const std::uint32_t begin = addr_ - addr_ % spec.sector;
        memory.content.Erase(begin, begin + spec.sector);
      }
      busy_.Start(services_.NowNs(), chip ? durations_.extChipEraseNs : durations_.extSectorEraseNs, 0,
                  FlashOperation::kErase);
      break;
    }
    case HW_XMEM_CMD_READ_ID:
      // Lowest byte first, so 0x001A20EF fills the buffer with EF, 20, 1A, 00. Like READ, this
      // finishes at once without a busy time.
      for (unsigned i = 0; i < 4; ++i) data_[i] = std::uint8_t(spec.id >> (8 * i));
      break;
    default: break;
  }
}

}  // namespace sim
