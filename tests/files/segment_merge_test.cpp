/*
 * Checks sorting and merging of address segments by comparing short texts of the result with
 * expected ones. Segment builds the input, and Describe turns a list into one text per segment, so
 * a failed comparison shows addresses and bytes at once. The table rows are written already
 * sorted, since the merge test passes them to NeedsMerge and MergeSegments without sorting.
 */
#include "files/segment_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

_DataSegment Segment(std::uint32_t start, std::vector<std::uint8_t> data) {
  // Elements of a braced list are evaluated left to right, so the size is read before the vector
  // is moved from.
  return {start, static_cast<std::uint32_t>(data.size()), std::move(data)};
}

// "start:bytes" for each segment, bytes as their values in hex.
std::vector<std::string> Describe(const std::vector<_DataSegment> &segments) {
  std::vector<std::string> out;
  for (const _DataSegment &s : segments) {
    std::string text = std::to_string(s.start) + ":";
    // Runs to s.size rather than to the length of data, which may be larger after a merge; spare
    // bytes stay out of the text.
    for (std::uint32_t i = 0; i < s.size; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X", s.data[i]);
      text += byte;
    }
    out.push_back(text);
  }
  return out;
}

std::vector<std::uint8_t> Run(std::uint8_t value, std::size_t count) { return std::vector<std::uint8_t>(count, value); }

std::string Hex(std::uint8_t value, std::size_t count) {
  std::string text;
  char byte[4];
  std::snprintf(byte, sizeof byte, "%02X", value);
  for (std::size_t i = 0; i < count; ++i) text += byte;
  return text;
}

// The data byte of each segment numbers its place in the input. Equal starts must keep that order,
// 02 before 04 at 100 and 01 before 03 at 300, because the merge lets the later one win.
TEST(SegmentSortTest, OrdersByStartAndKeepsFileOrderForEqualStarts) {
  std::vector<_DataSegment> segments = {Segment(300, {1}), Segment(100, {2}), Segment(300, {3}), Segment(100, {4}),
                                        Segment(200, {5})};
  SortSegments(segments);
  EXPECT_EQ(Describe(segments), (std::vector<std::string>{"100:02", "100:04", "200:05", "300:01", "300:03"}));
}

struct MergeCase {
  const char *name;
  std::vector<_DataSegment> sorted;
  std::uint8_t fill;
  std::vector<std::string> expected;
  bool merged, overlap;
  // Sum of the values of the inserted bytes, not their number: ten bytes of 0xFF give 2550, and a
  // fill of 0x00 gives 0.
  std::uint64_t fillTotal;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, JoinsNeighboursAndReportsWhatItDid) {
  const MergeCase &c = GetParam();
  std::vector<_DataSegment> segments = c.sorted;
  // Asked before the merge, because MergeSegments changes the list in place.
  EXPECT_EQ(NeedsMerge(segments), c.merged);
  int pumps = 0;
  const MergeResult result = MergeSegments(segments, c.fill, [&] { ++pumps; });
  EXPECT_EQ(Describe(segments), c.expected);
  EXPECT_EQ(result.merged, c.merged);
  EXPECT_EQ(result.overlap, c.overlap);
  EXPECT_EQ(result.fillTotal, c.fillTotal);
  // The callback is expected once for each segment after the first, joined or not: two segments 16
  // bytes apart still give one call.
  EXPECT_EQ(pumps, c.sorted.empty() ? 0 : static_cast<int>(c.sorted.size()) - 1);
  for (const _DataSegment &s : segments) EXPECT_GE(s.data.size(), s.size);
}

// A gap runs from the end so far to the next start: {1} at 0 ends at 1, so a start of 16 leaves 15
// bytes, which are filled, and 17 leaves 16, which stay apart. In an overlap the segment with the
// higher start, or the later of equal starts, overwrites, while older bytes beyond its end
// survive. The last row ends at 0x100000000, one more than 32 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Segments, MergeTest,
    ::testing::Values(
        MergeCase{"empty_list", {}, 0xFF, {}, false, false, 0},
        MergeCase{"gap_of_10_is_filled",
                  {Segment(0, {1, 2}), Segment(12, {3})},
                  0xFF,
                  {"0:0102" + Hex(0xFF, 10) + "03"},
                  true,
                  false,
                  10 * 0xFF},
        MergeCase{"gap_of_15_is_filled_with_zero_fill",
                  {Segment(0, {1}), Segment(16, {2})},
                  0x00,
                  {"0:01" + Hex(0, 15) + "02"},
                  true,
                  false,
                  0},
        MergeCase{"gap_of_16_stays_apart", {Segment(0, {1}), Segment(17, {2})}, 0xFF, {"0:01", "17:02"}, false, false, 0},
        MergeCase{"touching_segments_join", {Segment(0, {1}), Segment(1, {2}), Segment(2, {3})}, 0xFF, {"0:010203"}, true,
                  false, 0},
        MergeCase{"chain_of_gaps_adds_up_the_fill",
                  {Segment(0, {1}), Segment(3, {2}), Segment(8, {3})},
                  0x11,
                  {"0:011111021111111103"},
                  true,
                  false,
                  6 * 0x11},
        MergeCase{"overlap_inside_later_bytes_win",
                  {Segment(0, Run(0xAA, 8)), Segment(2, {1, 2})},
                  0xFF,
                  {"0:AAAA0102AAAAAAAA"},
                  true,
                  true,
                  0},
        MergeCase{"overlap_past_the_end_extends",
                  {Segment(0, Run(0xAA, 4)), Segment(2, {1, 2, 3, 4})},
                  0xFF,
                  {"0:AAAA01020304"},
                  true,
                  true,
                  0},
        MergeCase{"equal_starts_the_later_in_file_wins",
                  {Segment(5, {1, 1, 1}), Segment(5, {2, 2})},
                  0xFF,
                  {"5:020201"},
                  true,
                  true,
                  0},
        MergeCase{"higher_start_wins_over_an_earlier_overlap",
                  {Segment(0, Run(0xAA, 10)), Segment(4, Run(0xBB, 4)), Segment(6, Run(0xCC, 2))},
                  0xFF,
                  {"0:AAAAAAAABBBBCCCCAAAA"},
                  true,
                  true,
                  0},
        MergeCase{"overlap_then_far_segment_stays",
                  {Segment(0, {1, 2}), Segment(1, {3}), Segment(100, {4})},
                  0xFF,
                  {"0:0103", "100:04"},
                  true,
                  true,
                  0},
        MergeCase{"segment_at_the_top_of_memory",
                  {Segment(0xFFFFFFF0, Run(1, 8)), Segment(0xFFFFFFFC, Run(2, 4))},
                  0xFF,
                  {"4294967280:" + Hex(1, 8) + Hex(0xFF, 4) + Hex(2, 4)},
                  true,
                  false,
                  4 * 0xFF}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
