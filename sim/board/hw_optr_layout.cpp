#include "sim/board/hw_optr_layout.h"

#include "common/hw_flash.h"

namespace sim {

namespace {

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;

// Factory areas: PCROP start above end, write-protection start page above end page.
constexpr std::uint32_t kPcropStart = 0xFFFFFFFF, kPcropEnd = 0, kWrpArea = 0xFF00FFFF;

const std::vector<OptrDevice> &Devices() {
  // Never destroyed: board threads may still read it while the process exits.
  static const std::vector<OptrDevice> &devices = *new std::vector<OptrDevice>{
      {0x415, HW_OPTR_FLASH_BASE, OptrBanks::kDualbank, 2 * KB, HW_OPTR_IMAGE_BANK1, HW_OPTR_IMAGE_BANK2,
       OptrRegisterSet::kTwoBanks, 0xFFEFF8AA, 8, 0xFFFF, 8},
      {0x460, HW_OPTR_FLASH_BASE, OptrBanks::kSingle, 2 * KB, HW_OPTR_IMAGE_BANK1, 0, OptrRegisterSet::k460,
       0xDFFFE1AA, 512, 0xFF, 6},
      {0x470, HW_OPTR_FLASH_BASE, OptrBanks::kDbank, 4 * KB, HW_OPTR_IMAGE_BANK1, HW_OPTR_IMAGE_BANK2,
       OptrRegisterSet::kTwoBanks, 0x3FEFF8AA, 8, 0, 8},
      // Level 0, the security extension off (ESE = 0), the boot and reset options at 1.
      {0x495, HW_PELAR_FLASH_BASE, OptrBanks::kSingle, HW_PELAR_PAGE_SIZE, HW_PELAR_IMAGE, 0, OptrRegisterSet::k495,
       0x3F8F70AA, 2 * KB, 0x1FF, 8},
  };
  return devices;
}

}  // namespace

const OptrDevice *FindOptrDevice(std::uint16_t id) {
  for (const OptrDevice &device : Devices()) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

OptrOrganisation OptrOrganisationOf(const OptrDevice &device, std::uint32_t flashSize, std::uint32_t optr) {
  bool dual = false;
  std::uint32_t page = device.pageSize;
  switch (device.banks) {
    case OptrBanks::kSingle: break;
    case OptrBanks::kDualbank: dual = flashSize >= 1 * MB || (optr & HW_OPTR_OPTR_DUALBANK); break;
    case OptrBanks::kDbank:
      dual = optr & HW_OPTR_OPTR_DBANK;
      if (!dual) page *= 2;
      break;
  }
  return OptrOrganisation{dual, page, dual ? flashSize / 2 : flashSize};
}

std::vector<OptrOptionRegister> OptrOptionRegisters(const OptrDevice &device) {
  const std::uint32_t base = HW_OPTR_FLASH_BASE;
  // The image keeps each value as a word and its complement: register k of a bank at 8 * k.
  auto image = [](std::uint32_t bankImage, std::uint32_t k) { return bankImage ? bankImage + 8 * k : 0; };
  // The one-bank devices call the first bank's two protected areas A and B.
  const bool twoBanks = device.registerSet == OptrRegisterSet::kTwoBanks;
  std::vector<OptrOptionRegister> registers{
      {"OPTR", HW_OPTR_OPTR - base, image(device.imageBase, 0), device.factoryOptr},
      {twoBanks ? "PCROP1SR" : "PCROP1ASR", HW_OPTR_PCROP1SR - base, image(device.imageBase, 1), kPcropStart},
      {twoBanks ? "PCROP1ER" : "PCROP1AER", HW_OPTR_PCROP1ER - base, image(device.imageBase, 2), kPcropEnd},
      {"WRP1AR", HW_OPTR_WRP1AR - base, image(device.imageBase, 3), kWrpArea},
      {"WRP1BR", HW_OPTR_WRP1BR - base, image(device.imageBase, 4), kWrpArea},
  };
  // One bank: the image goes on with the second area and the device's own registers.
  if (!twoBanks) {
    registers.push_back({"PCROP1BSR", HW_OPTR460_PCROP1BSR - base, image(device.imageBase, 5), kPcropStart});
    registers.push_back({"PCROP1BER", HW_OPTR460_PCROP1BER - base, image(device.imageBase, 6), kPcropEnd});
  }
  if (device.registerSet == OptrRegisterSet::k460) {
    registers.push_back({"SECR", HW_OPTR460_SECR - base, image(device.imageBase, 7), 0});
  } else if (device.registerSet == OptrRegisterSet::k495) {
    // No secure area (SFSA past the flash, FSD set) and the second core's debug allowed (DDS
    // clear).
    registers.push_back({"IPCCBR", HW_PELAR_IPCCBR, image(device.imageBase, 7), 0});
    registers.push_back({"SFR", HW_PELAR_SFR, image(device.imageBase, 8), 0x000001FF});
    registers.push_back({"SRRVR", HW_PELAR_SRRVR, image(device.imageBase, 9), 0});
  } else {
    registers.push_back({"PCROP2SR", HW_OPTR_PCROP2SR - base, image(device.image2Base, 1), kPcropStart});
    registers.push_back({"PCROP2ER", HW_OPTR_PCROP2ER - base, image(device.image2Base, 2), kPcropEnd});
    registers.push_back({"WRP2AR", HW_OPTR_WRP2AR - base, image(device.image2Base, 3), kWrpArea});
    registers.push_back({"WRP2BR", HW_OPTR_WRP2BR - base, image(device.image2Base, 4), kWrpArea});
  }
  return registers;
}

std::uint32_t OptrAreaMask(const OptrDevice &device, std::uint32_t flashSize) {
  if (device.areaMask != 0) return device.areaMask;
  switch (flashSize) {
    case 256 * KB: return 0x3FFF;
    case 1 * MB: return 0xFFFF;
    case 2 * MB: return 0x1FFFF;
    default: return 0x7FFF;
  }
}

}  // namespace sim
