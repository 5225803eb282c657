// The flash commands of the Target menu over the session: erase chip and the two bank erases,
// the sector erase dialog's rows and Apply, blank check, memory checksum and disabling all flash
// protection. A front end runs them and shows what they change through a FlashCommandView.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "flash/sector_erase_rows.h"

class AppContext;

// What the flash commands ask of the front end that runs them.
class FlashCommandView {
 public:
  virtual ~FlashCommandView() = default;
  // The target is held for the command, and let go after it (the front end's workers stand back).
  virtual void HoldTarget() = 0;
  virtual void ReleaseTarget() = 0;
  // The Device Memory view shows the range of the address field again (after an erase).
  virtual void RereadDeviceMemory() = 0;
  // The address field takes address first.
  virtual void ShowDeviceMemoryAt(std::uint32_t address) = 0;
  virtual bool DeviceMemoryViewShown() const = 0;
  virtual bool ExternalMemoryViewExists() const = 0;
  // The External memory view shows size bytes from address.
  virtual void ShowExternalMemoryAt(std::uint32_t address, std::uint32_t size) = 0;
  virtual void SwitchToDeviceMemoryView() = 0;
  // The address and size fields, as hexadecimal values.
  virtual std::pair<std::uint32_t, std::uint32_t> AddressAndSize() const = 0;
};

// Which memory the sector erase dialog erases: the device's flash, or an external loader's memory.
struct SectorEraseTarget {
  bool external = false;
  int loaderIndex = -1;  // in the external loader list
};

class FlashCommands {
 public:
  explicit FlashCommands(AppContext &context) : context_(context) {}

  // Erase chip: asked first unless quiet; refused on a protected device. True when erased.
  bool EraseChip(FlashCommandView &view);
  // Erase bank 1 or 2.
  bool EraseBank(int bank, FlashCommandView &view);
  // The rows the sector erase dialog shows for target.
  std::vector<SectorEraseRow> SectorEraseRows(const SectorEraseTarget &target);
  // Erases the ticked rows; true when the dialog closes.
  bool ApplySectorErase(const SectorEraseTarget &target, const std::vector<SectorEraseRow> &rows,
                        const std::vector<bool> &ticked, FlashCommandView &view);
  // True when the flash is blank.
  bool BlankCheck(FlashCommandView &view);
  // Logs the checksum of the address and size fields' range, and gives it; false when none was
  // computed.
  bool MemoryChecksum(FlashCommandView &view, std::uint32_t *checksumOut = nullptr);
  void DisableAllProtection(FlashCommandView &view);

 private:
  bool ApplyFlashSectorErase(const std::vector<SectorEraseRow> &rows, const std::vector<bool> &ticked,
                             FlashCommandView &view);
  bool ApplyExternalSectorErase(int loaderIndex, const std::vector<SectorEraseRow> &rows,
                                const std::vector<bool> &ticked, FlashCommandView &view);
  // The three refusals of a protected device before an erase; true when one was given.
  bool RefusedByProtection();
  // The erase that replaces a sector erase on the devices that cannot erase those sectors alone.
  void ReplaceWithChipErase(FlashCommandView &view);
  // The checksum of the range computed on the host from a read of the target; false when the
  // read failed.
  bool HostChecksum(std::uint32_t address, std::uint32_t size, std::uint32_t &checksum);

  AppContext &context_;
};
