// The flash-controller registers each option-byte group reads and writes.
#pragma once

#include <cstdint>

#include "optionbytes/ob_groups.h"

// Writing 1 here starts the flash-page group's controller.
inline constexpr std::uint32_t kFlashPageControllerEnable = 0x4000402C;

struct ObRegisterMap {
  std::uint32_t keyr = 0;
  std::uint32_t optkeyr = 0;
  std::uint32_t sr = 0;
  std::uint32_t cr = 0;        // CR, or PECR on the PECR group
  std::uint32_t optionReg = 0; // OPTCR, OPTR, or the option status OBR
  std::uint32_t optcr1 = 0, optcr2 = 0;
  std::uint32_t pcrop1sr = 0, pcrop1er = 0, wrp1ar = 0, wrp1br = 0;
  std::uint32_t pcrop2sr = 0, pcrop2er = 0, wrp2ar = 0, wrp2br = 0;
  std::uint32_t secr = 0;
  std::uint32_t wrprot[4] = {};  // PECR group: WRPROT1 to WRPROT4; others: WRPR in [0]
};

// The Pelar family's registers beside those of the map.
struct PelarRegisterMap {
  static constexpr std::uint32_t kCr = 0x58004014, kSr = 0x58004010, kOptr = 0x58004020;
  static constexpr std::uint32_t kPcrop1asr = 0x58004024, kPcrop1aer = 0x58004028, kWrp1ar = 0x5800402C,
                                 kWrp1br = 0x58004030, kPcrop1bsr = 0x58004034, kPcrop1ber = 0x58004038,
                                 kIpccbr = 0x5800403C, kSfr = 0x58004080, kSrrvr = 0x58004084;
};
// The Orvik family's option registers as they are in force (CUR).
struct OrvikRegisterMap {
  static constexpr std::uint32_t kOptsrCur = 0x5200201C, kPrarCur1 = 0x52002028, kScarCur1 = 0x52002030,
                                 kWpsnCur1 = 0x52002038, kBoot7Cur = 0x52002040, kBoot4Cur = 0x52002048,
                                 kPrarCur2 = 0x52002128, kScarCur2 = 0x52002130, kWpsnCur2 = 0x52002138;
  // Bit 16 of the package word tells the dual-core build; its block's clock is bit 1 of the enable.
  static constexpr std::uint32_t kPackage = 0x58000500, kPackageClock = 0x580244F4;
};

constexpr ObRegisterMap RegistersOf(ObGroup group) {
  ObRegisterMap m;
  switch (group) {
    case ObGroup::kOptcr:
      m.keyr = 0x40023C04, m.optkeyr = 0x40023C08, m.sr = 0x40023C0C, m.optionReg = 0x40023C14;
      m.optcr1 = 0x40023C18, m.optcr2 = 0x40023C1C;
      break;
    case ObGroup::kOptr:
    case ObGroup::kOptr460:
      m.keyr = 0x40022008, m.optkeyr = 0x4002200C, m.sr = 0x40022010, m.cr = 0x40022014, m.optionReg = 0x40022020;
      m.pcrop1sr = 0x40022024, m.pcrop1er = 0x40022028, m.wrp1ar = 0x4002202C, m.wrp1br = 0x40022030;
      if (group == ObGroup::kOptr460) {
        m.pcrop2sr = 0x40022034, m.pcrop2er = 0x40022038, m.secr = 0x40022080;  // PCROP1BSR, PCROP1BER
      } else {
        m.pcrop2sr = 0x40022044, m.pcrop2er = 0x40022048, m.wrp2ar = 0x4002204C, m.wrp2br = 0x40022050;
      }
      break;
    case ObGroup::kPecrA:
      m.cr = 0x40023C04, m.keyr = 0x40023C0C, m.optkeyr = 0x40023C14, m.sr = 0x40023C18, m.optionReg = 0x40023C1C;
      m.wrprot[0] = 0x40023C20, m.wrprot[1] = 0x40023C80, m.wrprot[2] = 0x40023C84, m.wrprot[3] = 0x40023C88;
      break;
    case ObGroup::kPecrB:
      m.cr = 0x40022004, m.keyr = 0x4002200C, m.optkeyr = 0x40022014, m.sr = 0x40022018, m.optionReg = 0x4002201C;
      m.wrprot[0] = 0x40022020, m.wrprot[1] = 0x40022080;
      break;
    case ObGroup::kFlashPage:
      m.keyr = 0x40008004, m.optkeyr = 0x40008008, m.sr = 0x4000800C, m.cr = 0x40008010, m.optionReg = 0x4000801C;
      m.wrprot[0] = 0x40008020;
      break;
    case ObGroup::kOrvik:
    case ObGroup::kPelar: break;  // their own families
    default:  // the half-word group
      m.keyr = 0x40022004, m.optkeyr = 0x40022008, m.sr = 0x4002200C, m.cr = 0x40022010, m.optionReg = 0x4002201C;
      m.wrprot[0] = 0x40022020;
      break;
  }
  return m;
}
