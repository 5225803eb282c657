// The known devices, one row per device ID, as data. Rules that depend on the flash size, the
// revision or a register of the target are applied by ApplyDeviceRow (device_parameters.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// How a row's page count is found.
enum class PageCountRule : uint8_t {
  kFixed,       // page_count as given
  kHalfFs,      // flash size in Kbytes / 2 (2-Kbyte pages)
  kQuarterFs,   // flash size in Kbytes / 4 (4-Kbyte pages)
  kSpecial,     // worked out per device in ApplyDeviceRow
};

enum class SectorList : uint8_t { kNone, kA, kB, kC };

struct DeviceRow {
  uint16_t id;
  uint32_t page_size;
  uint32_t page_count;
  PageCountRule count_rule;
  uint32_t wrp_group_size;
  uint32_t wrp_split_page;
  uint32_t ram_size;
  std::optional<uint32_t> wrp_mask;  // none: the reset value stays
  uint32_t user_option_mask;
  const char *loader_file;
  bool sector_organised;  // voltage preset 2, sector list A, OTP 0x1FFF7800..0x1FFF7A10
  bool double_word;       // voltage preset 3, OTP 0x1FFF7000..0x1FFF7400
  uint32_t eeprom_size;   // non-zero: data EEPROM at 0x08080000, erased value 0, WRP mask 0
  uint32_t eeprom2_base;
  uint32_t eeprom2_size;
  std::optional<uint32_t> area_mask;
  std::optional<uint32_t> bank_size;
  SectorList sector_list;
  std::optional<uint32_t> otp_start;
  std::optional<uint32_t> otp_end;
  std::optional<uint32_t> voltage_preset;  // besides the sector-organised and double-word rows
  uint32_t optcr_keep_mask;
  std::optional<uint32_t> ram_base;
  uint32_t access_port_count;
};

// The row of a device ID (low 12 bits are compared), or nullptr when the ID has none.
const DeviceRow *FindDeviceRow(uint32_t device_id);

// Every row, in ascending ID order.
std::span<const DeviceRow> DeviceRows();

// Sector sizes in Kbytes of a sector list (empty for kNone).
std::span<const uint32_t> SectorSizes(SectorList list);

// Words of the target that some rows depend on, besides the option registers; read by the
// identification step.
inline constexpr uint32_t kDualBankOptionAddress = 0x1FFF7BF0;    // 0x419, 0x434: bit 15 clear
inline constexpr uint32_t kAreaUnit470Address = 0x1FFF7500;       // 0x470: bits 25 and 24
