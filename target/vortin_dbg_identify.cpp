// Identification: the reads that feed the device table's rules.
#include <algorithm>
#include <cstring>
#include <optional>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "common/status_code.h"
#include "target/device_identity.h"
#include "target/device_table.h"
#include "target/read_protection.h"
#include "target/vortin_dbg.h"

int VortinDBG::ReadWord(std::uint32_t address, std::uint32_t *word) {
  std::uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const int rc = probe_->ReadMemory(address, bytes, sizeof bytes, nullptr, settings_.access_port);
  if (rc != status::kOk) std::memset(bytes, 0xFF, sizeof bytes);
  *word = LoadLe32(bytes);
  return rc;
}

// Needs device_.cpuid, which picks the places to search. An ARMv6-M core has one place and its
// read error is returned; for other cores a failed read just moves the search on. When nothing
// matches, the caller gets the last word read.
int VortinDBG::ReadDeviceId(std::uint32_t *idWord) {
  const auto order = DeviceIdSearchOrder(device_.cpuid);
  std::uint32_t word = 0xFFFFFFFF;
  if (IsArmv6mCore(device_.cpuid)) {
    const int rc = ReadWord(order.front().address, &word);
    *idWord = word;
    return rc;
  }
  for (const IdSearchStep &step : order) {
    ReadWord(step.address, &word);
    word >>= step.shift;
    if (IsKnownSearchId(word)) {
      *idWord = word;
      return status::kOk;
    }
  }
  *idWord = word;
  return status::kUnknownTarget;
}

// Stores the ID word and the flag on failure as well, so an earlier valid result does not linger.
bool VortinDBG::CheckDeviceId() {
  std::uint32_t word = 0xFFFFFFFF;
  const int rc = ReadDeviceId(&word);
  const IdCheckResult check = ::CheckDeviceId(rc, word, settings_.access_port);
  device_.id_word = check.id_word;
  device_.identified = check.valid;
  return check.valid;
}

RowInputs VortinDBG::ReadRowInputs(std::uint32_t deviceId) {
  RowInputs in;
  switch (deviceId & HW_DEVICE_ID_MASK) {
    case 0x419:
    case 0x434:
      ReadWord(HW_OPTCR_OPTCR, &in.option_control);
      ReadWord(kDualBankOptionAddress, &in.dual_bank_option);
      // The protection level sits in the option-control register's second byte.
      in.read_protection_level = ReadProtectionLevelOfByte(static_cast<std::uint8_t>(in.option_control >> 8));
      break;
    case 0x451: ReadWord(HW_OPTCR_OPTCR, &in.option_control); break;
    // The bank-erase rule of 0x415 and 0x461 reads the same register.
    case 0x415:
    case 0x461: ReadWord(HW_OPTR_OPTR, &in.option_register); break;
    case 0x470:
      ReadWord(HW_OPTR_OPTR, &in.option_register);
      ReadWord(kAreaUnit470Address, &in.area_unit_word_470);
      break;
    default: break;
  }
  return in;
}

std::uint32_t VortinDBG::ReadFlashSize() {
  const std::uint32_t id = device_.device_id;
  const FlashSizeSource source = FlashSizeSourceOf(id);
  std::optional<std::uint32_t> word;
  if (source.kind != FlashSizeRead::kNotRead) {
    std::uint32_t value = 0;
    if (ReadWord(source.address, &value) == status::kOk) word = value;
  }
  // The stored size goes in with the device it belongs to, so flash_size_device may be updated
  // only after this call.
  device_.flash_size = InterpretFlashSize(id, word, device_.flash_size, device_.flash_size_device);
  device_.flash_size_device = id;
  return device_.flash_size;
}

int VortinDBG::IdentifyDevice() {
  std::uint32_t cpuid = 0;
  if (const int rc = ReadWord(HW_CPUID, &cpuid); rc != status::kOk) return rc;
  device_.cpuid = cpuid;

  std::uint32_t first = 0xFFFFFFFF;
  ReadDeviceId(&first);
  device_.revision_id = first >> 16;

  if (!CheckDeviceId()) return status::kNoTarget;

  rowInputs_ = ReadRowInputs(device_.id_word);
  device_ = ApplyDeviceRow(device_, rowInputs_);
  ReadFlashSize();

  double volts = 0.0;
  if (probe_->ReadTargetVoltage(&volts) == status::kOk) {
    device_.voltage_range = VoltageRangeOf(volts, device_.voltage_range);
  } else if (RangeChosenWhenUnmeasured(device_.device_id)) {
    device_.voltage_range = static_cast<std::uint32_t>(std::clamp(settings_.voltage_range, 0, 2));
  }
  return status::kOk;
}
