// The option-byte record's stored form: every field at its offset, the reserved bytes zero, the
// round trip, and the settings value "OBVal" with a damaged one read as missing.
#include "optionbytes/ob_struct.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/ini_file.h"

namespace {

// Every field a value of its own, so that a field at a wrong offset shows.
OB_STRUCT EveryFieldSet() {
  OB_STRUCT r;
  r.rdp = 0x04030201;
  // The one-byte fields from offset 4 to 35, in offset order.
  std::uint8_t OB_STRUCT::*const bytes[] = {
      &OB_STRUCT::WDG_SW,        &OB_STRUCT::WWDG_SW,        &OB_STRUCT::IWDG_STOP,    &OB_STRUCT::IWDG_STDBY,
      &OB_STRUCT::SRAM2_PE,      &OB_STRUCT::SRAM2_RST,      &OB_STRUCT::VDDA_Monitor, &OB_STRUCT::SDADC12_VDD_Monitor,
      &OB_STRUCT::nSRAM_Parity,  &OB_STRUCT::nRST_STOP,      &OB_STRUCT::nRST_STDBY,   &OB_STRUCT::nRST_SHDW,
      &OB_STRUCT::SPRMOD,        &OB_STRUCT::DB1M,           &OB_STRUCT::BFB2,         &OB_STRUCT::DUALBANK,
      &OB_STRUCT::nSWBOOT0,      &OB_STRUCT::nBOOT0,         &OB_STRUCT::nBOOT1,       &OB_STRUCT::PCROP_RDP,
      &OB_STRUCT::nDBANK,        &OB_STRUCT::IWDG_STOP_451,  &OB_STRUCT::IWDG_STDBY_451, &OB_STRUCT::nDBOOT,
      &OB_STRUCT::nBOOT0_alt,    &OB_STRUCT::nSWBOOT0_alt,   &OB_STRUCT::BOOT1,        &OB_STRUCT::nBOOT_SEL,
      &OB_STRUCT::IWDG_ULP,      &OB_STRUCT::bor,            &OB_STRUCT::data0,        &OB_STRUCT::data1};
  for (std::size_t i = 0; i < std::size(bytes); ++i) r.*bytes[i] = static_cast<std::uint8_t>(0x10 + i);
  r.wrp1 = 0x11223344, r.wrp2 = 0x55667788, r.wrp3 = 0x99AABBCC, r.wrp4 = 0xDDEEFF00;
  r.summary = 0xBEEF;
  r.pcrop1_start = 0x1001, r.pcrop1_end = 0x1002, r.pcrop2_start = 0x1003, r.pcrop2_end = 0x1004;
  r.wrp1a_start = 0x71, r.wrp1a_end = 0x72, r.wrp1b_start = 0x73, r.wrp1b_end = 0x74;
  r.wrp2a_start = 0x75, r.wrp2a_end = 0x76, r.wrp2b_start = 0x77, r.wrp2b_end = 0x78;
  r.boot_add0 = 0x00400040, r.boot_add1 = 0x00800080;
  std::uint8_t OB_STRUCT::*const families[] = {
      &OB_STRUCT::nRST_STDBY_D1, &OB_STRUCT::nRST_STDBY_D2, &OB_STRUCT::nRST_STOP_D1, &OB_STRUCT::nRST_STOP_D2,
      &OB_STRUCT::BOOT_CM7,      &OB_STRUCT::BOOT_CM4,      &OB_STRUCT::SECURITY,     &OB_STRUCT::IWDG1_SW,
      &OB_STRUCT::IWDG2_SW,      &OB_STRUCT::SWAP_BANK,     &OB_STRUCT::DMEP1,        &OB_STRUCT::DMEP2,
      &OB_STRUCT::DMES1,         &OB_STRUCT::DMES2};
  for (std::size_t i = 0; i < std::size(families); ++i) r.*families[i] = static_cast<std::uint8_t>(0x80 + i);
  r.boot_cm7_add1 = 0x0800, r.boot_cm7_add0 = -2, r.boot_cm4_add1 = 0x1FF0, r.boot_cm4_add0 = -32768;
  r.secure1_start = 1, r.secure2_start = 2, r.secure1_end = 3, r.secure2_end = -1;
  std::uint8_t OB_STRUCT::*const pelar[] = {&OB_STRUCT::C2OPT, &OB_STRUCT::NBRSD, &OB_STRUCT::BRSD,
                                            &OB_STRUCT::DDS,   &OB_STRUCT::FSD,   &OB_STRUCT::ESE,
                                            &OB_STRUCT::SBRSA, &OB_STRUCT::SNBRSA, &OB_STRUCT::SFSA};
  for (std::size_t i = 0; i < std::size(pelar); ++i) r.*pelar[i] = static_cast<std::uint8_t>(0xA0 + i);
  r.SBRV = 0x08000000, r.IPCCDBA = 0x1234;
  r.BOR_EN = 1, r.IRHEN = 1, r.BOOT_LOCK = 1, r.bor_rise = 3, r.NRST_MODE = 2, r.SEC_SIZE = 0x7F;
  return r;
}

TEST(ObStruct, EveryFieldSitsAtItsOffsetLittleEndian) {
  const ObBytes b = SerializeObStruct(EveryFieldSet());
  struct At {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
  };
  const At golden[] = {
      {0, {0x01, 0x02, 0x03, 0x04}},  {4, {0x10, 0x11}},        {33, {0x2D, 0x2E, 0x2F}},  // bor, data0, data1
      {36, {0x44, 0x33, 0x22, 0x11}}, {48, {0x00, 0xFF, 0xEE, 0xDD}}, {52, {0xEF, 0xBE, 0, 0}},
      {56, {0x01, 0x10, 0, 0}},       {68, {0x04, 0x10, 0, 0}},     {72, {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78}},
      {84, {0x80, 0x00, 0x80, 0x00}}, {88, {0x80, 0x81}},           {94, {0x86, 0x00, 0x87}},  // 95 unused
      {99, {0x8A, 0x8B, 0x8C, 0x8D, 0x00}},                          // 103 reserved
      {104, {0x00, 0x08, 0xFE, 0xFF}}, {110, {0x00, 0x80}},          {118, {0xFF, 0xFF}},
      {120, {0xA0}},                  {128, {0xA8, 0, 0, 0}},       {132, {0x00, 0x00, 0x00, 0x08}},
      {136, {0x34, 0x12, 1, 1, 1, 3, 2, 0x7F}},
  };
  for (const At &at : golden) {
    SCOPED_TRACE(at.offset);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + static_cast<long>(at.offset),
                                        b.begin() + static_cast<long>(at.offset + at.bytes.size())),
              at.bytes);
  }
}

