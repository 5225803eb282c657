#include <gtest/gtest.h>

#include "target/device_identity.h"
#include "target/flash_size_text.h"
#include "target/revision_names.h"

namespace {

TEST(RevisionNames, ByRevisionAndDevice) {
  struct Case {
    std::uint32_t revision, device;
    const char *name;
  };
  const Case cases[] = {
      {0x0000, 0x415, "Rev 1.0"}, {0x0000, 0x423, "Rev Z"},   {0x0000, 0x413, "Rev A"},   {0x0000, 0x9A8, "Rev A"},
      {0x1000, 0x440, "Rev 1.0"}, {0x1000, 0x423, "Rev Z"},   {0x1000, 0x434, "Rev A"},   {0x1000, 0x470, "Rev A"},
      {0x1000, 0x460, "Unknown"}, {0x1000, 0x495, "Unknown"}, {0x1001, 0x461, "Rev 2"},   {0x1001, 0x413, "Rev Z"},
      {0x1003, 0x413, "Rev 1.0"}, {0x1003, 0x414, "Rev X"},   {0x1003, 0x415, "Rev 3"},   {0x1003, 0x410, "Rev Y"},
      {0x1007, 0x413, "Rev 2.0"}, {0x1007, 0x415, "Rev 4"},   {0x1007, 0x419, "Rev 1.0"}, {0x1007, 0x410, "Unknown"},
      {0x1008, 0x450, "Rev Z"},   {0x100F, 0x429, "Rev Z"},   {0x1018, 0x416, "Rev Y"},   {0x1038, 0x416, "Rev W"},
      {0x1038, 0x429, "Rev Y"},   {0x1038, 0x436, "Rev X"},   {0x1078, 0x436, "Rev V"},   {0x2000, 0x440, "Rev 2.0"},
      {0x2000, 0x410, "Rev B"},   {0x2001, 0x462, "Rev Y"},   {0x2001, 0x461, "Rev 2.1"}, {0x2001, 0x419, "Rev 3"},
      {0x2001, 0x495, "Rev Z"},   {0x2003, 0x410, "Rev X"},   {0x2003, 0x415, "Rev 2.2"}, {0x2003, 0x413, "Unknown"},
      {0x2007, 0x411, "Rev 1"},   {0x2007, 0x461, "Rev 2.3"}, {0x2008, 0x415, "Rev 2.4"}, {0x2018, 0x413, "Rev V"},
      {0x201F, 0x413, "Rev 2.0"}, {0x3000, 0x413, "Rev C"},   {0x1234, 0x413, "Unknown"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(RevisionName(c.revision, c.device), c.name) << std::hex << c.revision << " " << c.device;
  }
}

TEST(DeviceTexts, FlashSizes) {
  struct Case {
    std::uint32_t kbytes, device;
    const char *text;
    bool logged;
  };
  const Case cases[] = {{1024, 0x413, "1 Mbytes", true},   {2048, 0x419, "2 Mbytes", true},
                        {1536, 0x470, "1.5 MBytes", true}, {128, 0x410, "128 KBytes", true},
                        {1152, 0x413, "1.1 MBytes", true}, {1100, 0x413, "1100 KBytes", true},
                        {0xFFFF, 0x449, "1MBytes", false}, {0xFFFF, 0x451, "2MBytes", false},
                        {0xFFFF, 0x452, "512KBytes", false}, {0xFFFF, 0x9A8, "Unknown", false},
                        {0xFFF, 0x413, "Unknown", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(FlashSizeText(c.kbytes, c.device), c.text) << c.kbytes;
    EXPECT_EQ(!IsFlashSizeUnknown(c.kbytes), c.logged) << c.kbytes;
  }
}

}  // namespace
