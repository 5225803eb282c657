// Where each field of the option-byte record lives on the devices of each group, both ways: from
// the registers and option words read from a device to a record, and from a record to the values
// the engine writes. Pure functions; the engine does the reading and writing.
#pragma once

#include <cstdint>
#include <vector>

#include "optionbytes/ob_groups.h"
#include "optionbytes/ob_struct.h"
#include "target/device_parameters.h"

// Read protection. The byte written for a level (level 1 for any level but 0 and 2 on the groups
// with a level 2), and the level a byte or a status register stands for.
std::uint8_t RdpByteOf(ObGroup group, std::uint32_t level);
std::uint32_t LevelOfRdpByte(std::uint8_t byte);  // 0xAA: 0, 0xCC: 2, else 1
// Half-word subgroup 1: level 0 only when the option area starts with 0xA5, 0x5A.
std::uint32_t LevelOfOptionArea(std::uint8_t first, std::uint8_t second);
// Half-word subgroups 0 and 3 (OBR bits 2:1) and the flash-page group (OBR bit 1).
std::uint32_t LevelOfObr(ObGroup group, std::uint32_t obr);

// The OPTCR group.
struct OptcrRegisters {
  std::uint32_t optcr = 0;
  std::uint32_t optcr1 = 0;
  std::uint32_t optcr2 = 0;
};
// Everything but rdp.
void ReadOptcrLayout(const DeviceParameters &device, const OptcrRegisters &regs, OB_STRUCT &record);
struct OptcrValues {
  std::uint32_t optcr = 0;  // without OPTSTRT
  bool writesOptcr1 = false;
  std::uint32_t optcr1 = 0;
  bool writesOptcr2 = false;
  std::uint32_t optcr2 = 0;
};
// The values that program the record, from the current registers (kept under the device's keep
// mask, and OPTCR2 outside the area mask).
OptcrValues OptcrValuesOf(const DeviceParameters &device, const OB_STRUCT &record, const OptcrRegisters &current);

// The OPTR group (0x415, 0x435, 0x461, 0x462, 0x470) and its variant 0x460.
struct OptrRegisters {
  std::uint32_t optr = 0;
  std::uint32_t pcrop1sr = 0, pcrop1er = 0;  // 0x460: PCROP1ASR, PCROP1AER
  std::uint32_t wrp1ar = 0, wrp1br = 0;
  std::uint32_t pcrop2sr = 0, pcrop2er = 0;  // 0x460: PCROP1BSR, PCROP1BER
  std::uint32_t wrp2ar = 0, wrp2br = 0;
  std::uint32_t secr = 0;  // 0x460
};
// Everything but rdp.
void ReadOptrLayout(const DeviceParameters &device, const OptrRegisters &regs, OB_STRUCT &record);
// OPTR with the record's fields over the bits the keep mask keeps from currentOptr.
std::uint32_t OptrValueOf(std::uint32_t deviceId, const OB_STRUCT &record, std::uint32_t currentOptr);
// The user-option summary of an OPTR value (none on 0x460).
std::uint16_t OptrSummaryOf(std::uint32_t deviceId, std::uint32_t optr);
// 0x460's SECR with SEC_SIZE and BOOT_LOCK.
std::uint32_t SecrValueOf(const OB_STRUCT &record, std::uint32_t currentSecr);
// A write-protected area register: end << 16 | start.
inline std::uint32_t WrpAreaValue(std::uint8_t start, std::uint8_t end) { return std::uint32_t{end} << 16 | start; }

// The PECR group: option words whose upper half is the complement of the lower.
inline std::uint32_t PecrOptionWord(std::uint16_t low) { return std::uint32_t{low} | std::uint32_t(~low & 0xFFFFu) << 16; }
// The lower half of the RDP word (0x1FF80000): the RDP byte and, where the device has it, SPRMOD.
std::uint16_t PecrRdpHalfWord(std::uint32_t deviceId, std::uint8_t rdpByte, bool sprmod);
// The user half-word (0x1FF80004); on 0x436 with 256 Kbytes of flash BFB2 is always 1.
std::uint16_t PecrUserHalfWord(std::uint32_t deviceId, std::uint32_t flashKb, const OB_STRUCT &record);
struct PecrWrite {
  std::uint32_t address;
  std::uint16_t low;
  bool operator==(const PecrWrite &) const = default;
};
// The write-protection words the device has, in the order they are written.
std::vector<PecrWrite> PecrWriteProtectionWrites(std::uint32_t deviceId, const OB_STRUCT &record);
struct PecrRegisters {
  std::uint32_t optr = 0;
  std::uint32_t wrprot1 = 0, wrprot2 = 0, wrprot3 = 0, wrprot4 = 0;
};
// Everything but rdp.
void ReadPecrLayout(const DeviceParameters &device, const PecrRegisters &regs, OB_STRUCT &record);

// The half-word group: one value byte per half-word of the option area at 0x1FFFF800.
inline constexpr std::uint32_t kHalfWordOptionArea = 0x1FFFF800;
// The user byte to program, from the current one: only the bits the subgroup defines change.
std::uint8_t HalfWordUserByte(const DeviceParameters &device, const OB_STRUCT &record, std::uint8_t currentUser);
// The user summary the engine records for it: the byte before the bits always written 1.
std::uint8_t HalfWordUserSummary(const DeviceParameters &device, const OB_STRUCT &record, std::uint8_t currentUser);
// How many of the four write-protection half-words the device has (1, 2 or 4).
int HalfWordWrpCount(std::uint32_t deviceId);
// Everything but rdp, from OBR and WRPR.
void ReadHalfWordLayout(const DeviceParameters &device, std::uint32_t obr, std::uint32_t wrpr, OB_STRUCT &record);

// The Pelar family (0x495).
struct PelarRegisters {
  std::uint32_t optr = 0;
  std::uint32_t pcrop1asr = 0, pcrop1aer = 0, pcrop1bsr = 0, pcrop1ber = 0;
  std::uint32_t wrp1ar = 0, wrp1br = 0;
  std::uint32_t ipccbr = 0, sfr = 0, srrvr = 0;
};
// Everything but rdp; SPRMOD tells whether a protected area exists, and there is no summary.
void ReadPelarLayout(const PelarRegisters &regs, OB_STRUCT &record);

// The Orvik family (0x450), from its CUR registers.
struct OrvikRegisters {
  std::uint32_t optsr = 0;
  std::uint32_t prar1 = 0, prar2 = 0;
  std::uint32_t scar1 = 0, scar2 = 0;
  std::uint32_t wpsn1 = 0, wpsn2 = 0;
  std::uint32_t boot7 = 0, boot4 = 0;
};
// Everything but rdp; the second core's fields only when the device has that core.
void ReadOrvikLayout(bool dualCore, const OrvikRegisters &regs, OB_STRUCT &record);

// The flash-page group: option half-words at 0x08040800; only the level and wrp1 exist.
inline constexpr std::uint32_t kFlashPageOptionArea = 0x08040800;
void ReadFlashPageLayout(std::uint32_t wrpr, OB_STRUCT &record);
