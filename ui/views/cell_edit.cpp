/*
 * Turns the text typed into a grid cell into a checked number, and sorts target addresses into the
 * kinds of memory that decide how a write is handled. CheckCellValue builds on ParseHexValue and
 * adds the limits of the cell's width. KindOfAddress tests for RAM first and then uses
 * InFlashRange. The functions keep no state; the device's parameters are passed in.
 */
#include "ui/views/cell_edit.h"

#include <algorithm>
#include <cctype>

namespace {

// Devices with RAM at 0x10000000 besides their main RAM.
constexpr std::uint32_t kSecondRamDevices[] = {0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433,
                                               0x434, 0x441, 0x449, 0x451, 0x452, 0x458, 0x463};
// Devices whose flash range ends with their data EEPROM.
constexpr std::uint32_t kEepromDevices[] = {0x416, 0x417, 0x425, 0x427, 0x429, 0x436, 0x437, 0x447, 0x457};

template <std::size_t N>
bool Listed(const std::uint32_t (&list)[N], std::uint32_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

bool InExternalWindow(std::uint32_t address) {
  return (address >= 0x60000000 && address < 0xA0000000) || (address >= 0xC0000000 && address < 0xE0000000);
}

}  // namespace

// Reads digits up to the first other character, so "12 34" gives 0x12. Text without a leading
// digit gives no value, which callers can tell from a real 0.
std::optional<std::uint64_t> ParseHexValue(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // The prefix is skipped only if a digit follows it. A bare "0x" is therefore read as the digit 0
  // and gives 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const std::uint64_t digit = c <= '9' ? c - '0' : c - 'a' + 10;
    // Too many digits hold the value at UINT64_MAX instead of wrapping, so an overlong entry can't
    // slip through the range checks as a small number.
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | digit;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

CellValue CheckCellValue(const std::string &text, int width, bool noDigitsIsZero) {
  static const char kByteRange[] = "Value must be between 0x00 and 0xFF !";
  static const char kHalfRange[] = "Value must be between 0x0000 and 0xFFFF !";
  static const char kWordRange[] = "Value must be between 0x00000000 and 0xFFFFFFFF !";
  std::optional<std::uint64_t> parsed = ParseHexValue(text);
  if (!parsed) {
    if (!noDigitsIsZero) return {false, 0, kByteRange};
    parsed = 0;
  }
  // 0x1FF is refused at width 1 but accepted at width 2. Width 4 is limited by the last check
  // alone.
  if (width == 1 && *parsed > 0xFF) return {false, 0, kByteRange};
  if (width == 2 && *parsed > 0xFFFF) return {false, 0, kHalfRange};
  if (*parsed > 0xFFFFFFFF) return {false, 0, kWordRange};
  return {true, static_cast<std::uint32_t>(*parsed), ""};
}

bool FitsInBytes(std::uint32_t value, std::uint32_t count) {
  // A count of 4 is answered first because shifting a 32-bit 1 by 32 is undefined. A count of 2
  // gives the limit 0xFFFF.
  return count >= 4 || value <= (std::uint32_t{1} << (8 * count)) - 1;
}

bool InFlashRange(std::uint32_t address, const DeviceParameters &device) {
  // flash_size is in units of 1024 bytes: base 0x08000000 and size 128 end at 0x08020000,
  // exclusive. The 64-bit sum can't wrap near the top of the address space.
  std::uint64_t end = std::uint64_t(device.flash_base) + std::uint64_t(device.flash_size) * 1024;
  if (Listed(kEepromDevices, device.device_id) && device.eeprom.present) {
    // The range is only stretched, so addresses between the end of flash and the EEPROM count as
    // flash too.
    end = std::max(end, std::uint64_t(device.eeprom.base) + device.eeprom.size);
    if (device.eeprom.second_size != 0) {
      end = std::max(end, std::uint64_t(device.eeprom.second_base) + device.eeprom.second_size);
    }
  }
  return address >= device.flash_base && address < end;
}

MemoryKind KindOfAddress(std::uint32_t address, const DeviceParameters &device) {
  // RAM has no upper limit here: with ram_base at 0x20000000, 0x60000000 passes this test and is
  // then told apart as external memory.
  const bool ram = address >= device.ram_base ||
                   (Listed(kSecondRamDevices, device.device_id) && address >= 0x10000000 && address < 0x10010000);
  if (ram) return InExternalWindow(address) ? MemoryKind::kExternal : MemoryKind::kRam;
  // OTP is what remains: an address below RAM and outside the flash range.
  return InFlashRange(address, device) ? MemoryKind::kFlash : MemoryKind::kOtp;
}

const char *WritingText(MemoryKind kind) {
  switch (kind) {
    case MemoryKind::kExternal: return "Programming external memory...";
    case MemoryKind::kRam: return "Programming Ram memory...";
    case MemoryKind::kFlash: return "Programming flash memory...";
    case MemoryKind::kOtp: break;
  }
  return "Programming OTP flash memory...";
}
