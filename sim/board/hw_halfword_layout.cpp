/*
 * Holds the table of supported devices and turns raw option half-words into the OBR and WRPR
 * values. HalfWordObrOf first checks and unpacks the half-words, then packs them in the layout the
 * device's row selects.
 */
#include "sim/board/hw_halfword_layout.h"

#include "common/hw_flash.h"

namespace sim {

namespace {

constexpr std::uint32_t KB = 1024;

constexpr HalfWordDevice kDevices[] = {
    {0x410, HW_HALFWORD_FLASH_BASE, 1 * KB, HalfWordObr::kSubgroup1, HW_HALFWORD_OPTION_BASE, 0, 0},
    {0x422, HW_HALFWORD_FLASH_BASE, 2 * KB, HalfWordObr::kSubgroup03, HW_HALFWORD_OPTION_BASE, 0, 0},
    {0x430, HW_HALFWORD_FLASH_BASE, 2 * KB, HalfWordObr::kSubgroup1, HW_HALFWORD_OPTION_BASE, 0,
     HW_HALFWORD_BANK2_START_0X430},
    {0x440, HW_HALFWORD_FLASH_BASE, 1 * KB, HalfWordObr::kSubgroup03, HW_HALFWORD_OPTION_BASE, 0, 0},
    {0x9A8, HW_FLASHPAGE_FLASH_BASE, 1 * KB, HalfWordObr::kFlashPage, HW_FLASHPAGE_OPTION_BASE,
     HW_FLASHPAGE_ENABLE, 0},
    {0x9B0, HW_FLASHPAGE_FLASH_BASE, 2 * KB, HalfWordObr::kFlashPage, HW_FLASHPAGE_OPTION_BASE,
     HW_FLASHPAGE_ENABLE, 0},
};

std::uint32_t ValueByte(std::uint16_t half) { return half & 0xFFu; }
// True when the high byte is the inverse of the low one: 0x5AA5 passes (5A ^ A5 = FF), the erased
// 0xFFFF does not.
bool Complemented(std::uint16_t half) { return ((half >> 8) ^ (half & 0xFFu)) == 0xFFu; }

}  // namespace

// The row lives in a static table, so callers may keep the pointer or a reference to it.
const HalfWordDevice *FindHalfWordDevice(std::uint16_t id) {
  for (const HalfWordDevice &device : kDevices) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

// A half-word with a wrong complement sets OPTERR and loads as its default: all ones, so that the
// read-protection byte means level 1.
std::uint32_t HalfWordObrOf(const HalfWordDevice &device, const std::uint16_t (&options)[8]) {
  bool error = false;
  std::uint32_t bytes[4];
  // The flash-page layout checks the protection half-word alone, so the others cannot raise
  // OPTERR.
  const int checked = device.obr == HalfWordObr::kFlashPage ? 1 : 4;
  for (int i = 0; i < checked; ++i) {
    const bool good = Complemented(options[i]);
    error = error || !good;
    bytes[i] = good ? ValueByte(options[i]) : 0xFFu;
  }
  for (int i = checked; i < 4; ++i) bytes[i] = 0xFFu;
  const std::uint32_t rdp = bytes[0], user = bytes[1], data0 = bytes[2], data1 = bytes[3];
  std::uint32_t obr = error ? 1u : 0u;
  if (device.obr == HalfWordObr::kFlashPage) {
    obr |= (rdp == 0xA5 ? 0u : 1u) << 1;
  } else if (device.obr == HalfWordObr::kSubgroup1) {
    obr |= (rdp == 0xA5 ? 0u : 1u) << 1;
    // User keeps its low four bits; a data0 of 0x12 lands as 0x4800.
    obr |= (user & 0xFu) << 2 | data0 << 10 | data1 << 18;
  } else {
    const std::uint32_t level = rdp == 0xAA ? 0u : rdp == 0xCC ? 3u : 1u;
    // The 0xFF default falls into the last case, level 1.
    obr |= level << 1 | user << 8 | data0 << 16 | data1 << 24;
  }
  return obr;
}

std::uint32_t HalfWordWrprOf(const std::uint16_t (&options)[8]) {
  std::uint32_t wrpr = 0;
  // Half-words 4 to 7 fill bits 7:0 up to 31:24. Their complements are not checked here.
  for (int i = 0; i < 4; ++i) wrpr |= ValueByte(options[4 + i]) << (8 * i);
  return wrpr;
}

}  // namespace sim
