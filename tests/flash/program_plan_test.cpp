// The layout of a programming run: a segment moved to its unit, its chunks with the sectors each
// erases (a sector the segment before erased is not erased again), and the time text.
#include <gtest/gtest.h>

#include "flash/program_plan.h"

namespace {

constexpr std::uint32_t K = 1024;

SectorNumbering SectorFlash() {
  SectorNumbering n;
  n.info.start_address = 0x08000000;
  n.info.device_size = 1024 * K;
  n.info.sectors = {{4, 16 * K}, {1, 64 * K}, {7, 128 * K}};
  return n;
}

TEST(ProgramPlan, AMisalignedStartGetsLeadingErasedBytesAndATrailingPad) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  const AlignedSegment a = AlignSegment(0x08000001, data, 4, true, 0xFF);
  EXPECT_EQ(a.start, 0x08000000u);
  EXPECT_EQ(a.bytes, (std::vector<std::uint8_t>{0xFF, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a.lead, 1u);
  EXPECT_EQ(a.trail, 2u);
  const AlignedSegment kept = AlignSegment(0x1FFFC001, data, 4, false, 0xFF);
  EXPECT_EQ(kept.start, 0x1FFFC001u);
  EXPECT_EQ(kept.lead, 0u);
  EXPECT_EQ(AlignSegment(0x08000000, data, 32, true, 0xFF).trail, 27u);
  EXPECT_EQ(ProgramUnitOf(0x450), 32u);
  EXPECT_EQ(ProgramUnitOf(0x415), 8u);
  EXPECT_EQ(ProgramUnitOf(0x413), 4u);
}

TEST(ProgramPlan, EachChunkErasesTheSectorsItReachesFirst) {
  SectorNumbering n = SectorFlash();
  std::int64_t last = -1;
  const auto chunks = PlanProgramChunks(0x08000000, 96 * K, 16 * K, 4, n, last);
  ASSERT_EQ(chunks.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(chunks[i].erases) << i;
    EXPECT_EQ(chunks[i].eraseFrom, 0x08000000u + i * 16 * K) << i;
    EXPECT_EQ(chunks[i].eraseTo, chunks[i].eraseFrom) << i;
  }
  // The 64-Kbyte sector is erased by the first chunk that reaches it, not by the next.
  EXPECT_TRUE(chunks[4].erases);
  EXPECT_EQ(chunks[4].eraseFrom, 0x08010000u);
  EXPECT_FALSE(chunks[5].erases);
  EXPECT_EQ(last, 4);
}

TEST(ProgramPlan, ASectorSharedWithTheSegmentBeforeIsNotErasedAgain) {
  SectorNumbering n = SectorFlash();
  std::int64_t last = -1;
  const auto first = PlanProgramChunks(0x08000000, 0x100, 16 * K, 4, n, last);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].erases);
  EXPECT_EQ(last, 0);

  // Starts in sector 0 and runs into sector 1: the first chunk stops at sector 1 and erases nothing.
  const auto second = PlanProgramChunks(0x08000200, 0x4000, 16 * K, 4, n, last);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].length, 0x3E00u);
  EXPECT_FALSE(second[0].erases);
  EXPECT_TRUE(second[1].erases);
  EXPECT_EQ(second[1].eraseFrom, 0x08004000u);
  EXPECT_EQ(second[1].eraseTo, 0x08004000u);

  // Wholly inside the sector just erased: nothing.
  const auto third = PlanProgramChunks(0x08004400, 0x10, 16 * K, 4, n, last);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_FALSE(third[0].erases);
  EXPECT_EQ(third[0].padded, 0x10u);
}

TEST(ProgramPlan, TheLastChunkIsPaddedToTheUnit) {
  SectorNumbering n = SectorFlash();
  std::int64_t last = -1;
  const auto chunks = PlanProgramChunks(0x08000000, 0x206, 0x200, 8, n, last);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].length, 6u);
  EXPECT_EQ(chunks[1].padded, 8u);
}

TEST(ProgramPlan, PagesOfTwoTableSectorsAreNumberedAsOne) {
  // 0x470 in single-bank mode: the table's 4-Kbyte sectors, erased as 8-Kbyte pages.
  SectorNumbering n;
  n.info.start_address = 0x08000000;
  n.info.device_size = 64 * K;
  n.info.sectors = {{16, 4 * K}};
  n.halved = true;
  std::int64_t last = -1;
  const auto chunks = PlanProgramChunks(0x08002000, 0x2000, 0x2000, 8, n, last);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].firstSector, 1u);
  EXPECT_EQ(chunks[0].eraseFrom, 0x08002000u);
}

TEST(ProgramPlan, TheTimeText) {
  EXPECT_EQ(ProgrammedTimeText(61234), "Memory programmed in 1mn and 1s and 234ms.");
  EXPECT_EQ(ProgrammedTimeText(5020), "Memory programmed in 5s and 20ms.");
  EXPECT_EQ(ProgrammedTimeText(0), "Memory programmed in 0s and 0ms.");
}

}  // namespace