TEST(ObStruct, RoundTripsAndIgnoresTheReservedBytes) {
  const OB_STRUCT r = EveryFieldSet();
  const ObBytes bytes = SerializeObStruct(r);
  EXPECT_EQ(ParseObStruct(bytes), r);
  ObBytes reserved = bytes;
  for (std::size_t offset : {54, 55, 95, 103, 129, 130, 131}) reserved[offset] = 0xEE;
  EXPECT_EQ(ParseObStruct(reserved), r);
  EXPECT_EQ(SerializeObStruct(OB_STRUCT{}), ObBytes{});
}

TEST(ObStruct, StoredAsOBValAndADamagedValueReadsAsMissing) {
  IniDocument settings;
  EXPECT_FALSE(ReadStoredObStruct(settings, "LoopMode"));
  const OB_STRUCT r = EveryFieldSet();
  ASSERT_TRUE(StoreObStruct(settings, "LoopMode", r));
  const std::string text = *settings.Find("LoopMode", "OBVal");
  EXPECT_EQ(text.size(), 2 * kObStructSize + 2);  // two hex digits a byte and the sum
  EXPECT_EQ(text.substr(0, 8), "01020304");
  EXPECT_EQ(ReadStoredObStruct(IniDocument::Parse(settings.Text()), "LoopMode"), r);

  for (const std::string &damaged : {text.substr(0, text.size() - 2), text.substr(2), "G" + text.substr(1),
                                     text.substr(0, 10) + (text[10] == '0' ? "1" : "0") + text.substr(11)}) {
    IniDocument copy = settings;
    ASSERT_TRUE(copy.WriteString("LoopMode", "OBVal", damaged));
    EXPECT_FALSE(ReadStoredObStruct(copy, "LoopMode")) << damaged;
  }
}

}  // namespace
