#include "target/device_identity.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "target/device_parameters.h"
#include "target/device_table.h"

namespace {

constexpr std::array<IdSearchStep, 1> kArmv6mOrder = {{{0x40015800, 0}}};
// The word at 0x40004000 carries the ID 12 bits up: 0x00450000 shifted right by 12 gives 0x450.
constexpr std::array<IdSearchStep, 5> kSearchOrder = {{
    {0xE0042000, 0}, {0x5C001000, 0}, {0xE00E1000, 0}, {0x40004000, 12}, {0xE0044000, 0}}};

constexpr std::array<uint16_t, 51> kSearchIds = {
    0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417, 0x418, 0x419, 0x420, 0x421, 0x422,
    0x423, 0x425, 0x427, 0x428, 0x429, 0x430, 0x431, 0x432, 0x433, 0x434, 0x435, 0x436, 0x437,
    0x438, 0x439, 0x440, 0x441, 0x442, 0x444, 0x445, 0x446, 0x447, 0x448, 0x449, 0x450, 0x451,
    0x452, 0x457, 0x458, 0x461, 0x462, 0x463, 0x469, 0x470, 0x472, 0x495, 0x9A8, 0x9B0};

template <std::size_t N>
bool Contains(const std::array<uint16_t, N> &ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr std::array<uint16_t, 10> kSize7A22 = {0x411, 0x413, 0x419, 0x421, 0x423,
                                                0x431, 0x433, 0x434, 0x441, 0x463};
constexpr std::array<uint16_t, 2> kSizeF442 = {0x449, 0x451};
constexpr std::array<uint16_t, 6> kSize75E0 = {0x415, 0x435, 0x460, 0x461, 0x462, 0x470};
constexpr std::array<uint16_t, 2> kSize804C = {0x416, 0x429};
constexpr std::array<uint16_t, 4> kSize807C = {0x417, 0x425, 0x447, 0x457};
constexpr std::array<uint16_t, 2> kSize80CC = {0x427, 0x437};
constexpr std::array<uint16_t, 10> kSizeF7CC = {0x422, 0x432, 0x438, 0x439, 0x440,
                                                0x442, 0x444, 0x445, 0x446, 0x448};
constexpr std::array<uint16_t, 5> kSizeNotRead = {0x450, 0x458, 0x495, 0x9A8, 0x9B0};

}  // namespace

// Bits 16 to 19 of the CPUID are the architecture field. 0x410CC200 has 0xC there and is Armv6-M;
// 0x412FC231 has 0xF and is not.
bool IsArmv6mCore(uint32_t cpuid) { return ((cpuid >> 16) & 0xF) == 0xC; }

std::span<const IdSearchStep> DeviceIdSearchOrder(uint32_t cpuid) {
  if (IsArmv6mCore(cpuid)) return kArmv6mOrder;
  return kSearchOrder;
}

bool IsKnownSearchId(uint32_t word) { return Contains(kSearchIds, word & 0xFFF); }

IdCheckResult CheckDeviceId(int read_status, uint32_t id_word, uint32_t access_port) {
  if (access_port == 1) {
    read_status = 0;
    id_word = 0x495;
  }
  // A failed bus read can return all ones. The mask ignores the top bit of each hex digit, so
  // 0xFFFFFFFF and 0x77777777 are both refused, as is 0. The word is returned even when it is not
  // valid.
  const bool valid = read_status == 0 && id_word != 0 && (id_word & 0x77777777) != 0x77777777;
  return {valid, id_word};
}

// No ID stands in more than one list, so the order of the tests doesn't matter; keep it so when
// adding one. An ID in no list, such as 0x410, gets the 16-bit read at the end.
FlashSizeSource FlashSizeSourceOf(uint32_t device_id) {
  const uint32_t id = device_id & 0xFFF;
  if (Contains(kSize7A22, id)) return {FlashSizeRead::kLow12, 0x1FFF7A22};
  if (Contains(kSizeF442, id)) return {FlashSizeRead::kLow12, 0x1FF0F442};
  if (id == 0x452) return {FlashSizeRead::kLow12, 0x1FF07A22};
  if (Contains(kSize75E0, id)) return {FlashSizeRead::kLow12, 0x1FFF75E0};
  if (Contains(kSize804C, id)) return {FlashSizeRead::kByte, 0x1FF8004C};
  if (Contains(kSize807C, id)) return {FlashSizeRead::kByte, 0x1FF8007C};
  if (id == 0x436) return {FlashSizeRead::kCode436, 0x1FF800CC};
  if (Contains(kSize80CC, id)) return {FlashSizeRead::kLow12, 0x1FF800CC};
  if (Contains(kSizeF7CC, id)) return {FlashSizeRead::kLow12, 0x1FFFF7CC};
  if (Contains(kSizeNotRead, id)) return {FlashSizeRead::kNotRead, 0};
  return {FlashSizeRead::kLow16, 0x1FFFF7E0};
}

bool IsFlashSizeUnknown(uint32_t kbytes) {
  return kbytes == kFlashSizeUnknown || kbytes == kFlashSizeUnreadable;
}

uint32_t InterpretFlashSize(uint32_t device_id, std::optional<uint32_t> word, uint32_t stored_size,
                            uint32_t stored_device) {
  const uint32_t id = device_id & 0xFFF;
  const FlashSizeSource source = FlashSizeSourceOf(id);
  // A size obtained for another device counts as none.
  const uint32_t own = stored_device == id ? stored_size : 0;
  // Stays in force for devices whose size is not read.
  uint32_t size = own;
  switch (source.kind) {
    case FlashSizeRead::kLow12: size = word ? (*word & 0xFFF) : kFlashSizeUnreadable; break;
    case FlashSizeRead::kLow16: size = word ? (*word & 0xFFFF) : kFlashSizeUnreadable; break;
    case FlashSizeRead::kByte: size = word ? (*word & 0xFF) : kFlashSizeUnreadable; break;
    case FlashSizeRead::kCode436:
      if (!word) {
        size = kFlashSizeUnreadable;
        break;
      }
      switch (*word & 0xFF) {
        case 0: size = 384; break;
        case 1: size = 256; break;
        case 16: size = 128; break;
        // An unlisted code keeps the size already held for this device, or 0, which becomes
        // unknown below.
        default: size = own; break;
      }
      break;
    case FlashSizeRead::kNotRead: break;
  }
  // Fixed for this device, whatever was read.
  if (id == 0x461) size = 1024;
  // These sizes stand in only for a failed read, so this must come before the unreadable marker
  // can be replaced below.
  if (size == kFlashSizeUnreadable) {
    if (id == 0x435) size = 256;
    if (id == 0x470) size = 2048;
    if (id == 0x460) size = 128;
  }
  if (size == 0 || size > 0x40000) size = kFlashSizeUnknown;
  // 0x450 is never read, so its size comes from the stored one. If that belongs to another device,
  // own is 0, the line above makes it unknown, and 2048 results.
  if (id == 0x450 && IsFlashSizeUnknown(size)) size = 2048;
  if (id == 0x495) size = 1024;
  return size;
}

// The limits themselves belong to the lower range: 3.3 V gives 2, exactly 2.7 V gives 1 and
// exactly 2.1 V gives 0. Range 3 never comes from a reading; ApplyDeviceRow presets it for some
// devices.
uint32_t VoltageRangeOf(std::optional<double> volts, uint32_t current_range) {
  if (!volts) return current_range;
  if (*volts > 2.7) return 2;
  if (*volts > 2.1) return 1;
  return 0;
}

bool RangeChosenWhenUnmeasured(uint32_t device_id) {
  static constexpr std::array<uint16_t, 14> kChosen = {0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433,
                                                        0x434, 0x441, 0x449, 0x451, 0x452, 0x458, 0x463};
  return Contains(kChosen, device_id);
}

// Expects the bare 12-bit ID. A full ID word with revision bits, such as 0x10006411, is above
// 0xFFF and gives "Not supported".
std::string DeviceName(uint32_t device_id, uint32_t cpuid, uint32_t flash_size) {
  if (device_id == 0) return "Unknown device";
  if (device_id > 0xFFF || FindDeviceRow(device_id) == nullptr) return "Not supported";
  char name[64];
  std::snprintf(name, sizeof name, "Vexa32 device 0x%03X", static_cast<unsigned>(device_id));
  std::string text = name;
  // Bits 4 to 7 are the last digit of the core's part number: 0x412FC231 gives 3, so M3. Any other
  // digit, including that of the default CPUID 0, gives M4.
  if (device_id == 0x411) return text + (((cpuid >> 4) & 0xF) == 3 ? " (M3)" : " (M4)");
  if (device_id == 0x416 || device_id == 0x429) {
    if (flash_size == 32) return text + " (32K)";
    if (flash_size == 64) return text + " (64K)";
    if (flash_size == 128) return text + " (128K)";
  }
  return text;
}
