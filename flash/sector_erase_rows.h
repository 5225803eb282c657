// The rows of the sector erase dialog: the pages or sectors of the device's flash as its flash
// loader describes them, with the data-memory banks after them, or the sectors of an external
// memory. Each row says what it shows and which address erasing it erases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/storage_info.h"
#include "target/device_parameters.h"

enum class EraseRowKind { kSector, kDataBank1, kDataBank2 };

struct SectorEraseRow {
  EraseRowKind kind = EraseRowKind::kSector;
  std::string label;  // "Sector 3", "Page 7", "Data Memory (Bank1)"
  std::string start;  // "0x08004000"
  std::string size;   // "16 K", "64 M"
  std::uint32_t number = 0;   // the sector or page number the label and the log line give
  std::uint32_t address = 0;  // the address whose erase unit erasing the row erases
  bool operator==(const SectorEraseRow &) const = default;
};

// More rows than any memory has; a loader whose table claims more is cut here.
inline constexpr std::uint32_t kMaxEraseRows = 65536;

// The flash rows of the connected device from its flash loader's record: dualBankMode as the
// device's bank-mode bit reads, dualBank1Mb when a 1-Mbyte device runs as two banks.
std::vector<SectorEraseRow> FlashEraseRows(const DeviceParameters &device, StorageInfo info, bool dualBankMode,
                                           bool dualBank1Mb);
// One row per sector of an external loader's memory.
std::vector<SectorEraseRow> ExternalEraseRows(const StorageInfo &info);
// The sector label prefix of the device: "Sector" on the sector devices, else "Page".
bool HasSectors(std::uint32_t deviceId);
