// A board's memories and peripherals on its system bus and its cores' private buses.
#include "sim/board/board_hardware.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/hw_debug_unit.h"
#include "sim/board/hw_memories.h"
#include "sim/board/flash_controller.h"
#include "sim/board/hw_registers.h"
#include "sim/board/hw_trace_units.h"
#include "sim/board/hw_watchdog.h"

namespace sim {

namespace {

constexpr std::uint32_t kPeripheralBase = 0x40000000, kPeripheralSize = 0x20000000;
// The private bus window is 1 MB, 0xE0000000 to 0xE00FFFFF, and the SCS takes 4 KB of it. The End
// constants lie one past the last byte, while kPeripheralSize above is a length: that region stops
// at 0x5FFFFFFF.
constexpr std::uint32_t kPpbBase = 0xE0000000, kPpbEnd = 0xE0100000;
constexpr std::uint32_t kScsBase = 0xE000E000, kScsEnd = 0xE000F000;
constexpr std::uint32_t kBlockSize = 0x400;

// Decides which bus a debug unit or ID register is mapped on: 0xE0042000 goes to the cores'
// private buses, 0x40015800 to the system bus. The constructor and AddCorePrivateBlocks test it in
// opposite senses, so a block lands on one side only.
bool OnPrivateBus(std::uint32_t address) { return address >= kPpbBase; }

// The word the ID register holds at a location: at 0x40004000 the ID sits in bits 23:12.
std::uint32_t IdRegisterValue(std::uint32_t location, std::uint32_t idWord) {
  // Moving the ID up to bits 23:12 pushes the top twelve bits of the word out: 0x20006413 becomes
  // 0x06413000.
  return location == HW_DEVICE_ID_0X9A8 ? idWord << HW_DEVICE_ID_0X9A8_SHIFT : idWord;
}

}  // namespace

// Owns the devices; the buses and some devices hold plain pointers to them. Member order matters:
// cores must precede memories, whose initialiser reads it, and debugUnit precedes the watchdogs
// and trace units that receive its pointer, so it is destroyed after them. The flash listener
// captures this, so an Impl must stay at one address, which the unique_ptr in BoardHardware
// ensures.
class BoardHardware::Impl {
 public:
  Impl(const DeviceModel &model, const BoardOptions &options, BoardServices &services);

  // Held by reference, as services is: both must outlive the hardware. The options are copied.
  const DeviceModel &model;
  BoardOptions options;
  BoardServices &services;
  std::vector<CoreType> cores;
  std::uint32_t idWord;
  std::uint32_t idLocation;
  BoardMemories memories;
  Bus systemBus;
  std::vector<std::unique_ptr<PlainWord>> words;
  std::unique_ptr<DebugUnit> debugUnit;
  // Entry i sits at model.iwdgBases[i]; the constructor maps them by this shared index.
  std::vector<std::unique_ptr<IndependentWatchdog>> iwdgs;
  std::unique_ptr<WindowWatchdog> wwdg;
  std::vector<std::unique_ptr<TraceUnits>> trace;  // per core; null on Armv6-M cores
  std::unique_ptr<ConstantWord> idRegister;        // where the debug unit does not hold the ID
  // Entry i belongs to model.idViews[i], which names its address and the core that sees it.
  std::vector<std::unique_ptr<ConstantWord>> idViews;
  std::unique_ptr<FlashController> flash;           // the flash controller, where one is modelled
  std::unique_ptr<XmemController> xmem;             // the external memories, where the board has any
  std::string problem;

  // After the flash array changed: the cores drop code they translated from it or its aliases.
  void FlashChanged(std::uint32_t begin, std::uint32_t end);

