/*
 * Describes the OPTCR devices as a table and derives from it, the flash size and an OPTCR value
 * which sectors exist and which option bit covers each. OptcrDualBank decides the bank count, and
 * OptcrSectors builds the list from it. OptcrWrpBit needs the same bank decision as that list, or
 * the index would point at the wrong bit.
 */
#include "sim/board/hw_optcr_layout.h"

#include "common/hw_flash.h"

namespace sim {

namespace {

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;
constexpr std::uint32_t kSectorsPerBank = 12;

// The list adds up to 1 Mbyte, the large one below to 2 Mbytes.
constexpr std::uint32_t kSmallSectors[kSectorsPerBank] = {16 * KB, 16 * KB,  16 * KB,  16 * KB,  64 * KB,  128 * KB,
                                                          128 * KB, 128 * KB, 128 * KB, 128 * KB, 128 * KB, 128 * KB};
constexpr std::uint32_t kLargeSectors[kSectorsPerBank] = {32 * KB,  32 * KB,  32 * KB,  32 * KB,  128 * KB, 256 * KB,
                                                          256 * KB, 256 * KB, 256 * KB, 256 * KB, 256 * KB, 256 * KB};

const std::vector<OptcrDevice> &Devices() {
  // Never destroyed: board threads may still read it while the process exits.
  static const std::vector<OptcrDevice> &devices = *new std::vector<OptcrDevice>{
      {0x413, false, OptcrBanks::kSingle, false, HW_OPTCR_OTP_BASE, HW_OPTCR_OTP_SIZE, HW_OPTCR_OTP_LOCK_BASE, 1,
       {{0, 0, 0x1FFFC000}, {0, 16, 0x1FFFC008}}, OptcrWrp::kOneBitEach, false},
      {0x419, false, OptcrBanks::kDb1m, true, HW_OPTCR_OTP_BASE, HW_OPTCR_OTP_SIZE, HW_OPTCR_OTP_LOCK_BASE, 2,
       {{0, 0, 0x1FFFC000}, {0, 16, 0x1FFFC008}, {1, 16, 0x1FFEC008}}, OptcrWrp::kSecondBank, true},
      {0x451, true, OptcrBanks::kNdbank, true, HW_OPTCR_OTP_BASE_0X451, HW_OPTCR_OTP_SIZE_0X451,
       HW_OPTCR_OTP_LOCK_BASE_0X451, 2,
       {{0, 0, 0x1FFF0000}, {0, 16, 0x1FFF0008}, {1, 0, 0x1FFF0010}, {1, 16, 0x1FFF0018}},
       OptcrWrp::kPairsWhenDual, false},
  };
  return devices;
}

// The sectors of one bank of bankSize bytes from offset, as many of the list as fit.
void AddBank(std::vector<FlashSector> &out, const std::uint32_t (&list)[kSectorsPerBank], int bank,
             std::uint32_t offset, std::uint32_t bankSize) {
  // Stops before the sector that would pass the bank's end: 512 Kbytes of small sectors take 4 x
  // 16K, 64K and 3 x 128K, eight in all.
  std::uint32_t used = 0;
  for (std::uint32_t i = 0; i < kSectorsPerBank && used + list[i] <= bankSize; ++i) {
    out.push_back(FlashSector{bank * kSectorsPerBank + i, bank ? HW_OPTCR_SNB_BANK2 + i : i, bank, offset + used,
                              list[i]});
    used += list[i];
  }
}

}  // namespace

// The pointer stays valid for the whole run, as the table is neither changed nor destroyed.
const OptcrDevice *FindOptcrDevice(std::uint16_t id) {
  for (const OptcrDevice &device : Devices()) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

bool OptcrDualBank(const OptcrDevice &device, std::uint32_t flashSize, std::uint32_t optcr) {
  switch (device.banks) {
    case OptcrBanks::kSingle: return false;
    // Other sizes, such as 512 Kbytes, stay one bank whatever DB1M says.
    case OptcrBanks::kDb1m: return flashSize >= 2 * MB || (flashSize == 1 * MB && (optcr & HW_OPTCR_OPTCR_DB1M));
    case OptcrBanks::kNdbank: return (optcr & HW_OPTCR_OPTCR_NDBANK) == 0;
  }
  return false;
}

std::vector<FlashSector> OptcrSectors(const OptcrDevice &device, std::uint32_t flashSize, std::uint32_t optcr) {
  std::vector<FlashSector> sectors;
  if (OptcrDualBank(device, flashSize, optcr)) {
    // Two banks use the small list even on a device with large sectors. At 1 Mbyte they hold
    // numbers 0-7 and 12-19, so number 12 has index 8.
    AddBank(sectors, kSmallSectors, 0, 0, flashSize / 2);
    AddBank(sectors, kSmallSectors, 1, flashSize / 2, flashSize / 2);
  } else {
    AddBank(sectors, device.largeSectors ? kLargeSectors : kSmallSectors, 0, 0, flashSize);
  }
  return sectors;
}

WrpBit OptcrWrpBit(const OptcrDevice &device, const FlashSector &sector, std::size_t index, bool dualBank) {
  switch (device.wrp) {
    case OptcrWrp::kOneBitEach: break;
    case OptcrWrp::kSecondBank:
      if (sector.number >= kSectorsPerBank) return {1, 16 + sector.number - kSectorsPerBank};
      break;
    case OptcrWrp::kPairsWhenDual:
      // Goes by index, which has no gap between the banks: indexes 8 and 9 share bit 20, and the
      // last of 24 sectors gets bit 27.
      if (dualBank) return {0, 16 + unsigned(index / 2)};
      break;
  }
  return {0, 16 + sector.number};
}

}  // namespace sim
