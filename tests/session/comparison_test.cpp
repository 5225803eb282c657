// The two comparisons as computations: which cells differ or are missing, where the first
// difference is, and the lines that report it.
#include "session/comparison.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

_DataSegment Segment(std::uint32_t start, std::vector<std::uint8_t> bytes) {
  _DataSegment s;
  s.start = start;
  s.size = static_cast<std::uint32_t>(bytes.size());
  s.data = std::move(bytes);
  return s;
}

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

ComparedFile File(const char *name, std::vector<_DataSegment> segments, bool raw = false) {
  return ComparedFile{name, raw, std::move(segments)};
}

using Cells = std::vector<MarkedCell>;
constexpr CellMark D = CellMark::kDiffers, M = CellMark::kMissing;

TEST(Comparison, TheGridCellOfAByteStartsEachSegmentOnANewRow) {
  const std::vector<_DataSegment> segs = {Segment(0x08000000, Counting(20)), Segment(0x08001000, Counting(16)),
                                          Segment(0x08002000, Counting(4))};
  EXPECT_EQ(CellOfPosition(segs, 0, 0, 4, D), (MarkedCell{1, 1, D}));
  EXPECT_EQ(CellOfPosition(segs, 0, 19, 4, D), (MarkedCell{2, 1, D}));
  EXPECT_EQ(CellOfPosition(segs, 1, 0, 4, D), (MarkedCell{3, 1, D}));   // after 20 bytes and their filler
  EXPECT_EQ(CellOfPosition(segs, 2, 2, 1, D), (MarkedCell{4, 3, D}));
  EXPECT_EQ(CellOfPosition(segs, 0, 13, 2, D), (MarkedCell{1, 7, D}));
}

TEST(Comparison, DeviceAgainstFileMarksEachDifferingUnit) {
  const std::vector<std::uint8_t> part = Counting(20);
  const ComparedFile file = File("a.hex", {Segment(0x08000000, part), Segment(0x08001000, part)});
  std::vector<std::uint8_t> device(40);  // both segments packed
  std::copy(part.begin(), part.end(), device.begin());
  std::copy(part.begin(), part.end(), device.begin() + 20);
  ComparisonResult same = CompareDeviceWithFile(file, device, 4);
  EXPECT_FALSE(same.differs);
  EXPECT_TRUE(same.firstGrid.empty());
  EXPECT_EQ(same.lines, (std::vector<ComparisonLine>{{"No difference found.\n This file is already downloaded.", 2, true}}));

  device[5] ^= 1;   // in the second word of the first segment
  device[23] ^= 1;  // in the first word of the second segment
  device[39] ^= 1;  // the last byte: a unit of its own at the segment's end with width 4
  for (const auto &[width, cells] :
       {std::pair{4, Cells{{1, 2, D}, {3, 1, D}, {4, 1, D}}}, std::pair{1, Cells{{1, 6, D}, {3, 4, D}, {4, 4, D}}}}) {
    SCOPED_TRACE(width);
    const ComparisonResult r = CompareDeviceWithFile(file, device, width);
    EXPECT_EQ(r.firstGrid, cells);
    EXPECT_EQ(r.firstDifference, 0x08000000u + (width == 4 ? 4 : 5));
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].kind, 5);
    EXPECT_EQ(r.lines[0].text, width == 4 ? "1st difference found @: 0x08000004\nAll the different data blocks are red colored."
                                          : "1st difference found @: 0x08000005\nAll the different data blocks are red colored.");
  }
}

TEST(Comparison, OnlyTheFirstMegabyteOfASegmentIsMarked) {
  const ComparedFile file = File("big.bin", {Segment(0x08000000, std::vector<std::uint8_t>(0x180000, 0x5A))}, true);
  std::vector<std::uint8_t> device(0x180000, 0x5A);
  device[0x140000] = 0;  // beyond the marked part: found, not marked
  ComparisonResult r = CompareDeviceWithFile(file, device, 1);
  EXPECT_TRUE(r.differs);
  EXPECT_TRUE(r.firstGrid.empty());
  EXPECT_EQ(r.firstDifference, 0x08140000u);
  device[0x10] = 0;
  r = CompareDeviceWithFile(file, device, 1);
  EXPECT_EQ(r.firstGrid, (Cells{{2, 1, D}}));
  EXPECT_EQ(r.firstDifference, 0x08000010u);
}

TEST(Comparison, TwoFilesAlignByAddressAndMarkWhatTheOtherLacks) {
  // The second file starts 16 bytes later and ends 8 bytes earlier.
  const std::vector<std::uint8_t> bytes = Counting(64);
  const ComparedFile a = File("a.hex", {Segment(0x08000000, bytes)});
  const std::vector<std::uint8_t> tail(bytes.begin() + 16, bytes.end() - 8);
  const ComparedFile b = File("b.hex", {Segment(0x08000010, tail)});
  const ComparisonResult r = CompareTwoFiles(a, b, 4);
  Cells missing;
  for (int column = 1; column <= 4; ++column) missing.push_back({1, column, M});
  missing.push_back({4, 3, M});
  missing.push_back({4, 4, M});
  EXPECT_EQ(r.firstGrid, missing);
  EXPECT_TRUE(r.secondGrid.empty());
  EXPECT_FALSE(r.differs);
  EXPECT_EQ(r.secondOffset, 16u);
  EXPECT_EQ(r.lines, (std::vector<ComparisonLine>{
                         {"Comparison: [a.hex] with address range [0x08000000 0x08000040] Vs [b.hex] with address range "
                          "[0x08000010 0x08000038]",
                          1, false},
                         {"The sizes of the two files are different!", 4, false},
                         {"The start addresses of the two files are different!", 4, false},
                         {"Address range [0x08000000 0x08000010] (purple colored) is not available in [b.hex]", 6, false},
                         {"Address range [0x08000038 0x08000040] (purple colored) is not available in [b.hex]", 6, false},
                         {"1st difference found @: 0x08000000.", 5, true}}));
}

TEST(Comparison, TwoFilesWithDifferencesAndTwoTheSame) {
  std::vector<std::uint8_t> changed = Counting(32);
  changed[9] ^= 0xFF;
  const ComparedFile a = File("a.bin", {Segment(0, Counting(32))}, true);
  const ComparedFile b = File("b.s19", {Segment(0x08000000, changed)});
  ComparisonResult r = CompareTwoFiles(a, b, 2);
  EXPECT_EQ(r.firstGrid, (Cells{{1, 5, D}}));  // a raw file aligns at its start
  EXPECT_EQ(r.firstDifference, 8u);
  EXPECT_EQ(r.lines.back().text, "1st difference found @: 0x00000008\nAll the different data blocks are red colored in [a.bin].");

  r = CompareTwoFiles(a, File("c.bin", {Segment(0, Counting(32))}, true), 4);
  EXPECT_EQ(r.lines.back(), (ComparisonLine{"[a.bin] and [c.bin] have the same content.", 2, true}));
  EXPECT_EQ(r.lines.size(), 2u);
  // The first file starting later: the second file's leading cells are missing, in its grid.
  r = CompareTwoFiles(File("late.hex", {Segment(0x08000004, Counting(8))}), File("early.hex", {Segment(0x08000000, Counting(12))}), 4);
  EXPECT_EQ(r.secondGrid, (Cells{{1, 1, M}}));
  EXPECT_EQ(r.firstOffset, 4u);
  EXPECT_EQ(r.lines[3].text, "Address range [0x08000000 0x08000004] (purple colored) is not available in [late.hex]");
}

}  // namespace
