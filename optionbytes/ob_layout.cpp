#include "optionbytes/ob_layout.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool In(std::uint32_t id, std::initializer_list<std::uint32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::uint8_t Bit(std::uint32_t value, int bit) { return static_cast<std::uint8_t>((value >> bit) & 1u); }
std::uint32_t Put(std::uint8_t flag, int bit) { return std::uint32_t{flag != 0} << bit; }

// OPTCR devices with the PCROP sector mode (and DB1M beside it).
constexpr std::initializer_list<std::uint32_t> kOptcrSprmod = {0x419, 0x421, 0x423, 0x431, 0x433, 0x434, 0x441, 0x458};
constexpr std::initializer_list<std::uint32_t> kOptcrBootAddress = {0x449, 0x451, 0x452};

// A one-bit field of the record and its bit in a register.
struct FlagBit {
  std::uint8_t OB_STRUCT::*field;
  int bit;
};

void ReadFlags(std::uint32_t value, std::initializer_list<FlagBit> flags, OB_STRUCT &r) {
  for (const FlagBit &f : flags) r.*f.field = Bit(value, f.bit);
}
std::uint32_t FlagsValue(const OB_STRUCT &r, std::initializer_list<FlagBit> flags) {
  std::uint32_t value = 0;
  for (const FlagBit &f : flags) value |= Put(r.*f.field, f.bit);
  return value;
}

// OPTR flags every device of the group has, and those of some.
constexpr std::initializer_list<FlagBit> kOptrFlags = {
    {&OB_STRUCT::nRST_STOP, 12}, {&OB_STRUCT::nRST_STDBY, 13}, {&OB_STRUCT::nRST_SHDW, 14},
    {&OB_STRUCT::WDG_SW, 16},    {&OB_STRUCT::IWDG_STOP, 17},  {&OB_STRUCT::IWDG_STDBY, 18},
    {&OB_STRUCT::WWDG_SW, 19},   {&OB_STRUCT::nBOOT1, 23},     {&OB_STRUCT::SRAM2_PE, 24},
    {&OB_STRUCT::SRAM2_RST, 25}};
constexpr std::initializer_list<FlagBit> kOptrBfb2 = {{&OB_STRUCT::BFB2, 20}};                 // 0x415, 0x461, 0x470
constexpr std::initializer_list<FlagBit> kOptrDualBank = {{&OB_STRUCT::DUALBANK, 21}};         // 0x415, 0x461
constexpr std::initializer_list<FlagBit> kOptrBanks470 = {{&OB_STRUCT::DB1M, 21}, {&OB_STRUCT::nDBANK, 22}};
constexpr std::initializer_list<FlagBit> kOptrBoot = {{&OB_STRUCT::nBOOT0, 26}, {&OB_STRUCT::nSWBOOT0, 27}};  // 0x461, 0x470
constexpr std::initializer_list<FlagBit> kOptrBootAlt = {{&OB_STRUCT::nSWBOOT0_alt, 26}, {&OB_STRUCT::nBOOT0_alt, 27}};
// 0x460's OPTR flags.
constexpr std::initializer_list<FlagBit> kOptr460Flags = {
    {&OB_STRUCT::BOR_EN, 8},     {&OB_STRUCT::nRST_STOP, 13},  {&OB_STRUCT::nRST_STDBY, 14}, {&OB_STRUCT::nRST_SHDW, 15},
    {&OB_STRUCT::WDG_SW, 16},    {&OB_STRUCT::IWDG_STOP, 17},  {&OB_STRUCT::IWDG_STDBY, 18}, {&OB_STRUCT::WWDG_SW, 19},
    {&OB_STRUCT::SRAM2_PE, 22},  {&OB_STRUCT::nBOOT_SEL, 24},  {&OB_STRUCT::nBOOT1, 25},     {&OB_STRUCT::nBOOT0_alt, 26},
    {&OB_STRUCT::IRHEN, 29}};

