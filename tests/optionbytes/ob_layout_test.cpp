// The option-byte layouts of the general groups: the device groups, the read-protection encodings,
// and each group's fields from registers to record and back.
#include "optionbytes/ob_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <ostream>

// Records print as their stored bytes when a comparison fails.
void PrintTo(const OB_STRUCT &r, std::ostream *out) {
  const ObBytes bytes = SerializeObStruct(r);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i]) *out << " [" << i << "]=" << std::hex << int(bytes[i]) << std::dec;
  }
}

namespace {

// The parameters the device table gives the device.
DeviceParameters Device(std::uint32_t id, std::uint32_t revision = 0, std::uint32_t flashKb = 0) {
  DeviceParameters previous;
  previous.id_word = id | revision << 16;
  previous.revision_id = revision;
  previous.flash_size = flashKb;
  previous.flash_size_device = flashKb ? id : 0;
  return ApplyDeviceRow(previous, {});
}

TEST(ObGroups, DevicesFallIntoTheirGroups) {
  struct Case {
    std::uint32_t id;
    ObGroup group;
  };
  for (const Case c : {Case{0x413, ObGroup::kOptcr}, Case{0x463, ObGroup::kOptcr}, Case{0x470, ObGroup::kOptr},
                       Case{0x460, ObGroup::kOptr460}, Case{0x436, ObGroup::kPecrA}, Case{0x457, ObGroup::kPecrB},
                       Case{0x430, ObGroup::kHalfWord1}, Case{0x432, ObGroup::kHalfWord3},
                       Case{0x448, ObGroup::kHalfWord0}, Case{0x9B0, ObGroup::kFlashPage}, Case{0x450, ObGroup::kOrvik},
                       Case{0x495, ObGroup::kPelar}, Case{0x123, ObGroup::kHalfWord1}}) {
    EXPECT_EQ(ObGroupOf(c.id), c.group) << std::hex << c.id;
  }
}

TEST(ObLayout, ReadProtectionEncodings) {
  EXPECT_EQ(RdpByteOf(ObGroup::kOptcr, 0), 0xAA);
  EXPECT_EQ(RdpByteOf(ObGroup::kPecrB, 1), 0x00);
  EXPECT_EQ(RdpByteOf(ObGroup::kHalfWord0, 2), 0xCC);
  EXPECT_EQ(RdpByteOf(ObGroup::kHalfWord1, 0), 0xA5);
  EXPECT_EQ(RdpByteOf(ObGroup::kHalfWord1, 2), 0x00);  // no level 2 there
  EXPECT_EQ(RdpByteOf(ObGroup::kFlashPage, 0), 0xA5);
  for (const auto &[byte, level] : {std::pair{0xAA, 0u}, {0xCC, 2u}, {0xBB, 1u}, {0x00, 1u}, {0xA5, 1u}}) {
    EXPECT_EQ(LevelOfRdpByte(static_cast<std::uint8_t>(byte)), level) << byte;
  }
  EXPECT_EQ(LevelOfOptionArea(0xA5, 0x5A), 0u);
  EXPECT_EQ(LevelOfOptionArea(0xA5, 0x5B), 1u);
  EXPECT_EQ(LevelOfObr(ObGroup::kHalfWord3, 0b000), 0u);
  EXPECT_EQ(LevelOfObr(ObGroup::kHalfWord3, 0b010), 1u);
  EXPECT_EQ(LevelOfObr(ObGroup::kHalfWord0, 0b110), 2u);
  EXPECT_EQ(LevelOfObr(ObGroup::kFlashPage, 0b010), 1u);
}

// A field the record carries, set for a round trip.
struct Field {
  const char *name;
  std::function<void(OB_STRUCT &)> set;
};

struct DeviceFields {
  std::uint32_t id;
  std::vector<Field> fields;
};

// For each device and each field (the common ones and the device's own): a record with only that
// field set goes through roundTrip, which writes it and reads back what the registers hold, and
// comes back the same (the summary aside).
void ExpectRoundTrips(std::span<const Field> common, std::span<const DeviceFields> devices,
                      const std::function<OB_STRUCT(const DeviceParameters &, const OB_STRUCT &)> &roundTrip) {
  for (const DeviceFields &d : devices) {
    const DeviceParameters device = Device(d.id);
    std::vector<Field> fields(common.begin(), common.end());
    fields.insert(fields.end(), d.fields.begin(), d.fields.end());
    for (const Field &f : fields) {
      SCOPED_TRACE(testing::Message() << std::hex << d.id << " " << f.name);
      OB_STRUCT wanted;
      f.set(wanted);
      OB_STRUCT read = roundTrip(device, wanted);
      read.summary = 0;
      EXPECT_EQ(read, wanted);
    }
  }
}

TEST(ObLayout, OptcrFieldsRoundTripThroughTheRegisters) {
  using Case = DeviceFields;
  const Field common[] = {{"bor", [](OB_STRUCT &r) { r.bor = 2; }},
                          {"WDG_SW", [](OB_STRUCT &r) { r.WDG_SW = 1; }},
                          {"nRST_STOP", [](OB_STRUCT &r) { r.nRST_STOP = 1; }},
                          {"nRST_STDBY", [](OB_STRUCT &r) { r.nRST_STDBY = 1; }},
                          {"wrp1", [](OB_STRUCT &r) { r.wrp1 = 0xA5; }}};  // within every device's mask
  const Case cases[] = {
      {0x413, {}},
      {0x419, {{"BFB2", [](OB_STRUCT &r) { r.BFB2 = 1; }}, {"SPRMOD", [](OB_STRUCT &r) { r.SPRMOD = 1; }},
               {"DB1M", [](OB_STRUCT &r) { r.DB1M = 1; }}, {"bank 2", [](OB_STRUCT &r) { r.wrp1 = 0xA5A5A5; }}}},
      {0x463, {{"SPRMOD", [](OB_STRUCT &r) { r.SPRMOD = 1; }}, {"wrp1 15 bits", [](OB_STRUCT &r) { r.wrp1 = 0x7001; }}}},
      {0x449, {{"WWDG_SW", [](OB_STRUCT &r) { r.WWDG_SW = 1; }}, {"IWDG", [](OB_STRUCT &r) { r.IWDG_STOP = r.IWDG_STDBY = 1; }},
               {"boot", [](OB_STRUCT &r) { r.boot_add0 = 0x80, r.boot_add1 = 0x2040; }}}},
      {0x451, {{"nDBOOT", [](OB_STRUCT &r) { r.nDBOOT = 1; }}, {"nDBANK", [](OB_STRUCT &r) { r.nDBANK = 1; }},
               {"IWDG 0x451", [](OB_STRUCT &r) { r.IWDG_STOP_451 = r.IWDG_STDBY_451 = 1; }}}},
      {0x452, {{"PCROP", [](OB_STRUCT &r) { r.pcrop1_start = 0x81, r.PCROP_RDP = 1; }}}},
  };
  ExpectRoundTrips(common, cases, [](const DeviceParameters &device, const OB_STRUCT &wanted) {
    const OptcrValues v = OptcrValuesOf(device, wanted, {});
    OB_STRUCT read;
    ReadOptcrLayout(device, {v.optcr, v.optcr1, v.optcr2}, read);
    return read;
  });
}

TEST(ObLayout, OptcrDetails) {
  // A protected sector 12 of bank 2 on 0x419 is bit 12 of wrp1, from OPTCR1 bit 16.
  OB_STRUCT r;
  ReadOptcrLayout(Device(0x419), {0, 1u << 16, 0}, r);
  EXPECT_EQ(r.wrp1, 1u << 12);
  // The RDP byte, the keep mask of 0x463 and the start bit left to the engine.
  OB_STRUCT level2;
  level2.rdp = 2;
  EXPECT_EQ(OptcrValuesOf(Device(0x413), level2, {0xFFFFFFFF, 0, 0}).optcr, 0xCC00u);
  EXPECT_EQ(OptcrValuesOf(Device(0x463), level2, {0xFFFFFFFF, 0, 0}).optcr, 0xCC10u);
  // OPTCR2 keeps its bits outside the area mask.
  EXPECT_EQ(OptcrValuesOf(Device(0x452), OB_STRUCT{}, {0, 0, 0x7FFFFF00}).optcr2, 0x7FFFFF00u);
  // The summary: OPTCR 7:2 with 31:30 above them, under the mask; 0x411 and 0x413 plainly shifted.
  OB_STRUCT s;
  ReadOptcrLayout(Device(0x419), {0xC00000E4, 0, 0}, s);
  EXPECT_EQ(s.summary, (0x39u | 0xC0u) & 0xBFu);
  ReadOptcrLayout(Device(0x413), {0xC00000E4, 0, 0}, s);
  EXPECT_EQ(s.summary, 0x39u & 0x3Bu);
  EXPECT_EQ(s.data0 | s.data1, 0);
}

TEST(ObLayout, OptrFieldsRoundTripAndTheKeepMaskHolds) {
  using Case = DeviceFields;
  const Field common[] = {
      {"bor", [](OB_STRUCT &r) { r.bor = 5; }},          {"nRST", [](OB_STRUCT &r) { r.nRST_STOP = r.nRST_SHDW = 1; }},
      {"watchdogs", [](OB_STRUCT &r) { r.WDG_SW = r.IWDG_STOP = r.IWDG_STDBY = r.WWDG_SW = 1; }},
      {"nBOOT1", [](OB_STRUCT &r) { r.nBOOT1 = 1; }},   {"SRAM2", [](OB_STRUCT &r) { r.SRAM2_PE = r.SRAM2_RST = 1; }}};
  const Case cases[] = {
      {0x415, {{"BFB2", [](OB_STRUCT &r) { r.BFB2 = 1; }}, {"DUALBANK", [](OB_STRUCT &r) { r.DUALBANK = 1; }}}},
      {0x461, {{"boot", [](OB_STRUCT &r) { r.nBOOT0 = r.nSWBOOT0 = 1; }}}},
      {0x470, {{"DB1M", [](OB_STRUCT &r) { r.DB1M = 1; }}, {"DBANK", [](OB_STRUCT &r) { r.nDBANK = 1; }}}},
      {0x435, {{"boot alt", [](OB_STRUCT &r) { r.nBOOT0_alt = r.nSWBOOT0_alt = 1; }}}},
      {0x462, {{"boot alt", [](OB_STRUCT &r) { r.nBOOT0_alt = 1; }}}},
  };
  ExpectRoundTrips(common, cases, [](const DeviceParameters &device, const OB_STRUCT &wanted) {
    OptrRegisters regs;
    regs.optr = OptrValueOf(device.device_id, wanted, 0);
    OB_STRUCT read;
    ReadOptrLayout(device, regs, read);
    EXPECT_EQ(read.summary, OptrSummaryOf(device.device_id, regs.optr));
    return read;
  });
  // A rewrite on 0x470 keeps bits 31:28, 15 and 11 and takes the RDP byte from the record.
  EXPECT_EQ(OptrValueOf(0x470, OB_STRUCT{}, 0xFFFFFFFF), 0xF0008800u | 0xAAu);
  EXPECT_EQ(OptrValueOf(0x415, OB_STRUCT{}, 0x000000BB), 0xBBu);  // 0x415 keeps its RDP byte
}

TEST(ObLayout, OptrAreasAndTheSummaryPacking) {
  OptrRegisters regs;
  regs.wrp1ar = 0x00FF0080, regs.wrp1br = 0x00120034, regs.wrp2ar = 0x00050006;
  regs.pcrop1sr = 0xFFFF1234, regs.pcrop1er = 0x80005678, regs.pcrop2sr = 0x11, regs.pcrop2er = 0x22;
  OB_STRUCT r;
  ReadOptrLayout(Device(0x415, 0, 1024), regs, r);
  EXPECT_EQ(r.wrp1a_start, 0x80); EXPECT_EQ(r.wrp1a_end, 0xFF); EXPECT_EQ(r.wrp1b_start, 0x34);
  EXPECT_EQ(r.wrp2a_start, 0x06); EXPECT_EQ(r.wrp2a_end, 0x05);
  EXPECT_EQ(r.pcrop1_start, 0x1234u);  // under 1 Mbyte's area mask 0xFFFF
  EXPECT_EQ(r.pcrop1_end, 0x5678u);
  EXPECT_EQ(r.PCROP_RDP, 1);
  EXPECT_EQ(r.pcrop2_end, 0x22u);
  // 0x435 keeps page numbers to 7 bits and has no second bank areas.
  OB_STRUCT small;
  ReadOptrLayout(Device(0x435), regs, small);
  EXPECT_EQ(small.wrp1a_start, 0x00); EXPECT_EQ(small.wrp1a_end, 0x7F); EXPECT_EQ(small.wrp2a_start, 0);
  EXPECT_EQ(small.pcrop2_end, 0u);
  EXPECT_EQ(WrpAreaValue(0x10, 0x20), 0x00200010u);
  // (OPTR >> 8) | (14:12) << 3 | A << 6 | B << 12, to 16 bits.
  const std::uint32_t optr = 0x03BF71AA;
  EXPECT_EQ(OptrSummaryOf(0x415, optr), static_cast<std::uint16_t>((optr >> 8) | 7u << 3 | 0x3Fu << 6 | 7u << 12));
  EXPECT_EQ(OptrSummaryOf(0x462, optr), static_cast<std::uint16_t>((optr >> 8) | 7u << 3 | 0xFu << 6 | (optr >> 23) << 12));
  EXPECT_EQ(OptrSummaryOf(0x460, optr), 0);
}

TEST(ObLayout, Optr460FieldsAndSecr) {
  OB_STRUCT wanted;
  wanted.BOR_EN = 1, wanted.bor = 3, wanted.bor_rise = 2, wanted.nRST_SHDW = 1, wanted.WWDG_SW = 1;
  wanted.SRAM2_PE = 1, wanted.nBOOT_SEL = 1, wanted.nBOOT1 = 1, wanted.nBOOT0_alt = 1, wanted.NRST_MODE = 3;
  wanted.IRHEN = 1, wanted.SEC_SIZE = 0x55, wanted.BOOT_LOCK = 1;
  OptrRegisters regs;
  regs.optr = OptrValueOf(0x460, wanted, 0xFFFFFFFF);
  EXPECT_EQ(regs.optr & 0xC0B000FFu, 0xC0B000FFu);  // kept
  regs.secr = SecrValueOf(wanted, 0xFFFFFFFF);
  EXPECT_EQ(regs.secr, 0xFFFEFF80u | 0x55u | 1u << 16);
  regs.wrp1ar = 0x00FF00FF;  // 6-bit page numbers
  OB_STRUCT read;
  ReadOptrLayout(Device(0x460), regs, read);
  EXPECT_EQ(read.wrp1a_start, 0x3F);
  read.wrp1a_start = read.wrp1a_end = 0;
  EXPECT_EQ(read, wanted);
}

TEST(ObLayout, PecrWordsAndTheirReading) {
  EXPECT_EQ(PecrOptionWord(0x00AA), 0xFF5500AAu);
  EXPECT_EQ(PecrRdpHalfWord(0x417, 0xAA, true), 0x01AA);
  EXPECT_EQ(PecrRdpHalfWord(0x436, 0xAA, true), 0x00AA);  // no SPRMOD there
  OB_STRUCT r;
  r.bor = 9, r.WDG_SW = 1, r.nRST_STDBY = 1, r.nBOOT1 = 1, r.BOOT1 = 1, r.nBOOT0_alt = 1, r.nBOOT_SEL = 1, r.IWDG_ULP = 1;
  EXPECT_EQ(PecrUserHalfWord(0x417, 64, r), 0x8059);
  EXPECT_EQ(PecrUserHalfWord(0x457, 64, r), 0xE159);
  EXPECT_EQ(PecrUserHalfWord(0x436, 256, OB_STRUCT{}), 0x0080);  // BFB2 always 1 with 256 Kbytes
  EXPECT_EQ(PecrUserHalfWord(0x436, 384, OB_STRUCT{}), 0x0000);

  r.wrp1 = 0x11112222, r.wrp2 = 0x33334444, r.wrp3 = 0x55556666, r.wrp4 = 0x77778888;
  using W = std::vector<PecrWrite>;
  EXPECT_EQ(PecrWriteProtectionWrites(0x457, r), (W{{0x1FF80008, 0x2222}}));
  EXPECT_EQ(PecrWriteProtectionWrites(0x447, r), (W{{0x1FF80008, 0x2222}, {0x1FF8000C, 0x1111}, {0x1FF80010, 0x4444}}));
  EXPECT_EQ(PecrWriteProtectionWrites(0x437, r).size(), 8u);
  EXPECT_EQ(PecrWriteProtectionWrites(0x437, r).back(), (PecrWrite{0x1FF80084, 0x7777}));

  // Reading: the user half-word in OPTR 31:16, SPRMOD in bit 8.
  PecrRegisters regs{0x80590100 | 0xAA, 0x1234, 0x5678, 0x9ABC, 0xDEF0};
  OB_STRUCT read;
  ReadPecrLayout(Device(0x447), regs, read);
  EXPECT_EQ(read.bor, 9); EXPECT_EQ(read.WDG_SW, 1); EXPECT_EQ(read.nRST_STDBY, 1); EXPECT_EQ(read.nBOOT1, 1);
  EXPECT_EQ(read.SPRMOD, 1); EXPECT_EQ(read.wrp1, 0x1234u); EXPECT_EQ(read.wrp2, 0x5678u); EXPECT_EQ(read.wrp3, 0u);
  EXPECT_EQ(read.summary, 0x8059 & Device(0x447).user_option_mask);
}

TEST(ObLayout, HalfWordUserByteKeepsWhatTheSubgroupDoesNotDefine) {
  OB_STRUCT r;
  r.WDG_SW = 1, r.nRST_STDBY = 1, r.BFB2 = 1, r.nBOOT1 = 1, r.nSRAM_Parity = 1, r.SDADC12_VDD_Monitor = 1;
  r.nSWBOOT0 = 1, r.nBOOT0 = 1;
  struct Case {
    std::uint32_t id, revision;
    std::uint8_t current, byte, summary;
  };
  const Case cases[] = {
      {0x410, 0, 0x00, 0xFD, 0x05},  // bits 7:3 written 1
      {0x430, 0, 0x00, 0xFD, 0x0D},  // bit 3 is BFB2
      {0x422, 0, 0x88, 0xDD, 0xDD},  // bits 3 and 7 kept
      {0x432, 0, 0x08, 0xDD, 0xDD},  // bit 7 is SDADC there
      {0x440, 0, 0x88, 0xDD, 0xDD},
      {0x440, 0x1000, 0x00, 0x55, 0x55},  // parity bit set anyway, beyond the summary
      {0x442, 0, 0x00, 0xDD, 0xDD},       // bits 3 and 7 from the record
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " rev " << c.revision);
    const DeviceParameters device = Device(c.id, c.revision);
    EXPECT_EQ(HalfWordUserByte(device, r, c.current), c.byte);
    EXPECT_EQ(HalfWordUserSummary(device, r, c.current), c.summary);
  }
  OB_STRUCT plain = r;
  plain.nSRAM_Parity = 0;
  EXPECT_EQ(HalfWordUserByte(Device(0x440, 0x1000), plain, 0x00), 0x55);
  EXPECT_EQ(HalfWordUserSummary(Device(0x440, 0x1000), plain, 0x00), 0x15);
  EXPECT_EQ(HalfWordWrpCount(0x410), 4); EXPECT_EQ(HalfWordWrpCount(0x439), 2); EXPECT_EQ(HalfWordWrpCount(0x445), 1);
}

