/*
 * Maps an address to a page or sector number. Data-EEPROM areas are tried first, then the sector
 * layout, and remaining devices use a plain division by the page size.
 */
#include "target/page_of_address.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t KB = 1024;

// The same IDs as the table rows that are sector-organised or name a sector list; a new row of
// that kind needs its ID here too.
constexpr std::array<std::uint16_t, 14> kSectorDevices = {0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433,
                                                          0x434, 0x441, 0x449, 0x451, 0x452, 0x458, 0x463};
constexpr std::array<std::uint16_t, 9> kEepromDevices = {0x416, 0x417, 0x425, 0x427, 0x429,
                                                         0x436, 0x437, 0x447, 0x457};

template <std::size_t N>
bool In(const std::array<std::uint16_t, N> &ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool Inside(std::uint32_t address, std::uint32_t base, std::uint32_t size) {
  // The sum is made in 64 bits so that an area ending at the top of the address space does not
  // wrap to 0.
  return size != 0 && address >= base && std::uint64_t(address) < std::uint64_t(base) + size;
}

}  // namespace

std::uint32_t PageOfAddress(const DeviceParameters &device, std::uint32_t address) {
  const std::uint32_t id = device.device_id;
  if (In(kEepromDevices, id)) {
    if (Inside(address, device.eeprom.base, device.eeprom.size)) return device.page_count;
    if (Inside(address, device.eeprom.second_base, device.eeprom.second_size)) return device.page_count + 1;
  }
  // An address below the flash base counts as an offset already, so 0x4000 and 0x08004000 give the
  // same result.
  std::uint32_t offset = address >= device.flash_base ? address - device.flash_base : address;
  if (In(kSectorDevices, id)) {
    const std::uint32_t bankEnd = device.dual_bank_mode ? 512 * KB : 1024 * KB;
    std::uint32_t first = 0;
    // With 1-Mbyte banks, offset 0x120000 becomes 0x20000 in the second bank and yields 12 + 5 =
    // 17.
    if (offset > bankEnd - 1) {
      first = 12;
      offset -= bankEnd;
    }
    if (offset < 0x10000) return first + offset / (16 * KB);
    if (offset < 0x20000) return first + 4;
    if (offset < bankEnd) return first + 5 + (offset - 0x20000) / (128 * KB);
    return first;
  }
  return device.page_size == 0 ? 0 : offset / device.page_size;
}
