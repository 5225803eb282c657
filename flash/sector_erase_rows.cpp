#include "flash/sector_erase_rows.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "loader/sector_map.h"
#include "optionbytes/ob_groups.h"
#include "target/device_identity.h"

namespace {

// In dual-bank 1-Mbyte mode the second bank's sectors are numbered from 12: rows 8 and up show
// and erase sector row + 4.
constexpr std::uint32_t kFirstBank2Row = 8;
constexpr std::uint32_t kBank2NumberGap = 4;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Kbytes(double kbytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%g K", kbytes);
  return text;
}

std::string Mbytes(double mbytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%g M", mbytes);
  return text;
}

std::string Numbered(const char *prefix, std::uint32_t number) {
  return std::string(prefix) + " " + std::to_string(number);
}

SectorEraseRow DataRow(EraseRowKind kind, const char *label, std::uint32_t number, std::uint32_t base,
                       std::uint32_t size) {
  return {kind, label, Hex32(base), Kbytes(size / 1024.0), number, base};
}

// The flash rows before the data-memory rows.
std::uint32_t FlashRowCount(const DeviceParameters &device, bool dualBankMode) {
  if (device.device_id == 0x451 && dualBankMode) return 12;
  if (device.device_id == 0x470) {
    const std::uint32_t fs = FlashSizeForDevice(device, device.device_id);
    // An unknown size would make thousands of rows of memory that may not be there: show none.
    if (IsFlashSizeUnknown(fs)) return 0;
    return dualBankMode ? fs / 4 : fs / 8;
  }
  return device.page_count;
}

}  // namespace

bool HasSectors(std::uint32_t deviceId) { return ObGroupOf(deviceId) == ObGroup::kOptcr; }

std::vector<SectorEraseRow> FlashEraseRows(const DeviceParameters &device, StorageInfo info, bool dualBankMode,
                                           bool dualBank1Mb) {
  const std::uint32_t n = std::min(FlashRowCount(device, dualBankMode), kMaxEraseRows);
  const char *prefix = HasSectors(device.device_id) ? "Sector" : "Page";
  std::vector<SectorEraseRow> rows;
  rows.reserve(n + 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    SectorEraseRow row;
    if (device.device_id == 0x470) {
      const std::uint32_t unit = dualBankMode ? 4096 : 8192;
      row.number = i;
      row.address = device.flash_base + i * unit;
      row.size = Kbytes(unit / 1024.0);
    } else {
      const bool bank2 = dualBank1Mb && i >= kFirstBank2Row;
      row.number = bank2 ? i + kBank2NumberGap : i;
      row.address = SectorStart(row.number, info, dualBank1Mb);
      // The size of the sector the row erases, which in the second bank is sector i + 4 as well.
      row.size = Kbytes(SectorSizeOf(row.number, info) / 1024.0);
    }
    row.label = Numbered(prefix, row.number);
    row.start = Hex32(row.address);
    rows.push_back(std::move(row));
  }
  if (device.eeprom.present && device.eeprom.size != 0) {
    rows.push_back(DataRow(EraseRowKind::kDataBank1, "Data Memory (Bank1)", 1, device.eeprom.base, device.eeprom.size));
  }
  if (device.eeprom.present && device.eeprom.second_size != 0) {
    rows.push_back(DataRow(EraseRowKind::kDataBank2, "Data Memory (Bank2)", 2, device.eeprom.second_base,
                           device.eeprom.second_size));
  }
  return rows;
}

std::vector<SectorEraseRow> ExternalEraseRows(const StorageInfo &info) {
  std::vector<SectorEraseRow> rows;
  std::uint64_t start = info.start_address;
  for (const StorageSectorRun &run : info.sectors) {
    const double kbytes = run.size / 1024.0;
    const std::string size = kbytes > 1024 ? Mbytes(kbytes / 1024.0) : Kbytes(kbytes);
    for (std::uint32_t j = 0; j < run.count && rows.size() < kMaxEraseRows; ++j) {
      const auto k = static_cast<std::uint32_t>(rows.size());
      const auto address = static_cast<std::uint32_t>(start);
      rows.push_back({EraseRowKind::kSector, Numbered("Sector", k), Hex32(address), size, k, address});
      start += run.size;
    }
  }
  return rows;
}