  // Finds the register that starts exactly at address, or null when the model lists none there.
  // The pointer stays good while the Impl lives, since each word is its own heap object.
  const PlainWord *Word(std::uint32_t address) const {
    for (const auto &word : words) {
      if (word->Spec().address == address) return word.get();
    }
    return nullptr;
  }
};

namespace {

std::vector<CoreType> BoardCores(const DeviceModel &model, const BoardOptions &options) {
  std::vector<CoreType> cores = model.cores;
  // The second core goes only where the model marks it optional, so dualCore has no effect on
  // other devices.
  if (model.secondCoreOptional && !options.dualCore) cores.resize(1);
  CoreType chosen;
  // Only core 0 can be replaced. A name that ParseCoreType rejects leaves the model's core in
  // place.
  if (!cores.empty() && !options.core.empty() && ParseCoreType(options.core, chosen)) cores[0] = chosen;
  return cores;
}

std::uint32_t BoardIdWord(const DeviceModel &model, const BoardOptions &options) {
  if (options.revision < 0) return model.idWord;
  // The revision replaces the upper half and the device ID stays: revision 0x1001 on 0x20006413
  // gives 0x10016413. Revision 0 is a real override, as only negative values select the default.
  return (std::uint32_t(options.revision) << 16) | (model.idWord & 0xFFFF);
}

}  // namespace

// Works in two stages: it first builds the devices, in an order that has each one ready before
// another takes its pointer, then maps them on the system bus. Reset values are not applied here;
// the BoardHardware constructor calls PowerOnReset once the Impl is complete.
BoardHardware::Impl::Impl(const DeviceModel &model_, const BoardOptions &options_, BoardServices &services_)
    : model(model_),
      options(options_),
      services(services_),
      cores(BoardCores(model_, options_)),
      idWord(BoardIdWord(model_, options_)),
      idLocation(options_.idLocation != 0 ? options_.idLocation : model_.idLocation),
      memories(model_, options_, !cores.empty() && IsArmv6m(cores[0])) {
  const bool dualCore = cores.size() > 1;
  for (const RegisterSpec &spec : model.registers) words.push_back(std::make_unique<PlainWord>(spec, dualCore));
  // A second pass, because a register may come before its clock register in the model's list and
  // Word finds only words already built.
  for (auto &word : words) {
    if (word->Spec().clockAddress != 0) word->SetClock(Word(word->Spec().clockAddress));
  }
  if (model.dbgmcuBase != 0) {
    // The debug unit carries the ID only when the ID location is its own base. Otherwise it is
    // given 0 and idRegister below supplies the ID at its separate location.
    debugUnit = std::make_unique<DebugUnit>(idLocation == model.dbgmcuBase ? idWord : 0,
                                            model.dbgmcuClockAddress ? Word(model.dbgmcuClockAddress) : nullptr,
                                            model.dbgmcuClockMask);
  }
  if (!debugUnit || idLocation != model.dbgmcuBase) {
    idRegister = std::make_unique<ConstantWord>(IdRegisterValue(idLocation, idWord));
  }
  for (const IdView &view : model.idViews) {
    idViews.push_back(std::make_unique<ConstantWord>(IdRegisterValue(view.address, idWord)));
  }
  for (std::size_t i = 0; i < model.iwdgBases.size(); ++i) {
    iwdgs.push_back(std::make_unique<IndependentWatchdog>(services, debugUnit.get(), model.iwdgHasWindow));
  }
  if (model.wwdgBase != 0) wwdg = std::make_unique<WindowWatchdog>(services, debugUnit.get());
  // The trace pin's enable counts only where the debug unit's CR sits where the program sets it.
  const DebugUnit *pinControl = model.dbgmcuBase == HW_DBGMCU_IDCODE ? debugUnit.get() : nullptr;
  for (std::size_t core = 0; core < cores.size(); ++core) {
    // Armv6-M cores get a null entry rather than none, so the index stays equal to the core
    // number. Loops over trace must test for null.
    trace.push_back(IsArmv6m(cores[core]) ? nullptr : std::make_unique<TraceUnits>(services, int(core), pinControl));
  }

  std::map<std::string, MmioDevice *> flashControllers;
  flash = MakeFlashController(model, memories, services, options.flashDurations);
  if (flash) {
    flash->SetChangeListener([this](std::uint32_t begin, std::uint32_t end) { FlashChanged(begin, end); });
    flashControllers = flash->Ports();
    // Options kept in the state folder are the board's own; the configuration sets a fresh one's.
    if (!memories.Restored("options")) flash->SetStartOptions(options.startOptions, problem);
  } else if (!options.startOptions.empty()) {
    // Reached when no flash controller is modelled but start options were given. Construction
    // still finishes; the caller learns of it through Problem().
    problem = "the options of this device cannot be set at start";
  }

  // Reserved peripheral space first, then the memories, then the register blocks over both.
  systemBus.AddReadZero("reserved peripheral space", kPeripheralBase, kPeripheralSize);
  memories.AddTo(systemBus, flashControllers);
  // A debug unit on the private bus is left out here and mapped by AddCorePrivateBlocks instead.
  if (debugUnit && !OnPrivateBus(model.dbgmcuBase)) {
    systemBus.AddMmio("DBGMCU", model.dbgmcuBase, kBlockSize, debugUnit.get());
  }
  for (std::size_t i = 0; i < iwdgs.size(); ++i) {
    systemBus.AddMmio("IWDG", model.iwdgBases[i], kBlockSize, iwdgs[i].get());
  }
  if (wwdg) systemBus.AddMmio("WWDG", model.wwdgBase, kBlockSize, wwdg.get());
  for (auto &word : words) systemBus.AddMmio(word->Spec().name, word->Spec().address, 4, word.get());
  if (idRegister && !OnPrivateBus(idLocation)) systemBus.AddMmio("device ID", idLocation, 4, idRegister.get());
  // With no memory fitted xmem stays null, and its window and registers are not mapped; later uses
  // test the pointer.
  if (options.externalMemories != 0) {
    XmemSetup setup{options.externalMemories, options.stateFolder, options.name, model.id};
    xmem = std::make_unique<XmemController>(setup, options.flashDurations, services);
    xmem->AddTo(systemBus);
  }
  if (flash) {
    systemBus.AddMmio("flash controller", flash->RegisterBase(), kBlockSize, &flash->Registers());
    for (const auto &[address, word] : flash->OtherRegisters()) systemBus.AddMmio("flash controller", address, 4, word);
  }
}

// Reports the changed range, then the same range as seen through each alias, because code
// translated at an alias address is stale too. With flash at 0x08000000 and an alias at 0, a
// change of 0x08004000 to 0x08008000 is also reported as 0x4000 to 0x8000.
void BoardHardware::Impl::FlashChanged(std::uint32_t begin, std::uint32_t end) {
  services.FlashChanged(begin, end);
  const BoardMemories::Memory *flash = memories.Find("flash");
  // A range that starts outside the main flash has no alias to report. Testing begin against the
  // base first keeps the unsigned subtraction from wrapping.
  if (!flash || begin < flash->spec.base || begin - flash->spec.base >= flash->size) return;
  for (const BoardMemories::Memory &memory : memories.All()) {
    if (memory.spec.aliasOf != "flash") continue;
    services.FlashChanged(memory.spec.base + (begin - flash->spec.base), memory.spec.base + (end - flash->spec.base));
  }
}

BoardHardware::BoardHardware(const DeviceModel &model, const BoardOptions &options, BoardServices &services)
    : impl_(std::make_unique<Impl>(model, options, services)) {
  // Brings the new hardware to the same state as a power cycle, so a fresh board needs no separate
  // reset.
  PowerOnReset();
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
BoardHardware::~BoardHardware() = default;

const std::string &BoardHardware::Problem() const { return impl_->problem; }

const DeviceModel &BoardHardware::Model() const { return impl_->model; }

Bus &BoardHardware::SystemBus() { return impl_->systemBus; }

// Fills one core's bus: zero background, then trace, debug and ID blocks, then its view of the
// flash controller and the read guard. An index out of range adds nothing.
void BoardHardware::AddCorePrivateBlocks(int core, Bus &coreBus) {
  Impl &d = *impl_;
  if (core < 0 || core >= int(d.cores.size())) return;
  // Everything but the core's own System Control Space reads as zero unless a block answers.
  coreBus.AddReadZero("private peripheral bus", kPpbBase, kScsBase - kPpbBase);
  // The two fills leave a gap for the SCS: 0xE000 bytes below it and 0xF1000 above.
  coreBus.AddReadZero("private peripheral bus", kScsEnd, kPpbEnd - kScsEnd);
  // On an Armv6-M core the debug unit and ID register are skipped along with the trace units, so
  // their private-bus addresses keep the zero background unless an ID view covers them.
  if (d.trace[core]) {
    d.trace[core]->AddTo(coreBus);
    if (d.debugUnit && OnPrivateBus(d.model.dbgmcuBase)) {
      // Each core's bus gets the same debug unit, so a write by one core is seen by the others.
      coreBus.AddMmio("DBGMCU", d.model.dbgmcuBase, kBlockSize, d.debugUnit.get());
    }
    if (d.idRegister && OnPrivateBus(d.idLocation)) coreBus.AddMmio("device ID", d.idLocation, 4, d.idRegister.get());
  }
  for (std::size_t i = 0; i < d.model.idViews.size(); ++i) {
    const IdView &view = d.model.idViews[i];
    if (view.core == core) coreBus.AddMmio("device ID", view.address, 4, d.idViews[i].get());
  }
  // Without a flash controller there is no protection to enforce, and the bus gets no read guard.
  if (!d.flash) return;
  if (MmioDevice *view = d.flash->CoreRegisters(core)) {
    coreBus.AddMmio("flash controller", d.flash->RegisterBase(), kBlockSize, view);
  }
  // Read-out protection answers reads of the debug port and the core's vector fetch, each as
  // the core's side.
  coreBus.SetReadGuard([&d, core](std::uint32_t address, unsigned size) {
    return d.flash->ReadBlockedFrom(core, address, size);
  });
}

std::uint32_t BoardHardware::BootBase() const {
  const std::optional<std::uint32_t> chosen = impl_->flash ? impl_->flash->BootAddress() : std::nullopt;
  return chosen.value_or(impl_->model.bootBase);
}

// Does what only a power-on does, then hands over to SystemReset, which resets the watchdogs and
// the flash controller with the power-on cause.
void BoardHardware::PowerOnReset() {
  Impl &d = *impl_;
  d.memories.PowerOn();
  // Code the cores translated from RAM is gone with the old content.
  for (const BoardMemories::Memory &memory : d.memories.All()) {
    if (memory.owned && memory.spec.kind == RegionKind::kRam) {
      d.systemBus.NotifyCodeWrite(memory.spec.base, memory.spec.base + memory.size);
    }
  }
  if (d.options.preset == "demo") {
    // Must follow the memories' PowerOn, whose SRAM fill would overwrite the command word. If the
    // model has no RAM at that address, nothing is stored.
    if (std::uint8_t *command = d.memories.Bytes(d.model.ramBase + HW_DEMO_COMMAND_OFFSET, 4)) {
      StoreLe32(command, d.options.firmwareCommand);
    }
  }
  // Resets each word, including those marked keptOverSystemReset, which SystemReset passes over.
  for (auto &word : d.words) word->Reset();
  if (d.debugUnit) d.debugUnit->PowerOn();
  if (d.xmem) d.xmem->PowerOn();
  for (auto &unit : d.trace) {
    if (unit) unit->PowerOn();
  }
  SystemReset(ResetCause::kPowerOn);
}

// The debug unit and trace units are left alone, so what a debugger set up in them survives a
// system reset. PowerOnReset clears them before calling here.
void BoardHardware::SystemReset(ResetCause cause) {
  Impl &d = *impl_;
  for (auto &word : d.words) {
    if (!word->Spec().keptOverSystemReset) word->Reset();
  }
  for (auto &iwdg : d.iwdgs) iwdg->Reset();
  if (d.wwdg) d.wwdg->Reset();
  if (d.flash) d.flash->Reset(cause);
  if (d.xmem) d.xmem->SystemReset();
}

void BoardHardware::Tick() {
  Impl &d = *impl_;
  for (auto &iwdg : d.iwdgs) iwdg->Update();
  if (d.wwdg) d.wwdg->Update();
  for (auto &unit : d.trace) {
    if (unit) unit->Tick();
  }
}

void BoardHardware::SaveState() {
  impl_->memories.Save();
  if (impl_->xmem) impl_->xmem->Save();
}

void BoardHardware::SetExternalFault(XmemFault fault, bool on, int device) {
  if (impl_->xmem) impl_->xmem->SetFault(fault, on, device);
}

void BoardHardware::SetFlashFault(FlashFault fault, bool on, std::uint32_t parameter) {
  if (impl_->flash) impl_->flash->Faults().Set(fault, on, parameter);
}

int BoardHardware::ProtectionLevel() const { return impl_->flash ? impl_->flash->ProtectionLevel() : 0; }

std::vector<FlashController::OptionWord> BoardHardware::OptionWords() const {
  return impl_->flash ? impl_->flash->OptionWords() : std::vector<FlashController::OptionWord>{};
}

bool BoardHardware::FetchBlocked(std::uint32_t address, unsigned size) const {
  return impl_->flash && impl_->flash->FetchBlocked(address, size);
}

std::uint64_t BoardHardware::ProtectionGeneration() const {
  return impl_->flash ? impl_->flash->ProtectionGeneration() : 0;
}

// Each pair is a base and a size, not an end. The main flash counts only if the board owns it;
// aliases are found by their aliasOf name.
std::vector<std::pair<std::uint32_t, std::uint32_t>> BoardHardware::FlashWindows() const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> windows;
  for (const BoardMemories::Memory &memory : impl_->memories.All()) {
    const bool flash = memory.owned && memory.spec.name == "flash";
    if (flash || memory.spec.aliasOf == "flash") windows.emplace_back(memory.spec.base, memory.size);
  }
  return windows;
}

// Asks the same question as the guard on the core's bus, so both give the same answer for a core
// and address.
bool BoardHardware::ReadBlocked(std::uint32_t address, unsigned size, int core) const {
  return impl_->flash && impl_->flash->ReadBlockedFrom(core, address, size);
}

// Applies to the independent watchdogs alone; the window watchdog is not touched.
void BoardHardware::ExpireWatchdog() {
  for (auto &iwdg : impl_->iwdgs) iwdg->Expire();
}

// Must cover the units that Tick drives: one added there but not here could stop advancing
// whenever ticks are skipped.
bool BoardHardware::NeedsTicks() const {
  const Impl &d = *impl_;
  for (const auto &iwdg : d.iwdgs) {
    if (iwdg->Running()) return true;
  }
  if (d.wwdg && d.wwdg->Running()) return true;
  for (const auto &unit : d.trace) {
    if (unit && unit->NeedsTicks()) return true;
  }
  return false;
}

void BoardHardware::TraceCaptureStarted() {
  for (auto &unit : impl_->trace) {
    if (unit) unit->CaptureStarted();
  }
}

void BoardHardware::ForceItmOverflow() {
  for (auto &unit : impl_->trace) {
    if (unit) unit->ForceOverflow();
  }
}

int BoardHardware::CoreCount() const { return int(impl_->cores.size()); }

// An index out of range answers with core 0's type. This needs at least one core, as front() on an
// empty list is undefined.
CoreType BoardHardware::CoreTypeOf(int core) const {
  const auto &cores = impl_->cores;
  return core >= 0 && core < int(cores.size()) ? cores[core] : cores.front();
}

std::uint32_t BoardHardware::DebugUnitControl() const { return impl_->debugUnit ? impl_->debugUnit->Control() : 0; }

}  // namespace sim
