// Everything on a board but its cores: the memories and the peripherals of its device model,
// assembled on the board's system bus, plus the blocks each core sees on its private bus
// (ITM, DWT, TPIU, FPB, debug unit). The cores' System Control Space is the cores' own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/board_services.h"
#include "sim/board/bus.h"
#include "sim/board/device_model.h"
#include "sim/board/flash_controller.h"
#include "sim/board/flash_model.h"
#include "sim/board/hw_xmem.h"

namespace sim {

class BoardHardware {
 public:
  BoardHardware(const DeviceModel &model, const BoardOptions &options, BoardServices &services);
  ~BoardHardware();
  BoardHardware(const BoardHardware &) = delete;
  BoardHardware &operator=(const BoardHardware &) = delete;

  const DeviceModel &Model() const;
  // Why the hardware cannot work as configured (start options the device does not have); empty
  // when it can.
  const std::string &Problem() const;
  Bus &SystemBus();
  // Adds the private-bus blocks of core index core (everything of 0xE0000000-0xE00FFFFF but the
  // SCS at 0xE000E000-0xE000EFFF, which the core maps itself) and the read-as-zero background.
  void AddCorePrivateBlocks(int core, Bus &coreBus);

  // Where a core fetches its vector table after a reset: the loaded boot option where the device
  // has one, else the model's boot base.
  std::uint32_t BootBase() const;

  // Resets: power-on fills SRAM with the power-on pattern and reloads the non-volatile state;
  // a system reset puts the peripherals back to their reset values and keeps the memories.
  void PowerOnReset();
  void SystemReset(ResetCause cause = ResetCause::kSystem);

  // Called about every millisecond on the board's service thread, with no core executing:
  // watchdog expiry, periodic trace synchronisation, anything driven by time alone.
  void Tick();

  // Stores the non-volatile memories in the board's state folder, when it has one.
  void SaveState();

  // A started independent watchdog expires now (a test fault).
  void ExpireWatchdog();
  // Switches a fault of the flash controller on or off (ignored where none is modelled).
  void SetFlashFault(FlashFault fault, bool on, std::uint32_t parameter);
  // Switches a fault of an external memory on or off (device: its number, -1 every one).
  void SetExternalFault(XmemFault fault, bool on, int device);
  // What the loaded options protect (level 0 and nothing where no controller is modelled).
  int ProtectionLevel() const;
  std::vector<FlashController::OptionWord> OptionWords() const;
  // Reads as core index core and its access port make them.
  bool ReadBlocked(std::uint32_t address, unsigned size, int core = 0) const;
  bool FetchBlocked(std::uint32_t address, unsigned size) const;
  std::uint64_t ProtectionGeneration() const;
  // The flash and its aliases, where the cores execute from: [base, base + size) each.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> FlashWindows() const;

  // False while nothing counts on time (no watchdog started, no trace synchronisation, no cycle
  // counter): Tick may be skipped while it stays false. Any access to the board may change it.
  bool NeedsTicks() const;
  // The probe started capturing SWO: a synchronisation packet goes out when the ITM sends them.
  void TraceCaptureStarted();
  // The next ITM packet is lost as if the SWO line had been too slow (an overflow follows).
  void ForceItmOverflow();

  // The cores this board has (the second core of some devices only on their dual-core variant),
  // with the board's core-type choice applied to core 0.
  int CoreCount() const;
  CoreType CoreTypeOf(int core) const;
  // The debug unit's control word (low-power debug bits), 0 where the device has none.
  std::uint32_t DebugUnitControl() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