// The flag tables of an OPTR device.
std::vector<std::initializer_list<FlagBit>> OptrFlagTables(std::uint32_t id) {
  if (id == 0x460) return {kOptr460Flags};
  std::vector<std::initializer_list<FlagBit>> tables = {kOptrFlags};
  if (In(id, {0x415, 0x461, 0x470})) tables.push_back(kOptrBfb2);
  if (In(id, {0x415, 0x461})) tables.push_back(kOptrDualBank);
  if (id == 0x470) tables.push_back(kOptrBanks470);
  if (In(id, {0x461, 0x470})) tables.push_back(kOptrBoot);
  if (In(id, {0x435, 0x462})) tables.push_back(kOptrBootAlt);
  return tables;
}

// OPTR bits the rewrite keeps from the current value.
std::uint32_t OptrKeepMask(std::uint32_t id) {
  switch (id) {
    case 0x415: return 0xFC0088FF;
    case 0x461: return 0xF04088FF;
    case 0x470: return 0xF0008800;
    case 0x460: return 0xC0B000FF;
    default: return 0xF07088FF;  // 0x435, 0x462
  }
}

}  // namespace

std::uint8_t RdpByteOf(ObGroup group, std::uint32_t level) {
  if (UsesRdpBytes(group)) return level == 0 ? 0xAA : level == 2 ? 0xCC : 0x00;
  return level == 0 ? 0xA5 : 0x00;  // half-word subgroup 1 and the flash-page group: no level 2
}

std::uint32_t LevelOfRdpByte(std::uint8_t byte) { return byte == 0xAA ? 0 : byte == 0xCC ? 2 : 1; }

std::uint32_t LevelOfOptionArea(std::uint8_t first, std::uint8_t second) {
  return first == 0xA5 && second == 0x5A ? 0 : 1;
}

std::uint32_t LevelOfObr(ObGroup group, std::uint32_t obr) {
  if (group == ObGroup::kFlashPage) return Bit(obr, 1);
  const std::uint32_t code = (obr >> 1) & 3u;
  return code == 0 ? 0 : code == 1 ? 1 : 2;
}

void ReadOptcrLayout(const DeviceParameters &device, const OptcrRegisters &regs, OB_STRUCT &r) {
  const std::uint32_t id = device.device_id, optcr = regs.optcr;
  r.bor = static_cast<std::uint8_t>((optcr >> 2) & 3u);
  r.WDG_SW = Bit(optcr, 5);
  r.nRST_STOP = Bit(optcr, 6);
  r.nRST_STDBY = Bit(optcr, 7);
  if (In(id, {0x419, 0x434})) {
    r.BFB2 = Bit(optcr, 4);
    r.wrp1 = ((optcr >> 16) & 0xFFFu) | ((regs.optcr1 >> 16) & 0xFFFu) << 12;
  } else {
    r.wrp1 = (optcr >> 16) & device.wrp_mask;
  }
  if (In(id, kOptcrSprmod)) {
    r.DB1M = Bit(optcr, 30);
    r.SPRMOD = Bit(optcr, 31);
  }
  if (id == 0x463) r.SPRMOD = Bit(optcr, 31);
  if (In(id, {0x449, 0x452})) {
    r.IWDG_STDBY = Bit(optcr, 30);
    r.IWDG_STOP = Bit(optcr, 31);
  }
  if (id == 0x451) {
    r.nDBOOT = Bit(optcr, 28);
    r.nDBANK = Bit(optcr, 29);
    r.IWDG_STDBY_451 = Bit(optcr, 30);
    r.IWDG_STOP_451 = Bit(optcr, 31);
  }
  if (In(id, kOptcrBootAddress)) {
    r.WWDG_SW = Bit(optcr, 4);
    r.boot_add0 = regs.optcr1 & 0xFFFFu;
    r.boot_add1 = regs.optcr1 >> 16;
  }
  if (id == 0x452) {
    r.pcrop1_start = regs.optcr2 & device.area_mask;
    r.PCROP_RDP = Bit(regs.optcr2, 31);
  }
  const std::uint32_t mask = device.user_option_mask & 0xFFu;
  const std::uint32_t shifted = optcr >> 2;
  const std::uint32_t summary =
      In(id, {0x411, 0x413}) ? shifted : (shifted & 0x3Fu) | ((optcr >> 30) & 3u) << 6;
  r.summary = static_cast<std::uint16_t>(summary & mask);
}

