// What a board needs of its flash controller, whichever group it belongs to: the register block
// and where it sits, the ports through which stores into its memories reach it, the system reset,
// the test faults, and word of what a program or erase changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board_services.h"
#include "sim/board/flash_durations.h"
#include "sim/board/flash_model.h"
#include "sim/board/mmio.h"

namespace sim {

class BoardMemories;
struct DeviceModel;

// Why the controller is reset. Every reset locks it and puts its registers back; the groups load
// their options from the non-volatile values at a power-on and an option reload, and some groups
// at a system reset or NRST too.
enum class ResetCause {
  kPowerOn,
  kSystem,        // SYSRESETREQ, a watchdog
  kNrst,          // the reset pin
  kOptionReload,  // the controller's own option load (OBL_LAUNCH and the like)
};

class FlashController {
 public:
  virtual ~FlashController() = default;

  // The register block and its address.
  virtual MmioDevice &Registers() = 0;
  virtual std::uint32_t RegisterBase() const = 0;
  // The port of each memory the controller programs, by the memory's name in the device model
  // ("flash", "otp", "eeprom", ...): the bus sends stores into that memory there.
  virtual std::map<std::string, MmioDevice *> Ports() = 0;
  // Single words of the controller outside its register block, by address (an enable bit
  // elsewhere in the peripheral space); none on most groups.
  virtual std::map<std::uint32_t, MmioDevice *> OtherRegisters() { return {}; }
  virtual void Reset(ResetCause cause) = 0;
  virtual FlashFaults &Faults() = 0;
  // Told [begin, end) after a program or erase changed memory.
  virtual void SetChangeListener(std::function<void(std::uint32_t, std::uint32_t)> listener) = 0;

  // The read-out protection level of the loaded options: 0, 1 or 2 (the debug port is mute).
  virtual int ProtectionLevel() const { return 0; }
  // The option words by name, as loaded and as written since (what the next load or commit
  // stores); for the board query.
  struct OptionWord {
    std::string name;
    std::uint32_t loaded;
    std::uint32_t pending;
  };
  virtual std::vector<OptionWord> OptionWords() const { return {}; }
  // Sets the option values a fresh board starts with (BoardOptions::startOptions) in the option
  // memories, before the first load; false with the reason for a name or value the device does
  // not have.
  virtual bool SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) {
    if (options.empty()) return true;
    problem = "the options of this device cannot be set at start";
    return false;
  }
  // Whether the loaded protection refuses a data read of size bytes at address: the flash and
  // its aliases at level 1 after an intrusion, and the proprietary areas always.
  virtual bool ReadBlocked(std::uint32_t /*address*/, unsigned /*size*/) const { return false; }
  // Where the controller tells the cores apart (each core together with the access port that
  // reaches it): the register block as core sees it, placed over Registers() on that core's
  // private bus, and what the loaded protection refuses to a read from that core's side. Null
  // and ReadBlocked where all cores are alike.
  virtual MmioDevice *CoreRegisters(int /*core*/) { return nullptr; }
  virtual bool ReadBlockedFrom(int /*core*/, std::uint32_t address, unsigned size) const {
    return ReadBlocked(address, size);
  }
  // Whether it refuses an instruction fetch there: the flash at level 1 after an intrusion.
  virtual bool FetchBlocked(std::uint32_t /*address*/, unsigned /*size*/) const { return false; }
  // Where the cores fetch their vector table after a reset, where the loaded options choose it;
  // none where the device model's boot base holds.
  virtual std::optional<std::uint32_t> BootAddress() const { return std::nullopt; }
  // Changes whenever the protection in force may have changed (outside a reset, after which the
  // board looks again anyway), so that the cores' view of the flash follows it.
  virtual std::uint64_t ProtectionGeneration() const { return 0; }
};

// The controller of the device's group; null where the simulator models none.
std::unique_ptr<FlashController> MakeFlashController(const DeviceModel &model, BoardMemories &memories,
                                                     BoardServices &services, const FlashDurations &durations);

}  // namespace sim
