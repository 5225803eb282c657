#include "target/device_parameters.h"

#include <algorithm>

#include "target/device_table.h"

namespace {

constexpr uint32_t kEepromBase = 0x08080000;

uint32_t SectorCount411(uint32_t fs) {
  switch (fs) {
    case 256: return 6;
    case 512: return 8;
    case 768: return 10;
    // Also taken when the size is unknown.
    default: return 12;
  }
}

// Each listed mask is fs * 64 - 1: 512 gives 32767, which is 0x7FFF. Other sizes get the mask of
// 512.
uint32_t AreaMask470(uint32_t fs) {
  switch (fs) {
    case 256: return 0x3FFF;
    case 512: return 0x7FFF;
    case 1024: return 0xFFFF;
    case 2048: return 0x1FFFF;
    default: return 0x7FFF;
  }
}

uint32_t AreaMask415(uint32_t fs, uint32_t previous) {
  switch (fs) {
    case 256: return 0x3FFF;
    case 512: return 0x7FFF;
    case 1024: return 0xFFFF;
    default: return previous;  // other sizes name no mask
  }
}

void ApplyPageCountRule(const DeviceRow &row, uint32_t fs, const RowInputs &in, DeviceParameters &p) {
  switch (row.count_rule) {
    case PageCountRule::kFixed: p.page_count = row.page_count; return;
    case PageCountRule::kHalfFs: p.page_count = fs / 2; return;
    case PageCountRule::kQuarterFs: p.page_count = fs / 4; return;
    case PageCountRule::kSpecial: break;
  }
  switch (row.id) {
    case 0x411: p.page_count = SectorCount411(fs); break;
    case 0x413: p.page_count = fs == 512 ? 8 : 12; break;
    case 0x423: p.page_count = fs == 128 ? 5 : 6; break;
    case 0x419:
    case 0x434: {
      p.page_count = fs == 1024 ? 12 : 24;
      if (IsDualBankCapable(in.read_protection_level, in.dual_bank_option)) {
        p.page_count = 12;
        p.loader_file = "0x413.qxldr";
        if (in.option_control & (1u << 30)) {
          p.page_count = 16;
          p.dual_bank_mode = true;
          p.loader_file = row.id == 0x419 ? "0x419_DB1M_On.qxldr" : "0x434_DB1M_On.qxldr";
        }
      }
      break;
    }
    case 0x436:
      if (fs == 256) {
        p.page_count = 1024;
        p.ram_size = 16384;
        p.loader_file = "0x427.qxldr";
      } else {
        p.page_count = 1536;
      }
      break;
    case 0x447: p.page_count = fs > 0 && fs < kFlashSizeUnreadable ? fs * 1024 / 128 : 1536; break;
    case 0x451:
      if (in.option_control & (1u << 29)) {
        p.page_count = 12;
        p.loader_file = "0x451.qxldr";
      } else {
        p.page_count = 24;
        p.wrp_group_size = 2;
        p.loader_file = "0x451_DB_On.qxldr";
      }
      break;
    case 0x470:
      if (in.option_register & ((1u << 22) | (1u << 30) | (1u << 31))) {
        p.page_size = 4096;
        p.page_count = fs / 4;
      } else {
        p.page_size = 8192;
        p.page_count = fs / 8;
      }
      break;
    default: p.page_count = row.page_count; break;
  }
}

}  // namespace

// A set bit 15 rules dual bank out, and so does any read protection level other than 0.
bool IsDualBankCapable(int readProtectionLevel, uint32_t dualBankOption) {
  return readProtectionLevel == 0 && (dualBankOption & (1u << 15)) == 0;
}

uint32_t FlashSizeForDevice(const DeviceParameters &params, uint32_t device_id) {
  return params.flash_size_device == (device_id & 0xFFF) ? params.flash_size : kFlashSizeUnknown;
}

