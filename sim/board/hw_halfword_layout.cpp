/*
 * Converts between the option half-words and the OBR and WRPR values a load makes of them, with
 * one constant table row per device choosing the format. LoadHalfWordOptions goes from memory to
 * registers and HalfWordBytesOfObr goes back from OBR to value bytes, so both must place the same
 * fields at the same bits. The functions keep no state: a caller gets its row from
 * FindHalfWordDevice and passes it to the others.
 */
#include "sim/board/hw_halfword_layout.h"

#include <algorithm>

#include "common/hw_flash.h"

namespace sim {

namespace {

constexpr std::uint32_t KB = 1024;

// The rows are filled by position, so they must follow the field order of HalfWordDevice.
constexpr HalfWordDevice kDevices[] = {
    {0x410, HW_HALFWORD_FLASH_BASE, 1 * KB, HalfWordObr::kSubgroup1, HW_HALFWORD_OPTION_BASE, 0, 0, 4, 0},
    {0x422, HW_HALFWORD_FLASH_BASE, 2 * KB, HalfWordObr::kSubgroup03, HW_HALFWORD_OPTION_BASE, 0, 0, 2, 61},
    {0x430, HW_HALFWORD_FLASH_BASE, 2 * KB, HalfWordObr::kSubgroup1, HW_HALFWORD_OPTION_BASE, 0,
     HW_HALFWORD_BANK2_START_0X430, 2, 61},
    {0x440, HW_HALFWORD_FLASH_BASE, 1 * KB, HalfWordObr::kSubgroup03, HW_HALFWORD_OPTION_BASE, 0, 0, 4, 0},
    {0x9A8, HW_FLASHPAGE_FLASH_BASE, 1 * KB, HalfWordObr::kFlashPage, HW_FLASHPAGE_OPTION_BASE,
     HW_FLASHPAGE_ENABLE, 0, 4, 0},
    {0x9B0, HW_FLASHPAGE_FLASH_BASE, 2 * KB, HalfWordObr::kFlashPage, HW_FLASHPAGE_OPTION_BASE,
     HW_FLASHPAGE_ENABLE, 0, 2, 61},
};

constexpr std::uint32_t kErasedByte = 0xFF;
constexpr std::uint8_t kLevel0Subgroup03 = 0xAA, kLevel0Other = 0xA5, kLevel2 = 0xCC;
constexpr std::uint8_t kLevel1 = 0x00;  // any other value means level 1

// The high byte must be the inverse of the low one: 0x5AA5 passes, while an erased 0xFFFF gives 0
// and fails.
bool Complemented(std::uint16_t half) { return ((half >> 8) ^ (half & 0xFFu)) == 0xFFu; }

}  // namespace

const HalfWordDevice *FindHalfWordDevice(std::uint16_t id) {
  for (const HalfWordDevice &device : kDevices) {
    // The pointer goes into the constant table, so it stays valid for the whole run.
    if (device.id == id) return &device;
  }
  return nullptr;
}

std::uint8_t HalfWordLevel0(const HalfWordDevice &device) {
  return device.obr == HalfWordObr::kSubgroup03 ? kLevel0Subgroup03 : kLevel0Other;
}

unsigned HalfWordLevels(const HalfWordDevice &device) { return device.obr == HalfWordObr::kSubgroup03 ? 3 : 2; }

std::uint8_t HalfWordRdpOfLevel(const HalfWordDevice &device, unsigned level) {
  // Any level above 1 gives CC whatever the device, so callers stay below HalfWordLevels.
  return level == 0 ? HalfWordLevel0(device) : level == 1 ? kLevel1 : kLevel2;
}

void HalfWordBytesOfObr(const HalfWordDevice &device, std::uint32_t obr, std::uint8_t (&bytes)[8]) {
  if (device.obr == HalfWordObr::kSubgroup03) {
    const std::uint32_t rdprt = (obr >> 1) & 3u;
    // RDPRT 2 is a pattern no load gives; it becomes level 1 and loads back as 1.
    bytes[0] = rdprt == 0 ? kLevel0Subgroup03 : rdprt == 3 ? kLevel2 : kLevel1;
    bytes[1] = std::uint8_t(obr >> 8);
    bytes[2] = std::uint8_t(obr >> 16);
    bytes[3] = std::uint8_t(obr >> 24);
    return;
  }
  bytes[0] = (obr & 2u) ? kLevel1 : kLevel0Other;
  if (device.obr == HalfWordObr::kFlashPage) return;
  // Needs bytes[1] set on entry, since its upper four bits survive: 0xF0 with 3 in OBR bits 5:2
  // becomes 0xF3.
  bytes[1] = std::uint8_t((bytes[1] & 0xF0u) | ((obr >> 2) & 0xFu));
  bytes[2] = std::uint8_t(obr >> 10);
  bytes[3] = std::uint8_t(obr >> 18);
}

unsigned HalfWordWrpBit(const HalfWordDevice &device, std::uint32_t page) {
  // With 2 pages per bit and a split at 61, page 61 falls under bit 30 and page 62 onwards under
  // bit 31.
  if (device.wrpSplitPage != 0 && page > device.wrpSplitPage) return 31;
  return unsigned(std::min<std::uint32_t>(page / device.wrpPages, 31));
}

// A half-word with a wrong complement (an erased one too) sets OPTERR and loads as its default,
// all ones: the read-protection byte then means level 1 and no page is write-protected.
HalfWordLoaded LoadHalfWordOptions(const HalfWordDevice &device, const std::uint16_t (&options)[8]) {
  const bool flashPage = device.obr == HalfWordObr::kFlashPage;
  bool error = false;
  std::uint32_t bytes[8];
  for (int i = 0; i < 8; ++i) {
    const bool reserved = flashPage && i >= 1 && i < 4;
    const bool good = Complemented(options[i]);
    // Reserved half-words never raise OPTERR, whatever they hold.
    if (!reserved) error = error || !good;
    bytes[i] = good && !reserved ? options[i] & 0xFFu : kErasedByte;
  }
  const std::uint32_t rdp = bytes[0], user = bytes[1], data0 = bytes[2], data1 = bytes[3];
  HalfWordLoaded loaded;
  for (int i = 0; i < 4; ++i) loaded.wrpr |= bytes[4 + i] << (8 * i);
  std::uint32_t obr = error ? 1u : 0u;
  if (device.obr == HalfWordObr::kSubgroup03) {
    const std::uint32_t rdprt = rdp == kLevel0Subgroup03 ? 0u : rdp == kLevel2 ? 3u : 1u;
    // RDPRT skips a code, so 3 stands for level 2.
    loaded.level = rdprt == 0 ? 0 : rdprt == 3 ? 2 : 1;
    obr |= rdprt << 1 | user << 8 | data0 << 16 | data1 << 24;
  } else {
    loaded.level = rdp == kLevel0Other ? 0 : 1;
    obr |= std::uint32_t(loaded.level) << 1;
    // A5 with user, data0 and data1 all FF gives 0x03FFFC3C.
    if (!flashPage) obr |= (user & 0xFu) << 2 | data0 << 10 | data1 << 18;
  }
  loaded.obr = obr;
  return loaded;
}

}  // namespace sim
