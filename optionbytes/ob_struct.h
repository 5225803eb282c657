// The option-byte record: one complete option-byte configuration, carried between the editors, the
// automatic mode and the programming engine. Its 144-byte form is a stored format (the automatic
// mode keeps it as "OBVal" in the settings), so it is written and read field by field at fixed
// offsets, little-endian, with the reserved bytes zero; the in-memory layout of the struct plays no
// part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class IniDocument;

inline constexpr std::size_t kObStructSize = 144;

struct OB_STRUCT {
  std::uint32_t rdp = 0;  // read-out protection level 0, 1 or 2
  // Option flags, one byte each (0 or 1).
  std::uint8_t WDG_SW = 0;
  std::uint8_t WWDG_SW = 0;
  std::uint8_t IWDG_STOP = 0;
  std::uint8_t IWDG_STDBY = 0;
  std::uint8_t SRAM2_PE = 0;  // RAM parity on 0x460
  std::uint8_t SRAM2_RST = 0;
  std::uint8_t VDDA_Monitor = 0;
  std::uint8_t SDADC12_VDD_Monitor = 0;
  std::uint8_t nSRAM_Parity = 0;
  std::uint8_t nRST_STOP = 0;
  std::uint8_t nRST_STDBY = 0;
  std::uint8_t nRST_SHDW = 0;
  std::uint8_t SPRMOD = 0;  // WPRMOD on the PECR group
  std::uint8_t DB1M = 0;
  std::uint8_t BFB2 = 0;
  std::uint8_t DUALBANK = 0;
  std::uint8_t nSWBOOT0 = 0;
  std::uint8_t nBOOT0 = 0;
  std::uint8_t nBOOT1 = 0;
  std::uint8_t PCROP_RDP = 0;
  std::uint8_t nDBANK = 0;
  std::uint8_t IWDG_STOP_451 = 0;   // 0x451's positions of the two watchdog flags (FZ_IWDG_STOP
  std::uint8_t IWDG_STDBY_451 = 0;  // and FZ_IWDG_STDBY on 0x450)
  std::uint8_t nDBOOT = 0;
  std::uint8_t nBOOT0_alt = 0;      // nBOOT0 on 0x435, 0x462, 0x457 and 0x460
  std::uint8_t nSWBOOT0_alt = 0;    // nSWBOOT0 on 0x435, 0x462
  std::uint8_t BOOT1 = 0;
  std::uint8_t nBOOT_SEL = 0;
  std::uint8_t IWDG_ULP = 0;
  std::uint8_t bor = 0;  // BOR level code, of the group's width
  std::uint8_t data0 = 0;
  std::uint8_t data1 = 0;
  std::uint32_t wrp1 = 0;
  std::uint32_t wrp2 = 0;
  std::uint32_t wrp3 = 0;
  std::uint32_t wrp4 = 0;
  std::uint16_t summary = 0;  // the user options packed as the group packs them
  std::uint32_t pcrop1_start = 0;
  std::uint32_t pcrop1_end = 0;
  std::uint32_t pcrop2_start = 0;
  std::uint32_t pcrop2_end = 0;
  std::uint8_t wrp1a_start = 0;
  std::uint8_t wrp1a_end = 0;
  std::uint8_t wrp1b_start = 0;
  std::uint8_t wrp1b_end = 0;
  std::uint8_t wrp2a_start = 0;
  std::uint8_t wrp2a_end = 0;
  std::uint8_t wrp2b_start = 0;
  std::uint8_t wrp2b_end = 0;
  std::uint32_t boot_add0 = 0;
  std::uint32_t boot_add1 = 0;
  // 0x450 (its editor's fields).
  std::uint8_t nRST_STDBY_D1 = 0;
  std::uint8_t nRST_STDBY_D2 = 0;
  std::uint8_t nRST_STOP_D1 = 0;
  std::uint8_t nRST_STOP_D2 = 0;
  std::uint8_t BOOT_CM7 = 0;
  std::uint8_t BOOT_CM4 = 0;
  std::uint8_t SECURITY = 0;
  std::uint8_t IWDG1_SW = 0;
  std::uint8_t IWDG2_SW = 0;
  std::uint8_t SWAP_BANK = 0;
  std::uint8_t DMEP1 = 0;
  std::uint8_t DMEP2 = 0;
  std::uint8_t DMES1 = 0;
  std::uint8_t DMES2 = 0;
  std::int16_t boot_cm7_add1 = 0;  // boot addresses in 64-Kbyte units
  std::int16_t boot_cm7_add0 = 0;
  std::int16_t boot_cm4_add1 = 0;
  std::int16_t boot_cm4_add0 = 0;
  std::int16_t secure1_start = 0;  // secure areas in 256-byte units from the bank's base
  std::int16_t secure2_start = 0;
  std::int16_t secure1_end = 0;
  std::int16_t secure2_end = 0;
  // 0x495 (its editor's fields).
  std::uint8_t C2OPT = 0;
  std::uint8_t NBRSD = 0;
  std::uint8_t BRSD = 0;
  std::uint8_t DDS = 0;
  std::uint8_t FSD = 0;
  std::uint8_t ESE = 0;
  std::uint8_t SBRSA = 0;
  std::uint8_t SNBRSA = 0;
  std::uint8_t SFSA = 0;
  std::uint32_t SBRV = 0;
  std::uint16_t IPCCDBA = 0;
  // 0x460.
  std::uint8_t BOR_EN = 0;
  std::uint8_t IRHEN = 0;
  std::uint8_t BOOT_LOCK = 0;
  std::uint8_t bor_rise = 0;
  std::uint8_t NRST_MODE = 0;
  std::uint8_t SEC_SIZE = 0;

  bool operator==(const OB_STRUCT &) const = default;
};

using ObBytes = std::array<std::uint8_t, kObStructSize>;

// The 144-byte form; the reserved bytes (54-55, 95, 103, 129-131) are zero.
ObBytes SerializeObStruct(const OB_STRUCT &record);
// The record from its 144-byte form; the reserved bytes are not looked at.
OB_STRUCT ParseObStruct(std::span<const std::uint8_t, kObStructSize> bytes);

// The settings value "OBVal" (two hex digits per byte and a sum byte): nullopt when it is missing
// or damaged (another length, a non-hex digit, a wrong sum).
std::optional<OB_STRUCT> ReadStoredObStruct(const IniDocument &settings, std::string_view section);
// False when the value cannot be stored in the document.
bool StoreObStruct(IniDocument &settings, std::string_view section, const OB_STRUCT &record);