DeviceParameters ApplyDeviceRow(const DeviceParameters &previous, const RowInputs &in) {
  const uint32_t id = previous.id_word & 0xFFF;
  // A device_id of 0 marks a record without a row, so it never counts as the same device. On a
  // change of device the old voltage range is not carried over.
  const bool same_device = previous.device_id != 0 && previous.device_id == id;

  DeviceParameters p;  // the reset record
  p.cpuid = previous.cpuid;
  p.id_word = previous.id_word;
  p.revision_id = previous.revision_id;
  p.identified = previous.identified;
  p.flash_size = previous.flash_size;
  p.flash_size_device = previous.flash_size_device;
  if (same_device) p.voltage_range = previous.voltage_range;

  const DeviceRow *row = FindDeviceRow(id);
  if (row == nullptr) {
    // Makes the next call treat whatever it finds as a new device.
    p.device_id = 0;
    p.page_size = 1024;
    p.page_count = 128;
    p.wrp_group_size = 4;
    p.wrp_split_page = 0;
    return p;  // no loader file, RAM size 0
  }

  const uint32_t fs = FlashSizeForDevice(previous, id);
  p.device_id = row->id;
  p.page_size = row->page_size;
  p.wrp_group_size = row->wrp_group_size;
  p.wrp_split_page = row->wrp_split_page;
  p.ram_size = row->ram_size;
  if (row->wrp_mask) p.wrp_mask = *row->wrp_mask;
  p.user_option_mask = row->user_option_mask;
  p.loader_file = row->loader_file;
  p.optcr_keep_mask = row->optcr_keep_mask;
  p.access_port_count = row->access_port_count;
  if (row->ram_base) p.ram_base = *row->ram_base;

  SectorList list = row->sector_list;
  // Group defaults come before the row's optional values below, which must be able to override
  // them. This group also replaces the row's own sector list.
  if (row->sector_organised) {
    p.voltage_range = 2;
    list = SectorList::kA;
    p.otp_start = 0x1FFF7800;
    p.otp_end = 0x1FFF7A10;
  }
  if (row->double_word) {
    p.voltage_range = 3;
    p.otp_start = 0x1FFF7000;
    p.otp_end = 0x1FFF7400;
  }
  if (row->voltage_preset) p.voltage_range = *row->voltage_preset;
  if (row->otp_start) p.otp_start = *row->otp_start;
  if (row->otp_end) p.otp_end = *row->otp_end;
  if (row->area_mask) p.area_mask = *row->area_mask;
  if (row->bank_size) p.bank_size = *row->bank_size;
  const auto sizes = SectorSizes(list);
  std::copy(sizes.begin(), sizes.end(), p.sector_sizes.begin());
  p.sector_count = static_cast<uint32_t>(sizes.size());

  if (row->eeprom_size != 0) {
    p.eeprom.present = true;
    p.eeprom.base = kEepromBase;
    p.eeprom.size = row->eeprom_size;
    p.eeprom.second_base = row->eeprom2_base;
    p.eeprom.second_size = row->eeprom2_size;
    // EEPROM devices use 0 as the erased value. The zero wrp_mask here replaces one copied from
    // the row, so this block must stay after that copy.
    p.erased_value = 0;
    p.wrp_mask = 0;
  }

  ApplyPageCountRule(*row, fs, in, p);

  switch (row->id) {
    case 0x415:
      // Half the flash in bytes: 1024 Kbytes give 524288.
      p.bank_size = fs * 512;
      p.area_mask = AreaMask415(fs, p.area_mask);
      break;
    case 0x432:
      // Revision 0x1000 lacks bit 6 in the mask, here and for 0x440.
      p.user_option_mask = previous.revision_id == 0x1000 ? 0xB7 : 0xF7;
      break;
    case 0x440:
      p.user_option_mask = previous.revision_id == 0x1000 ? 0x37 : 0x77;
      break;
    case 0x447:
      p.eeprom.present = true;
      // Lies 3072 bytes above kEepromBase, directly after the first bank. With 64 Kbytes of flash,
      // the first bank's base and size stay as the earlier steps left them.
      p.eeprom.second_base = 0x08080C00;
      p.eeprom.second_size = 3072;
      if (fs != 64) {
        p.eeprom.base = kEepromBase;
        p.eeprom.size = 3072;
      }
      break;
    case 0x470: {
      p.bank_size = fs * 512;
      const uint32_t both = (1u << 25) | (1u << 24);
      // The unit is 22 only when bits 24 and 25 are both set and the size is not 2048; one clear
      // bit is enough for 8.
      p.area_unit = (fs == 2048 || (in.area_unit_word_470 & both) != both) ? 8 : 22;
      p.area_mask = AreaMask470(fs);
      break;
    }
    default: break;
  }
  return p;
}

// No loader file gives an empty path, not the bare folder. An empty program folder gives a path
// relative to the working directory.
std::string LoaderFilePath(const std::string &program_folder, const std::string &loader_file) {
  if (loader_file.empty()) return {};
  std::string path = program_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "FlashLoader/" + loader_file;
}
