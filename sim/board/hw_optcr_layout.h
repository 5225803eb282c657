// The OPTCR-group devices as data: sector organisations (one bank or two, chosen by an option
// bit), the OTP area with its lock bytes, and where the option registers keep their non-volatile
// values in the option images.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct FlashSector {
  std::uint32_t number;  // as the program counts them: bank-2 sectors from 12
  std::uint32_t snb;     // the CR.SNB value that selects it
  int bank;              // 0 or 1
  std::uint32_t offset;  // from the flash base
  std::uint32_t size;
};

// How a device chooses between one bank and two.
enum class OptcrBanks {
  kSingle,  // always one bank
  kDb1m,    // two banks at 2 Mbytes; at 1 Mbyte two when OPTCR.DB1M is set
  kNdbank,  // two banks when OPTCR.nDBANK is clear
};

// Where a sector's write-protection bit (nWRP, OPTCR bits 27:16; 0 protects) sits.
enum class OptcrWrp {
  kOneBitEach,     // sector n: OPTCR bit 16 + n
  kSecondBank,     // sectors 12-23: OPTCR1 bit 16 + n - 12
  kPairsWhenDual,  // in two banks each bit covers two sectors in address order
};

// A half-word of an option register (0 OPTCR, 1 OPTCR1, 2 OPTCR2) held in an option image.
struct OptionField {
  int reg;
  unsigned shift;
  std::uint32_t address;
};

struct OptcrDevice {
  std::uint16_t id;
  bool largeSectors;  // one bank of {4 x 32K, 128K, 7 x 256K} instead of {4 x 16K, 64K, 7 x 128K}
  OptcrBanks banks;
  bool hasMer1;       // CR.MER1 erases bank 2
  std::uint32_t otpBase, otpSize, otpLockBase;  // 16 blocks, one lock byte each
  int optionRegisters;                          // OPTCR, OPTCR1, OPTCR2: how many exist
  std::vector<OptionField> optionFields;
  OptcrWrp wrp;
  bool sprmod;  // OPTCR bit 31 turns the nWRP bits into proprietary-sector bits (1 = proprietary)
};

inline constexpr int kOtpBlocks = 16;

// The device's row; null for a device outside the group.
const OptcrDevice *FindOptcrDevice(std::uint16_t id);

bool OptcrDualBank(const OptcrDevice &device, std::uint32_t flashSize, std::uint32_t optcr);
// The sectors of a flash of flashSize bytes under the loaded OPTCR value, in address order.
std::vector<FlashSector> OptcrSectors(const OptcrDevice &device, std::uint32_t flashSize, std::uint32_t optcr);

// The option register (0 OPTCR, 1 OPTCR1) and bit of the sector's protection bit; index is the
// sector's place in address order.
struct WrpBit {
  int reg;
  unsigned bit;
};
WrpBit OptcrWrpBit(const OptcrDevice &device, const FlashSector &sector, std::size_t index, bool dualBank);

// The read-out protection level an RDP byte gives: 0xAA level 0, 0xCC level 2, any other level 1.
inline int ProtectionLevelOfRdp(std::uint8_t rdp) { return rdp == 0xAA ? 0 : rdp == 0xCC ? 2 : 1; }
// The RDP byte the options are given for each level.
constexpr std::uint8_t kRdpOfLevel[3] = {0xAA, 0x55, 0xCC};

}  // namespace sim