OptcrValues OptcrValuesOf(const DeviceParameters &device, const OB_STRUCT &r, const OptcrRegisters &current) {
  const std::uint32_t id = device.device_id;
  OptcrValues v;
  std::uint32_t optcr = (current.optcr & device.optcr_keep_mask) | std::uint32_t{RdpByteOf(ObGroup::kOptcr, r.rdp)} << 8;
  optcr |= Put(r.WDG_SW, 5) | Put(r.nRST_STOP, 6) | Put(r.nRST_STDBY, 7) | (std::uint32_t{r.bor} & 3u) << 2;
  if (In(id, {0x419, 0x434})) optcr |= Put(r.BFB2, 4);
  optcr |= id == 0x463 ? (r.wrp1 & 0x7FFFu) << 16 : (r.wrp1 & 0xFFFu) << 16;
  if (In(id, kOptcrSprmod)) optcr |= Put(r.DB1M, 30) | Put(r.SPRMOD, 31);
  if (id == 0x463) optcr |= Put(r.SPRMOD, 31);
  if (In(id, {0x449, 0x452})) optcr |= Put(r.WWDG_SW, 4) | Put(r.IWDG_STDBY, 30) | Put(r.IWDG_STOP, 31);
  if (id == 0x451) {
    optcr |= Put(r.WWDG_SW, 4) | Put(r.nDBOOT, 28) | Put(r.nDBANK, 29) | Put(r.IWDG_STDBY_451, 30) |
             Put(r.IWDG_STOP_451, 31);
  }
  v.optcr = optcr;
  if (In(id, {0x419, 0x434})) {
    v.writesOptcr1 = true;
    v.optcr1 = ((r.wrp1 >> 12) & 0xFFFu) << 16;
  } else if (In(id, kOptcrBootAddress)) {
    v.writesOptcr1 = true;
    v.optcr1 = (r.boot_add0 & 0xFFFFu) | (r.boot_add1 & 0xFFFFu) << 16;
  }
  if (id == 0x452) {
    v.writesOptcr2 = true;
    v.optcr2 = (current.optcr2 & ~device.area_mask & 0x7FFFFFFFu) | (r.pcrop1_start & device.area_mask) |
               Put(r.PCROP_RDP, 31);
  }
  return v;
}

void ReadOptrLayout(const DeviceParameters &device, const OptrRegisters &regs, OB_STRUCT &r) {
  const std::uint32_t id = device.device_id, optr = regs.optr, area = device.area_mask;
  for (const auto &flags : OptrFlagTables(id)) ReadFlags(optr, flags, r);
  if (id == 0x460) {
    r.bor = static_cast<std::uint8_t>((optr >> 9) & 3u);
    r.bor_rise = static_cast<std::uint8_t>((optr >> 11) & 3u);
    r.NRST_MODE = static_cast<std::uint8_t>((optr >> 27) & 3u);
    r.wrp1a_start = static_cast<std::uint8_t>(regs.wrp1ar & 0x3Fu);
    r.wrp1a_end = static_cast<std::uint8_t>((regs.wrp1ar >> 16) & 0x3Fu);
    r.wrp1b_start = static_cast<std::uint8_t>(regs.wrp1br & 0x3Fu);
    r.wrp1b_end = static_cast<std::uint8_t>((regs.wrp1br >> 16) & 0x3Fu);
    r.pcrop1_start = regs.pcrop1sr & area;
    r.pcrop1_end = regs.pcrop1er & area;
    r.PCROP_RDP = Bit(regs.pcrop1er, 31);
    r.pcrop2_start = regs.pcrop2sr & area;
    r.pcrop2_end = regs.pcrop2er & area;
    r.SEC_SIZE = static_cast<std::uint8_t>(regs.secr & 0x7Fu);
    r.BOOT_LOCK = Bit(regs.secr, 16);
    return;  // no summary on 0x460
  }
  r.bor = static_cast<std::uint8_t>((optr >> 8) & 7u);
  const std::uint32_t pageMask = id == 0x435 ? 0x7Fu : 0xFFu;
  auto start = [&](std::uint32_t reg) { return static_cast<std::uint8_t>(reg & pageMask); };
  auto end = [&](std::uint32_t reg) { return static_cast<std::uint8_t>((reg >> 16) & pageMask); };
  r.wrp1a_start = start(regs.wrp1ar), r.wrp1a_end = end(regs.wrp1ar);
  r.wrp1b_start = start(regs.wrp1br), r.wrp1b_end = end(regs.wrp1br);
  if (id != 0x435) {
    r.wrp2a_start = start(regs.wrp2ar), r.wrp2a_end = end(regs.wrp2ar);
    r.wrp2b_start = start(regs.wrp2br), r.wrp2b_end = end(regs.wrp2br);
    r.pcrop2_start = regs.pcrop2sr & area;
    r.pcrop2_end = regs.pcrop2er & area;
  }
  r.pcrop1_start = regs.pcrop1sr & area;
  r.pcrop1_end = regs.pcrop1er & area;
  r.PCROP_RDP = Bit(regs.pcrop1er, 31);
  r.summary = OptrSummaryOf(id, optr);
}

