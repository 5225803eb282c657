/*
 * Checks how six bytes become a ProbeVersion, and what IsV1 and CheckFirmwareAge conclude from its
 * fields.
 */
#include "probe/probe_version.h"

#include <gtest/gtest.h>

namespace {

TEST(ProbeVersion, DecodesTheSixBytes) {
  struct Case {
    std::uint8_t bytes[6];
    int v, j, s;
    std::uint16_t vendor, product;
  };
  // The first two bytes form a big-endian word split into 4, 6 and 6 bits: 0x12C5 gives 1, 11 and
  // 5. The ids are little-endian: 0x34, 0x12 gives 0x1234.
  for (const Case &c : {Case{{0x2A, 0x00, 0x09, 0x12, 0x48, 0x37}, 2, 40, 0, 0x1209, 0x3748},
                        Case{{0x12, 0xC5, 0x34, 0x12, 0x44, 0x37}, 1, 11, 5, 0x1234, 0x3744},
                        Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 15, 63, 63, 0xFFFF, 0xFFFF},
                        Case{{0x27, 0x3F, 0, 0, 0, 0}, 2, 28, 63, 0, 0}}) {
    const ProbeVersion v = DecodeProbeVersion(c.bytes);
    EXPECT_EQ(v.V, c.v);
    EXPECT_EQ(v.J, c.j);
    EXPECT_EQ(v.S, c.s);
    EXPECT_EQ(v.vendorId, c.vendor);
    EXPECT_EQ(v.productId, c.product);
  }
}

TEST(ProbeVersion, GenerationFollowsTheProductId) {
  ProbeVersion v;
  v.V = 2;
  // V stays 2 in both checks: the product id alone decides.
  v.productId = 0x3744;
  EXPECT_TRUE(v.IsV1());
  v.productId = 0x3748;
  EXPECT_FALSE(v.IsV1());
}

TEST(ProbeVersion, NewerGenerationsAreNotJudgedOld) {
  ProbeVersion v;
  v.V = 3;
  v.J = 1;
  EXPECT_EQ(CheckFirmwareAge(v).code, 0);
}

}  // namespace