TEST(ObLayout, HalfWordAndFlashPageReading) {
  OB_STRUCT r;
  // Subgroup 1: flags from bit 2, data bytes from bits 17:10 and 25:18.
  ReadHalfWordLayout(Device(0x410), 0x0348C01C, 0xFFFF00FF, r);
  EXPECT_EQ(r.WDG_SW, 1); EXPECT_EQ(r.nRST_STOP, 1); EXPECT_EQ(r.nRST_STDBY, 1); EXPECT_EQ(r.BFB2, 0);
  EXPECT_EQ(r.data0, 0x30); EXPECT_EQ(r.data1, 0xD2);
  EXPECT_EQ(r.wrp1, 0xFFFF00FFu);
  EXPECT_EQ(r.summary, (0x0348C01Cu >> 2) & Device(0x410).user_option_mask);
  // Nothing beyond wrp1 is read in this group but the user-option summary.
  const ObBytes bytes = SerializeObStruct(r);
  for (std::size_t offset = 40; offset < kObStructSize; ++offset) {
    if (offset != 52 && offset != 53) {
      EXPECT_EQ(bytes[offset], 0) << offset;
    }
  }

  // Subgroups 0 and 3: flags from bit 8, bit 11 twice, data bytes in the upper half.
  OB_STRUCT s;
  ReadHalfWordLayout(Device(0x432), 0x1234F900, 0, s);
  EXPECT_EQ(s.WDG_SW, 1); EXPECT_EQ(s.BFB2, 1); EXPECT_EQ(s.nSWBOOT0, 1); EXPECT_EQ(s.nBOOT1, 1);
  EXPECT_EQ(s.VDDA_Monitor, 1); EXPECT_EQ(s.nSRAM_Parity, 1); EXPECT_EQ(s.nBOOT0, 1); EXPECT_EQ(s.SDADC12_VDD_Monitor, 1);
  EXPECT_EQ(s.data0, 0x34); EXPECT_EQ(s.data1, 0x12);
  OB_STRUCT old;
  ReadHalfWordLayout(Device(0x432, 0x1000), 0x0000F900, 0, old);
  EXPECT_EQ(old.nSRAM_Parity, 0);  // not read on revision 0x1000

  OB_STRUCT page;
  ReadFlashPageLayout(0x0F, page);
  EXPECT_EQ(page.wrp1, 0x0Fu);
  EXPECT_EQ(page.summary, 0);
}

}  // namespace