std::uint32_t OptrValueOf(std::uint32_t id, const OB_STRUCT &r, std::uint32_t currentOptr) {
  const std::uint32_t keep = OptrKeepMask(id);
  std::uint32_t fields = RdpByteOf(ObGroup::kOptr, r.rdp);
  for (const auto &flags : OptrFlagTables(id)) fields |= FlagsValue(r, flags);
  if (id == 0x460) {
    fields |= (std::uint32_t{r.bor} & 3u) << 9 | (std::uint32_t{r.bor_rise} & 3u) << 11 |
              (std::uint32_t{r.NRST_MODE} & 3u) << 27;
  } else {
    fields |= (std::uint32_t{r.bor} & 7u) << 8;
  }
  // The bits the mask keeps come from the device whole; the others from the record.
  return (currentOptr & keep) | (fields & ~keep);
}

std::uint16_t OptrSummaryOf(std::uint32_t id, std::uint32_t optr) {
  if (id == 0x460) return 0;
  const bool alt = In(id, {0x435, 0x462});
  const std::uint32_t a = alt ? (optr >> 16) & 0xFu : (optr >> 16) & 0x3Fu;
  const std::uint32_t b = alt ? optr >> 23 : (optr >> 23) & 7u;
  return static_cast<std::uint16_t>((optr >> 8) | ((optr >> 12) & 7u) << 3 | a << 6 | b << 12);
}

std::uint32_t SecrValueOf(const OB_STRUCT &r, std::uint32_t currentSecr) {
  return (currentSecr & 0xFFFEFF80u) | (r.SEC_SIZE & 0x7Fu) | Put(r.BOOT_LOCK, 16);
}

std::uint16_t PecrRdpHalfWord(std::uint32_t id, std::uint8_t rdpByte, bool sprmod) {
  const bool hasSprmod = In(id, {0x417, 0x425, 0x427, 0x429, 0x447, 0x457});
  return static_cast<std::uint16_t>(rdpByte | (hasSprmod && sprmod ? 0x100u : 0u));
}

std::uint16_t PecrUserHalfWord(std::uint32_t id, std::uint32_t flashKb, const OB_STRUCT &r) {
  const std::uint8_t bfb2 = id == 0x436 && flashKb == 256 ? 1 : r.BFB2;
  std::uint32_t half = (r.bor & 0xFu) | Put(r.WDG_SW, 4) | Put(r.nRST_STOP, 5) | Put(r.nRST_STDBY, 6) | Put(bfb2, 7);
  if (In(id, {0x417, 0x425, 0x447})) half |= Put(r.nBOOT1, 15);
  if (id == 0x457) half |= Put(r.BOOT1, 15) | Put(r.nBOOT0_alt, 14) | Put(r.nBOOT_SEL, 13) | Put(r.IWDG_ULP, 8);
  return static_cast<std::uint16_t>(half);
}

