#include "flash/protection_checks.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "optionbytes/ob_groups.h"

namespace {

// Devices whose write-protection bits turn into read-protection bits when SPRMOD is set.
constexpr std::uint32_t kSprmodReadBits[] = {0x419, 0x423, 0x433, 0x458, 0x431, 0x421, 0x434, 0x441, 0x463};
// Devices whose SPRMOD (WPRMOD) makes a cleared protection bit protect against reads, a bit per
// 16 sectors.
constexpr std::uint32_t kSprmodGroupBits[] = {0x427, 0x423, 0x433, 0x419, 0x417, 0x429, 0x431, 0x447, 0x425,
                                              0x421, 0x434, 0x441, 0x458, 0x457, 0x452, 0x450, 0x463};

template <std::size_t N>
bool In(const std::uint32_t (&ids)[N], std::uint32_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}
bool In(std::initializer_list<std::uint32_t> ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Bit n of word, with n taken modulo 32 as the device does.
bool Bit(std::uint32_t word, std::uint32_t n) { return (word >> (n & 31u)) & 1u; }

// The page of an area bound given in 8-byte units.
std::uint32_t PageOfBound(std::uint32_t bound) { return static_cast<std::uint32_t>(bound * 8u) / 2048u; }

bool InArea(std::uint32_t page, std::uint32_t start, std::uint32_t end) {
  return PageOfBound(start) <= page && page <= PageOfBound(end);
}

bool AreasReadProtected(const OB_STRUCT &r, int sector, std::uint32_t id) {
  const std::uint32_t s = static_cast<std::uint32_t>(sector);
  if (In({0x415, 0x461, 0x470, 0x495}, id)) {
    if (r.pcrop1_start > r.pcrop1_end && r.pcrop2_start > r.pcrop2_end) return false;
    if (sector == -1) return true;
    return InArea(s, r.pcrop1_start, r.pcrop1_end) || InArea(s, r.pcrop2_start, r.pcrop2_end);
  }
  if (In({0x435, 0x462}, id)) {
    if (r.pcrop1_start > r.pcrop1_end) return false;
    if (sector == -1) return true;
    return InArea(s, r.pcrop1_start, r.pcrop1_end);
  }
  if (id == 0x450) {
    return r.pcrop1_start <= r.pcrop1_end || r.pcrop2_start <= r.pcrop2_end || (r.wrp1 & 0xFFFFu) != 0xFFFFu;
  }
  return false;
}

// The read-protection byte in the option registers, and in the option image in system memory.
std::optional<std::uint32_t> RegisterRdpByte(std::uint32_t id) {
  const ObGroup g = ObGroupOf(id);
  if (g == ObGroup::kOptcr) return 0x40023C15;
  if (In({0x415, 0x435, 0x461, 0x462}, id)) return 0x40022020;
  if (IsPecrGroup(g)) return 0x1FF80000;
  if (In({0x422, 0x432, 0x438, 0x439, 0x440, 0x442, 0x444, 0x445, 0x446, 0x448}, id)) return 0x1FFFF800;
  return std::nullopt;
}
std::optional<std::uint32_t> ImageRdpByte(std::uint32_t id) {
  if (In({0x411, 0x413, 0x419, 0x421, 0x423, 0x431, 0x433, 0x434, 0x441, 0x458, 0x463}, id)) return 0x1FFFC001;
  if (In({0x415, 0x435, 0x461, 0x462}, id)) return 0x1FFF7800;
  if (In({0x449, 0x451, 0x452}, id)) return 0x1FFF0001;
  return std::nullopt;
}

// Whether the block [address, address + length) holds target, and that byte is 0xCC.
bool WritesLevel2At(std::optional<std::uint32_t> target, std::uint32_t address, const std::uint8_t *bytes,
                    std::uint32_t length) {
  if (!target || *target < address) return false;
  const std::uint32_t offset = *target - address;
  return offset < length && bytes[offset] == 0xCC;
}

}  // namespace

bool IsReadProtected(const OB_STRUCT &record, int sector, const DeviceParameters &device) {
  const std::uint32_t id = device.device_id;
  if (In(kSprmodReadBits, id) && record.SPRMOD != 0 && record.wrp1 != 0) {
    if (sector == -1 || Bit(record.wrp1, static_cast<std::uint32_t>(sector))) return true;
  }
  const bool allSet = record.wrp1 == 0xFFFFFFFF && (record.wrp2 == 0xFFFFFFFF || id != 0x427);
  if (In(kSprmodGroupBits, id) && record.SPRMOD != 0 && !allSet) {
    if (sector == -1) return true;
    const std::uint32_t bit = static_cast<std::uint32_t>(sector / 16);
    const std::uint32_t word = sector <= 511 ? record.wrp1 : record.wrp2;
    if (!Bit(word, bit)) return true;
  }
  return AreasReadProtected(record, sector, id);
}

bool IsWriteProtected(const OB_STRUCT &r, const DeviceParameters &device) {
  if (IsReadProtected(r, -1, device)) return true;
  const std::uint32_t id = device.device_id;
  const std::uint32_t mask = device.wrp_mask;
  if (mask == 0) {
    switch (id) {
      case 0x437: return r.wrp1 != 0 || r.wrp2 != 0 || r.wrp3 != 0 || r.wrp4 != 0;
      case 0x436: return r.wrp1 != 0 || r.wrp2 != 0 || r.wrp3 != 0;
      case 0x427:
      case 0x447: return r.SPRMOD != 1 && (r.wrp1 != 0 || r.wrp2 != 0);
      case 0x417:
      case 0x429: return r.SPRMOD != 1 && r.wrp1 != 0;
      default: return r.wrp1 != 0;
    }
  }
  if (In(kSprmodReadBits, id) && r.SPRMOD == 1) return false;
  const bool area1 = r.wrp1a_start <= r.wrp1a_end || r.wrp1b_start <= r.wrp1b_end;
  const bool area2 = r.wrp2a_start <= r.wrp2a_end || r.wrp2b_start <= r.wrp2b_end;
  if (In({0x415, 0x461, 0x470}, id)) return area1 || area2;
  if (In({0x435, 0x462, 0x495, 0x460}, id)) return area1;
  return (r.wrp1 & mask) != mask;  // a bit that reads 0 protects its sectors
}

bool IsOptionByteAddress(std::uint32_t a, std::uint32_t deviceId) {
  const ObGroup g = ObGroupOf(deviceId);
  if (IsHalfWordGroup(g)) return a >= 0x1FFFF800 && a <= 0x1FFFF810;
  if (IsPecrGroup(g)) return a >= 0x1FF80000 && a < 0x1FF80088;
  if (g == ObGroup::kOptcr) return a >= 0x40023C14 && a < 0x40023C18;
  if (In({0x415, 0x461}, deviceId)) return a >= 0x40022020 && a < 0x40022054;
  if (In({0x9A8, 0x9B0}, deviceId)) return a >= 0x08040800 && a < 0x08040810;
  return false;
}

bool IsSystemArea(std::uint32_t a, std::uint32_t deviceId) {
  const ObGroup g = ObGroupOf(deviceId);
  if (IsHalfWordGroup(g)) return a >= 0x1FFFF800 && a <= 0x1FFFF810;
  if (IsPecrGroup(g)) return a >= 0x1FF80000 && a <= 0x1FF80087;
  if (g == ObGroup::kOptcr) {
    if ((a >= 0x1FFFC000 && a < 0x1FFFC010) || (a >= 0x1FFEC000 && a <= 0x1FFEC00F)) return true;
    // The devices that keep their option images at 0x1FFF0000 instead.
    if (In({0x449, 0x451, 0x452}, deviceId)) {
      return a >= 0x1FFF0000 && a <= (deviceId == 0x452 ? 0x1FFF002Fu : 0x1FFF001Fu);
    }
    return false;
  }
  // Both banks' option areas and what lies between them.
  if (In({0x415, 0x435, 0x461, 0x462}, deviceId)) return a >= 0x1FFF7800 && a <= 0x1FFFF827;
  if (In({0x9A8, 0x9B0}, deviceId)) return a >= 0x08040800 && a <= 0x0804080F;
  return false;
}

bool SetsRdpLevel2(std::uint32_t address, const std::uint8_t *bytes, std::uint32_t length, std::uint32_t deviceId) {
  if (bytes == nullptr) return false;
  return WritesLevel2At(RegisterRdpByte(deviceId), address, bytes, length) ||
         WritesLevel2At(ImageRdpByte(deviceId), address, bytes, length);
}
