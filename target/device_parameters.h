// The parameters of the connected device, and how a device-table row fills them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint32_t kFlashSizeUnknown = 0xFFFF;    // after the range check
inline constexpr uint32_t kFlashSizeUnreadable = 0xFFF;  // a failed size read

struct DataEeprom {
  bool present = false;
  uint32_t base = 0;
  uint32_t size = 0;
  uint32_t second_base = 0;
  uint32_t second_size = 0;
  bool operator==(const DataEeprom &) const = default;
};

struct DeviceParameters {
  // Identification; kept across rows.
  uint32_t cpuid = 0;
  uint32_t id_word = 0;
  uint32_t revision_id = 0;
  bool identified = false;
  // Flash size in Kbytes and the device ID it was obtained for, so that no other device uses it.
  uint32_t flash_size = 0;
  uint32_t flash_size_device = 0;

  uint32_t device_id = 0;  // 0 for an ID without a row
  uint32_t flash_base = 0x08000000;
  uint32_t page_size = 0;
  uint32_t page_count = 0;
  uint32_t wrp_group_size = 0;
  uint32_t wrp_split_page = 0;
  uint32_t ram_base = 0x20000000;
  uint32_t ram_size = 0;
  uint32_t wrp_mask = 0xFFFFFFFF;
  uint32_t user_option_mask = 0xFF;
  uint32_t area_mask = 0;
  uint32_t optcr_keep_mask = 0;
  uint32_t bank_size = 0;
  bool dual_bank_mode = false;  // a 1-Mbyte sector device running as two banks of 512 Kbytes
  uint32_t area_unit = 0;
  uint32_t voltage_range = 0;
  uint32_t erased_value = 0xFFFFFFFF;
  DataEeprom eeprom;
  uint32_t otp_start = 0;
  uint32_t otp_end = 0;
  std::array<uint32_t, 24> sector_sizes{};  // Kbytes
  uint32_t sector_count = 0;
  uint32_t access_port_count = 1;
  std::string loader_file;  // file name in the program's flash-loader folder; empty for none
  bool operator==(const DeviceParameters &) const = default;
};

// Target values that some rows depend on, read before the row is applied.
struct RowInputs {
  int read_protection_level = -1;          // 0x419, 0x434; -1 when unknown
  uint32_t dual_bank_option = 0xFFFFFFFF;  // word at 0x1FFF7BF0 (0x419, 0x434)
  uint32_t option_control = 0xFFFFFFFF;    // OPTCR at 0x40023C14 (0x419, 0x434, 0x451)
  uint32_t option_register = 0xFFFFFFFF;   // OPTR at 0x40022020 (0x415, 0x461, 0x470)
  uint32_t area_unit_word_470 = 0xFFFFFFFF;   // word at 0x1FFF7500 (0x470)
};

// 0x419 and 0x434 can run as two banks: read protection at level 0 and bit 15 of the bank option
// word clear.
bool IsDualBankCapable(int readProtectionLevel, uint32_t dualBankOption);

// The parameters after identifying the device whose ID word is previous.id_word. Starts from the
// reset record, so nothing of an earlier device survives: only the identification fields, and the
// flash size and voltage range of the same device, are carried over from previous.
DeviceParameters ApplyDeviceRow(const DeviceParameters &previous, const RowInputs &inputs);

// The flash size a row may use: the stored size when it belongs to this device, else unknown.
uint32_t FlashSizeForDevice(const DeviceParameters &params, uint32_t device_id);

// The loader's path: program folder + "/FlashLoader/" + file name; empty when there is no loader.
std::string LoaderFilePath(const std::string &program_folder, const std::string &loader_file);
