// The parts of identifying a device that need no target traffic: where to look for the ID, when
// an ID is valid, how a flash-size read is read, the voltage range and the display names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// One place the device-ID register may be: the word read there, shifted right, holds the ID.
struct IdSearchStep {
  uint32_t address;
  uint32_t shift;
};

// Where the ID is searched, in order, for the core whose CPUID is given. An Armv6-M core has
// one place only, whose word is taken as it is.
std::span<const IdSearchStep> DeviceIdSearchOrder(uint32_t cpuid);

bool IsArmv6mCore(uint32_t cpuid);

// The low 12 bits of the word are an ID the search accepts.
bool IsKnownSearchId(uint32_t word);

struct IdCheckResult {
  bool valid;
  uint32_t id_word;
};

// The check of an ID read: with access port 1 the word is 0x495 and the read counts as good.
IdCheckResult CheckDeviceId(int read_status, uint32_t id_word, uint32_t access_port);

// How the flash size of a device is read.
enum class FlashSizeRead : uint8_t {
  kLow12,    // a word, low 12 bits
  kLow16,    // a word, low 16 bits
  kByte,     // a word, low 8 bits
  kCode436,  // a size code byte
  kNotRead,  // no register: the stored size of the same device stays
};

struct FlashSizeSource {
  FlashSizeRead kind;
  uint32_t address;  // 0 when not read
};

FlashSizeSource FlashSizeSourceOf(uint32_t device_id);

// Both values mean the size is unknown.
bool IsFlashSizeUnknown(uint32_t kbytes);

// The flash size in Kbytes to store for a device, from the word read at its source (nullopt when
// the read failed, or for devices not read). stored_size and stored_device are the size held now
// and the device it was obtained for: a size of another device is never carried over.
uint32_t InterpretFlashSize(uint32_t device_id, std::optional<uint32_t> word, uint32_t stored_size,
                            uint32_t stored_device);

// The voltage range from the target voltage; without a reading the current range stays.
uint32_t VoltageRangeOf(std::optional<double> volts, uint32_t current_range);
// The sector-organised devices whose range the user chooses when the voltage cannot be read.
bool RangeChosenWhenUnmeasured(uint32_t device_id);

// The display name of a device ID; the CPUID and flash size pick the variants of some rows.
std::string DeviceName(uint32_t device_id, uint32_t cpuid = 0, uint32_t flash_size = 0);
