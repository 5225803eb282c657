#include "optionbytes/ob_struct.h"

#include <type_traits>

#include "common/ini_file.h"

namespace {

constexpr std::string_view kStoredKey = "OBVal";

// Calls f(offset, field) for every field of the stored form, in offset order.
template <typename Record, typename F>
constexpr void VisitFields(Record &r, F &&f) {
  f(0, r.rdp);
  f(4, r.WDG_SW);
  f(5, r.WWDG_SW);
  f(6, r.IWDG_STOP);
  f(7, r.IWDG_STDBY);
  f(8, r.SRAM2_PE);
  f(9, r.SRAM2_RST);
  f(10, r.VDDA_Monitor);
  f(11, r.SDADC12_VDD_Monitor);
  f(12, r.nSRAM_Parity);
  f(13, r.nRST_STOP);
  f(14, r.nRST_STDBY);
  f(15, r.nRST_SHDW);
  f(16, r.SPRMOD);
  f(17, r.DB1M);
  f(18, r.BFB2);
  f(19, r.DUALBANK);
  f(20, r.nSWBOOT0);
  f(21, r.nBOOT0);
  f(22, r.nBOOT1);
  f(23, r.PCROP_RDP);
  f(24, r.nDBANK);
  f(25, r.IWDG_STOP_451);
  f(26, r.IWDG_STDBY_451);
  f(27, r.nDBOOT);
  f(28, r.nBOOT0_alt);
  f(29, r.nSWBOOT0_alt);
  f(30, r.BOOT1);
  f(31, r.nBOOT_SEL);
  f(32, r.IWDG_ULP);
  f(33, r.bor);
  f(34, r.data0);
  f(35, r.data1);
  f(36, r.wrp1);
  f(40, r.wrp2);
  f(44, r.wrp3);
  f(48, r.wrp4);
  f(52, r.summary);
  f(56, r.pcrop1_start);
  f(60, r.pcrop1_end);
  f(64, r.pcrop2_start);
  f(68, r.pcrop2_end);
  f(72, r.wrp1a_start);
  f(73, r.wrp1a_end);
  f(74, r.wrp1b_start);
  f(75, r.wrp1b_end);
  f(76, r.wrp2a_start);
  f(77, r.wrp2a_end);
  f(78, r.wrp2b_start);
  f(79, r.wrp2b_end);
  f(80, r.boot_add0);
  f(84, r.boot_add1);
  f(88, r.nRST_STDBY_D1);
  f(89, r.nRST_STDBY_D2);
  f(90, r.nRST_STOP_D1);
  f(91, r.nRST_STOP_D2);
  f(92, r.BOOT_CM7);
  f(93, r.BOOT_CM4);
  f(94, r.SECURITY);  // 95 belongs to no family
  f(96, r.IWDG1_SW);
  f(97, r.IWDG2_SW);
  f(98, r.SWAP_BANK);
  f(99, r.DMEP1);
  f(100, r.DMEP2);
  f(101, r.DMES1);
  f(102, r.DMES2);
  f(104, r.boot_cm7_add1);
  f(106, r.boot_cm7_add0);
  f(108, r.boot_cm4_add1);
  f(110, r.boot_cm4_add0);
  f(112, r.secure1_start);
  f(114, r.secure2_start);
  f(116, r.secure1_end);
  f(118, r.secure2_end);
  f(120, r.C2OPT);
  f(121, r.NBRSD);
  f(122, r.BRSD);
  f(123, r.DDS);
  f(124, r.FSD);
  f(125, r.ESE);
  f(126, r.SBRSA);
  f(127, r.SNBRSA);
  f(128, r.SFSA);
  f(132, r.SBRV);
  f(136, r.IPCCDBA);
  f(138, r.BOR_EN);
  f(139, r.IRHEN);
  f(140, r.BOOT_LOCK);
  f(141, r.bor_rise);
  f(142, r.NRST_MODE);
  f(143, r.SEC_SIZE);
}

// How many fields cover each byte of the stored form.
constexpr std::array<int, kObStructSize> Coverage() {
  std::array<int, kObStructSize> covered{};
  OB_STRUCT record;
  VisitFields(record, [&](std::size_t offset, const auto &field) {
    for (std::size_t b = 0; b < sizeof(field); ++b) ++covered[offset + b];
  });
  return covered;
}

constexpr bool IsReserved(std::size_t offset) {
  return offset == 54 || offset == 55 || offset == 95 || offset == 103 || (offset >= 129 && offset <= 131);
}

constexpr bool LayoutIsTheStoredOne() {
  const std::array<int, kObStructSize> covered = Coverage();
  for (std::size_t offset = 0; offset < kObStructSize; ++offset) {
    if (covered[offset] != (IsReserved(offset) ? 0 : 1)) return false;
  }
  return true;
}
// Every byte but the reserved ones belongs to exactly one field.
static_assert(LayoutIsTheStoredOne());

}  // namespace

ObBytes SerializeObStruct(const OB_STRUCT &record) {
  ObBytes bytes{};
  VisitFields(record, [&](std::size_t offset, const auto &field) {
    const auto value = static_cast<std::make_unsigned_t<std::remove_cvref_t<decltype(field)>>>(field);
    for (std::size_t b = 0; b < sizeof(field); ++b) bytes[offset + b] = static_cast<std::uint8_t>(value >> (8 * b));
  });
  return bytes;
}

OB_STRUCT ParseObStruct(std::span<const std::uint8_t, kObStructSize> bytes) {
  OB_STRUCT record;
  VisitFields(record, [&](std::size_t offset, auto &field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    std::make_unsigned_t<Field> value = 0;
    for (std::size_t b = 0; b < sizeof(field); ++b) {
      value = static_cast<std::make_unsigned_t<Field>>(value | std::make_unsigned_t<Field>(bytes[offset + b]) << (8 * b));
    }
    field = static_cast<Field>(value);
  });
  return record;
}

std::optional<OB_STRUCT> ReadStoredObStruct(const IniDocument &settings, std::string_view section) {
  ObBytes bytes{};
  if (!settings.GetStruct(section, kStoredKey, bytes.data(), bytes.size())) return std::nullopt;
  return ParseObStruct(bytes);
}

bool StoreObStruct(IniDocument &settings, std::string_view section, const OB_STRUCT &record) {
  const ObBytes bytes = SerializeObStruct(record);
  return settings.WriteStruct(section, kStoredKey, bytes.data(), bytes.size());
}