std::vector<PecrWrite> PecrWriteProtectionWrites(std::uint32_t id, const OB_STRUCT &r) {
  auto low = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFFu); };
  auto high = [](std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); };
  std::vector<PecrWrite> writes = {{0x1FF80008, low(r.wrp1)}};
  if (!In(id, {0x425, 0x457})) writes.push_back({0x1FF8000C, high(r.wrp1)});
  if (In(id, {0x427, 0x429, 0x436, 0x437, 0x447})) writes.push_back({0x1FF80010, low(r.wrp2)});
  if (In(id, {0x427, 0x429, 0x436, 0x437})) writes.push_back({0x1FF80014, high(r.wrp2)});
  if (In(id, {0x436, 0x437})) {
    writes.push_back({0x1FF80018, low(r.wrp3)});
    writes.push_back({0x1FF8001C, high(r.wrp3)});
    writes.push_back({0x1FF80080, low(r.wrp4)});
    writes.push_back({0x1FF80084, high(r.wrp4)});
  }
  return writes;
}

void ReadPecrLayout(const DeviceParameters &device, const PecrRegisters &regs, OB_STRUCT &r) {
  const std::uint32_t id = device.device_id, optr = regs.optr;
  r.bor = static_cast<std::uint8_t>((optr >> 16) & 0xFu);
  r.WDG_SW = Bit(optr, 20);
  r.nRST_STOP = Bit(optr, 21);
  r.nRST_STDBY = Bit(optr, 22);
  if (In(id, {0x436, 0x437, 0x447})) r.BFB2 = Bit(optr, 23);
  if (In(id, {0x417, 0x425, 0x447})) r.nBOOT1 = Bit(optr, 31);
  if (id == 0x457) {
    r.BOOT1 = Bit(optr, 31);
    r.nBOOT0_alt = Bit(optr, 30);
    r.nBOOT_SEL = Bit(optr, 29);
    r.IWDG_ULP = Bit(optr, 24);
  }
  if (In(id, {0x417, 0x425, 0x427, 0x429, 0x447, 0x457})) r.SPRMOD = Bit(optr, 8);
  r.wrp1 = regs.wrprot1;
  if (id == 0x447) r.wrp2 = regs.wrprot2;
  if (In(id, {0x427, 0x436, 0x437})) {
    r.wrp2 = regs.wrprot2;
    r.wrp3 = regs.wrprot3;
    r.wrp4 = regs.wrprot4;
  }
  r.summary = static_cast<std::uint16_t>((optr >> 16) & device.user_option_mask & 0xFFFFu);
}

namespace {

// The subgroup's own bits of the user byte, and which of them come from the record.
std::uint8_t HalfWordDefinedBits(const DeviceParameters &device, const OB_STRUCT &r, std::uint8_t &defined) {
  const std::uint32_t id = device.device_id;
  const ObGroup group = ObGroupOf(id);
  std::uint32_t value = Put(r.WDG_SW, 0) | Put(r.nRST_STOP, 1) | Put(r.nRST_STDBY, 2);
  std::uint32_t mask = 0x07;
  if (group == ObGroup::kHalfWord1) {
    if (id == 0x430) value |= Put(r.BFB2, 3), mask |= 0x08;
  } else {
    value |= Put(r.nBOOT1, 4) | Put(r.VDDA_Monitor, 5) | Put(r.nSRAM_Parity, 6);
    mask |= 0x70;
    if (group == ObGroup::kHalfWord3 && id == 0x432) value |= Put(r.SDADC12_VDD_Monitor, 7), mask |= 0x80;
    if (group == ObGroup::kHalfWord0 && In(id, {0x442, 0x445})) {
      value |= Put(r.nSWBOOT0, 3) | Put(r.nBOOT0, 7);
      mask |= 0x88;
    }
  }
  defined = static_cast<std::uint8_t>(mask);
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::uint8_t HalfWordUserSummary(const DeviceParameters &device, const OB_STRUCT &r, std::uint8_t currentUser) {
  std::uint8_t defined = 0;
  const std::uint8_t value = HalfWordDefinedBits(device, r, defined);
  if (ObGroupOf(device.device_id) == ObGroup::kHalfWord1) return value;  // the rest is forced, not kept
  return static_cast<std::uint8_t>((currentUser & ~defined) | value);
}

std::uint8_t HalfWordUserByte(const DeviceParameters &device, const OB_STRUCT &r, std::uint8_t currentUser) {
  const std::uint32_t id = device.device_id;
  std::uint8_t byte = HalfWordUserSummary(device, r, currentUser);
  if (ObGroupOf(id) == ObGroup::kHalfWord1) byte |= id == 0x430 ? 0xF0 : 0xF8;
  if (id == 0x440 && device.revision_id == 0x1000) byte |= 0x40;  // parity check always off there
  return byte;
}

int HalfWordWrpCount(std::uint32_t id) {
  if (In(id, {0x444, 0x445})) return 1;
  if (In(id, {0x438, 0x439, 0x440})) return 2;
  return 4;
}

void ReadHalfWordLayout(const DeviceParameters &device, std::uint32_t obr, std::uint32_t wrpr, OB_STRUCT &r) {
  const std::uint32_t id = device.device_id;
  r.wrp1 = wrpr;
  if (ObGroupOf(id) == ObGroup::kHalfWord1) {
    r.WDG_SW = Bit(obr, 2);
    r.nRST_STOP = Bit(obr, 3);
    r.nRST_STDBY = Bit(obr, 4);
    r.BFB2 = Bit(obr, 5);
    r.data0 = static_cast<std::uint8_t>(obr >> 10);
    r.data1 = static_cast<std::uint8_t>(obr >> 18);
    r.summary = static_cast<std::uint16_t>((obr >> 2) & device.user_option_mask);
    return;
  }
  r.WDG_SW = Bit(obr, 8);
  r.nRST_STOP = Bit(obr, 9);
  r.nRST_STDBY = Bit(obr, 10);
  r.BFB2 = r.nSWBOOT0 = Bit(obr, 11);
  r.nBOOT1 = Bit(obr, 12);
  r.VDDA_Monitor = Bit(obr, 13);
  const bool parity = In(id, {0x422, 0x438, 0x442, 0x444, 0x445, 0x446, 0x448}) ||
                      (In(id, {0x432, 0x440}) && device.revision_id != 0x1000);
  if (parity) r.nSRAM_Parity = Bit(obr, 14);
  r.nBOOT0 = Bit(obr, 15);
  if (id == 0x432) r.SDADC12_VDD_Monitor = Bit(obr, 15);
  r.data0 = static_cast<std::uint8_t>(obr >> 16);
  r.data1 = static_cast<std::uint8_t>(obr >> 24);
  r.summary = static_cast<std::uint16_t>((obr >> 8) & device.user_option_mask);
}

void ReadFlashPageLayout(std::uint32_t wrpr, OB_STRUCT &r) { r.wrp1 = wrpr; }

void ReadPelarLayout(const PelarRegisters &regs, OB_STRUCT &r) {
  const std::uint32_t optr = regs.optr;
  ReadFlags(optr, {{&OB_STRUCT::ESE, 8},         {&OB_STRUCT::nRST_STOP, 12},    {&OB_STRUCT::nRST_STDBY, 13},
                   {&OB_STRUCT::nRST_SHDW, 14},  {&OB_STRUCT::WDG_SW, 16},       {&OB_STRUCT::IWDG_STOP, 17},
                   {&OB_STRUCT::IWDG_STDBY, 18}, {&OB_STRUCT::WWDG_SW, 19},      {&OB_STRUCT::nBOOT1, 23},
                   {&OB_STRUCT::SRAM2_PE, 24},   {&OB_STRUCT::SRAM2_RST, 25},    {&OB_STRUCT::nSWBOOT0_alt, 26},
                   {&OB_STRUCT::nBOOT0_alt, 27}},
            r);
  r.bor = static_cast<std::uint8_t>((optr >> 9) & 7u);
  constexpr std::uint32_t kArea = 0x1FF;
  r.pcrop1_start = regs.pcrop1asr & kArea;
  r.pcrop1_end = regs.pcrop1aer & kArea;
  r.PCROP_RDP = Bit(regs.pcrop1aer, 31);
  r.pcrop2_start = regs.pcrop1bsr & kArea;
  r.pcrop2_end = regs.pcrop1ber & kArea;
  r.wrp1a_start = static_cast<std::uint8_t>(regs.wrp1ar), r.wrp1a_end = static_cast<std::uint8_t>(regs.wrp1ar >> 16);
  r.wrp1b_start = static_cast<std::uint8_t>(regs.wrp1br), r.wrp1b_end = static_cast<std::uint8_t>(regs.wrp1br >> 16);
  r.SFSA = static_cast<std::uint8_t>(regs.sfr);
  r.FSD = Bit(regs.sfr, 8);
  r.DDS = Bit(regs.sfr, 12);
  r.SBRV = regs.srrvr & 0x3FFFFu;
  r.SBRSA = static_cast<std::uint8_t>((regs.srrvr >> 18) & 0x1Fu);
  r.BRSD = Bit(regs.srrvr, 23);
  r.SNBRSA = static_cast<std::uint8_t>((regs.srrvr >> 25) & 0x1Fu);
  r.NBRSD = Bit(regs.srrvr, 30);
  r.C2OPT = Bit(regs.srrvr, 31);
  r.IPCCDBA = static_cast<std::uint16_t>(regs.ipccbr & 0x3FFFu);
  // An area is absent when its end lies below its start.
  const bool area = r.pcrop1_end >= r.pcrop1_start || r.pcrop2_end >= r.pcrop2_start;
  r.SPRMOD = area ? 1 : 0;
}

void ReadOrvikLayout(bool dualCore, const OrvikRegisters &regs, OB_STRUCT &r) {
  const std::uint32_t optsr = regs.optsr;
  ReadFlags(optsr, {{&OB_STRUCT::IWDG1_SW, 4},       {&OB_STRUCT::nRST_STOP_D1, 6},    {&OB_STRUCT::nRST_STDBY_D1, 7},
                    {&OB_STRUCT::IWDG_STOP_451, 17}, {&OB_STRUCT::IWDG_STDBY_451, 18}, {&OB_STRUCT::SECURITY, 21},
                    {&OB_STRUCT::nRST_STOP_D2, 24},  {&OB_STRUCT::nRST_STDBY_D2, 25},  {&OB_STRUCT::SWAP_BANK, 31}},
            r);
  if (dualCore) ReadFlags(optsr, {{&OB_STRUCT::IWDG2_SW, 5}, {&OB_STRUCT::BOOT_CM4, 22}, {&OB_STRUCT::BOOT_CM7, 23}}, r);
  r.bor = static_cast<std::uint8_t>((optsr >> 2) & 3u);
  auto low = [](std::uint32_t v) { return v & 0xFFFu; };
  auto high = [](std::uint32_t v) { return (v >> 16) & 0xFFFu; };
  r.pcrop1_start = low(regs.prar1), r.pcrop1_end = high(regs.prar1), r.DMEP1 = Bit(regs.prar1, 31);
  r.pcrop2_start = low(regs.prar2), r.pcrop2_end = high(regs.prar2), r.DMEP2 = Bit(regs.prar2, 31);
  r.secure1_start = static_cast<std::int16_t>(low(regs.scar1));
  r.secure1_end = static_cast<std::int16_t>(high(regs.scar1));
  r.DMES1 = Bit(regs.scar1, 31);
  r.secure2_start = static_cast<std::int16_t>(low(regs.scar2));
  r.secure2_end = static_cast<std::int16_t>(high(regs.scar2));
  r.DMES2 = Bit(regs.scar2, 31);
  r.wrp1 = (regs.wpsn2 & 0xFFu) << 8 | (regs.wpsn1 & 0xFFu);
  r.boot_cm7_add0 = static_cast<std::int16_t>(regs.boot7 & 0xFFFFu);
  r.boot_cm7_add1 = static_cast<std::int16_t>(regs.boot7 >> 16);
  if (dualCore) {
    r.boot_cm4_add0 = static_cast<std::int16_t>(regs.boot4 & 0xFFFFu);
    r.boot_cm4_add1 = static_cast<std::int16_t>(regs.boot4 >> 16);
  }
}
